// A power cut, simulated: a kill keeps what the page cache holds, a cut
// keeps only what was flushed. Every flush in this process (fsync and
// fdatasync, whoever calls them: SQLite, the store's own flush of its log,
// the engine's durable file write) is seen here; at the cut, each file is
// taken as it was at its last flush, and a folder's names as they were at
// its last flush, into a folder of their own. Every write the store
// acknowledged, and every value the settings store wrote, must be there.
#include "StoreCalls.h"
#include "engine/FileUtils.h"
#include "engine/Settings.h"
#include "server/SqliteStore.h"
#include "support/TemporaryDirectory.h"
#include "support/WaitFor.h"

#include <atomic>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using FileKey = std::pair<dev_t, ino_t>;

std::string wholeFile(int descriptor)
{
    std::string bytes;
    char chunk[65536];
    for (off_t at = 0;;) {
        ssize_t got = ::pread(descriptor, chunk, sizeof chunk, at);
        if (got <= 0)
            return bytes;
        bytes.append(chunk, static_cast<std::size_t>(got));
        at += got;
    }
}

// What the disk holds of the files in one folder, as a cut would leave it.
// SQLite's files are written through a VFS of the test's own, which keeps
// the bytes each unflushed write replaced; other files (the settings store)
// are kept whole at each flush, as is the folder's list of names.
class PowerCut {
public:
    explicit PowerCut(const std::filesystem::path& folder)
        : folder_(std::filesystem::canonical(folder))
    {
        current().store(this);
    }
    ~PowerCut() { current().store(nullptr); }

    static std::atomic<PowerCut*>& current()
    {
        static std::atomic<PowerCut*> cut { nullptr };
        return cut;
    }

    // Called around every flush of `descriptor`: what was written before
    // the flush began is on disk once it returns.
    std::uint64_t beforeFlush()
    {
        std::lock_guard guard(lock_);
        return written_;
    }
    void afterFlush(int descriptor, std::uint64_t writtenBefore)
    {
        struct stat status { };
        if (::fstat(descriptor, &status) != 0)
            return;
        FileKey key { status.st_dev, status.st_ino };
        std::lock_guard guard(lock_);
        if (S_ISDIR(status.st_mode)) {
            if (key == folderKey())
                names_ = listFolder();
            return;
        }
        if (auto tracked = undo_.find(key); tracked != undo_.end()) {
            auto& entries = tracked->second.entries;
            while (!entries.empty() && entries.front().number <= writtenBefore)
                entries.erase(entries.begin());
            return;
        }
        // A file outside SQLite: what it holds now, if it is in the folder.
        std::string path = pathOf(descriptor);
        // Opened again to be read: the writer's descriptor may be write-only.
        if (std::filesystem::path(path).parent_path() == folder_) {
            int reading = ::open(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), O_RDONLY | O_CLOEXEC);
            whole_[key] = reading >= 0 ? wholeFile(reading) : std::string();
            if (reading >= 0)
                ::close(reading);
        }
    }

    // SQLite's writes: what the range held before, and the file's size.
    void beforeWrite(const FileKey& key, const std::string& path, sqlite3_file* real, sqlite3_int64 offset,
        sqlite3_int64 length, std::unique_lock<std::mutex>& held)
    {
        held = std::unique_lock(lock_);
        sqlite3_int64 size = 0;
        real->pMethods->xFileSize(real, &size);
        Undo undo;
        undo.number = ++written_;
        undo.offset = offset;
        undo.sizeBefore = size;
        sqlite3_int64 kept = std::max<sqlite3_int64>(0, std::min(size, offset + length) - offset);
        undo.before.resize(static_cast<std::size_t>(kept));
        if (kept > 0)
            real->pMethods->xRead(real, undo.before.data(), static_cast<int>(kept), offset);
        Tracked& tracked = undo_[key];
        tracked.path = path;
        tracked.entries.push_back(std::move(undo));
    }
    void tracks(const FileKey& key, const std::string& path)
    {
        std::lock_guard guard(lock_);
        undo_[key].path = path;
    }

    // The folder as the cut leaves it, copied into `into`: SQLite's files
    // with their unflushed writes taken back, other files as they were at
    // their last flush under the names the folder had at its last flush.
    void cutInto(const std::filesystem::path& into)
    {
        std::lock_guard guard(lock_);
        for (const auto& [key, tracked] : undo_) {
            std::filesystem::path from(tracked.path);
            if (!std::filesystem::exists(from) || std::filesystem::canonical(from).parent_path() != folder_)
                continue;
            std::filesystem::path to = into / from.filename();
            std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
            int file = ::open(to.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(file, 0);
            for (auto undo = tracked.entries.rbegin(); undo != tracked.entries.rend(); ++undo) {
                ASSERT_EQ(::pwrite(file, undo->before.data(), undo->before.size(), undo->offset),
                    static_cast<ssize_t>(undo->before.size()));
                ASSERT_EQ(::ftruncate(file, undo->sizeBefore), 0);
            }
            ::close(file);
        }
        for (const auto& [name, key] : names_) {
            // SQLite's shared memory is made again from its log.
            if (name.ends_with("-shm"))
                continue;
            if (auto kept = whole_.find(key); kept != whole_.end()) {
                std::ofstream(into / name, std::ios::binary) << kept->second;
            } else if (!undo_.count(key)) {
                // Named, never flushed: a file of no bytes, as a journaling
                // file system leaves one whose data never reached the disk.
                std::ofstream(into / name, std::ios::binary);
            }
        }
    }

private:
    struct Undo {
        std::uint64_t number = 0;
        sqlite3_int64 offset = 0;
        sqlite3_int64 sizeBefore = 0;
        std::string before;
    };
    struct Tracked {
        std::string path;
        std::vector<Undo> entries;
    };

    FileKey folderKey() const
    {
        struct stat status { };
        ::stat(folder_.c_str(), &status);
        return { status.st_dev, status.st_ino };
    }
    std::map<std::string, FileKey> listFolder() const
    {
        std::map<std::string, FileKey> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            struct stat status { };
            if (::stat(entry.path().c_str(), &status) == 0 && S_ISREG(status.st_mode))
                names[entry.path().filename().string()] = { status.st_dev, status.st_ino };
        }
        return names;
    }
    static std::string pathOf(int descriptor)
    {
        std::error_code error;
        auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error);
        return error ? std::string() : path.string();
    }

    const std::filesystem::path folder_;
    std::mutex lock_;
    std::uint64_t written_ = 0;
    std::map<FileKey, Tracked> undo_;
    std::map<FileKey, std::string> whole_;
    std::map<std::string, FileKey> names_;
};

template <typename Flush> int flushSeen(const char* name, int descriptor)
{
    static auto real = reinterpret_cast<Flush>(::dlsym(RTLD_NEXT, name));
    PowerCut* cut = PowerCut::current().load();
    std::uint64_t before = cut ? cut->beforeFlush() : 0;
    int result = real(descriptor);
    if (result == 0 && cut)
        cut->afterFlush(descriptor, before);
    return result;
}

} // namespace

// Every flush in this process passes here.
extern "C" int fsync(int descriptor)
{
    return flushSeen<int (*)(int)>("fsync", descriptor);
}
extern "C" int fdatasync(int descriptor)
{
    return flushSeen<int (*)(int)>("fdatasync", descriptor);
}

namespace {

// The VFS: the default one's files, with each write told to the cut first.
struct CutFile {
    sqlite3_file base;
    FileKey key;
    std::string path;
    sqlite3_file* real;
};

sqlite3_vfs* defaultVfs = nullptr;
sqlite3_vfs cutVfs {};
sqlite3_io_methods cutMethods {};

sqlite3_file* realOf(sqlite3_file* file)
{
    return reinterpret_cast<CutFile*>(file)->real;
}

int cutOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* cut = reinterpret_cast<CutFile*>(file);
    cut->real = reinterpret_cast<sqlite3_file*>(cut + 1);
    int result = defaultVfs->xOpen(defaultVfs, name, cut->real, flags, outFlags);
    if (result != SQLITE_OK) {
        cut->base.pMethods = nullptr;
        return result;
    }
    new (&cut->path) std::string(name ? name : "");
    struct stat status { };
    ::stat(cut->path.c_str(), &status);
    cut->key = { status.st_dev, status.st_ino };
    if (PowerCut* power = PowerCut::current().load())
        power->tracks(cut->key, cut->path);
    cut->base.pMethods = &cutMethods;
    return SQLITE_OK;
}

void installCutVfs()
{
    defaultVfs = sqlite3_vfs_find(nullptr);
    cutVfs = *defaultVfs;
    cutVfs.zName = "power-cut";
    cutVfs.szOsFile = static_cast<int>(sizeof(CutFile)) + defaultVfs->szOsFile;
    cutVfs.xOpen = cutOpen;
    cutMethods.iVersion = 3;
    cutMethods.xClose = [](sqlite3_file* file) {
        auto* cut = reinterpret_cast<CutFile*>(file);
        int result = cut->real->pMethods->xClose(cut->real);
        cut->path.~basic_string();
        return result;
    };
    cutMethods.xRead = [](sqlite3_file* file, void* into, int amount, sqlite3_int64 offset) {
        return realOf(file)->pMethods->xRead(realOf(file), into, amount, offset);
    };
    cutMethods.xWrite = [](sqlite3_file* file, const void* from, int amount, sqlite3_int64 offset) {
        auto* cut = reinterpret_cast<CutFile*>(file);
        std::unique_lock<std::mutex> held;
        if (PowerCut* power = PowerCut::current().load())
            power->beforeWrite(cut->key, cut->path, cut->real, offset, amount, held);
        return cut->real->pMethods->xWrite(cut->real, from, amount, offset);
    };
    cutMethods.xTruncate = [](sqlite3_file* file, sqlite3_int64 size) {
        auto* cut = reinterpret_cast<CutFile*>(file);
        std::unique_lock<std::mutex> held;
        sqlite3_int64 before = 0;
        cut->real->pMethods->xFileSize(cut->real, &before);
        if (PowerCut* power = PowerCut::current().load(); power && size < before)
            power->beforeWrite(cut->key, cut->path, cut->real, size, before - size, held);
        return cut->real->pMethods->xTruncate(cut->real, size);
    };
    cutMethods.xSync = [](sqlite3_file* file, int flags) { return realOf(file)->pMethods->xSync(realOf(file), flags); };
    cutMethods.xFileSize
        = [](sqlite3_file* file, sqlite3_int64* size) { return realOf(file)->pMethods->xFileSize(realOf(file), size); };
    cutMethods.xLock = [](sqlite3_file* file, int lock) { return realOf(file)->pMethods->xLock(realOf(file), lock); };
    cutMethods.xUnlock
        = [](sqlite3_file* file, int lock) { return realOf(file)->pMethods->xUnlock(realOf(file), lock); };
    cutMethods.xCheckReservedLock
        = [](sqlite3_file* file, int* out) { return realOf(file)->pMethods->xCheckReservedLock(realOf(file), out); };
    cutMethods.xFileControl = [](sqlite3_file* file, int op, void* argument) {
        return realOf(file)->pMethods->xFileControl(realOf(file), op, argument);
    };
    cutMethods.xSectorSize = [](sqlite3_file* file) { return realOf(file)->pMethods->xSectorSize(realOf(file)); };
    cutMethods.xDeviceCharacteristics
        = [](sqlite3_file* file) { return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file)); };
    cutMethods.xShmMap = [](sqlite3_file* file, int page, int size, int extend, void volatile** map) {
        return realOf(file)->pMethods->xShmMap(realOf(file), page, size, extend, map);
    };
    cutMethods.xShmLock = [](sqlite3_file* file, int offset, int n, int flags) {
        return realOf(file)->pMethods->xShmLock(realOf(file), offset, n, flags);
    };
    cutMethods.xShmBarrier = [](sqlite3_file* file) { realOf(file)->pMethods->xShmBarrier(realOf(file)); };
    cutMethods.xShmUnmap
        = [](sqlite3_file* file, int remove) { return realOf(file)->pMethods->xShmUnmap(realOf(file), remove); };
    cutMethods.xFetch = [](sqlite3_file*, sqlite3_int64, int, void** page) {
        *page = nullptr; // no memory map: every write passes xWrite
        return SQLITE_OK;
    };
    cutMethods.xUnfetch = [](sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; };
    sqlite3_vfs_register(&cutVfs, 1);
}

void removeCutVfs()
{
    sqlite3_vfs_unregister(&cutVfs);
    sqlite3_vfs_register(defaultVfs, 1);
}

long long readNumber(const std::string& database, const std::string& sql)
{
    sqlite3* db = nullptr;
    long long number = -1;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            number = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return number;
}

const std::string secret = "00112233445566778899aabbccddeeff";

// Players record games at once; the power is cut while they do, after a
// few hundred acknowledgements. `flush` is the store's flush of its log
// (empty: its own). Returns the acknowledged games the cut lost.
int gamesLostToACut(const std::filesystem::path& folder, server::SqliteStore::FlushLog flush)
{
    std::filesystem::create_directory(folder / "live");
    std::filesystem::create_directory(folder / "after");
    std::string live = (folder / "live" / "server.db").string();
    constexpr int players = 4;
    std::vector<std::int64_t> numbers(players);
    std::vector<std::atomic<int>> acknowledged(players);
    {
        PowerCut power(folder / "live");
        installCutVfs();
        auto opened = server::SqliteStore::open(live, std::move(flush));
        EXPECT_TRUE(opened) << opened.error();
        if (!opened) {
            removeCutVfs();
            return -1;
        }
        auto store = std::move(*opened);
        for (int player = 0; player < players; ++player)
            EXPECT_EQ(store_calls::addPlayer(*store, secret, 1, numbers[player]), server::StoreOutcome::Done);
        std::atomic<bool> cut = false;
        std::vector<std::thread> playing;
        for (int player = 0; player < players; ++player)
            playing.emplace_back([&, player] {
                for (int game = 1; !cut; ++game) {
                    if (store_calls::recordScore(*store, numbers[player], secret, game, game)
                        != server::StoreOutcome::Done)
                        return;
                    acknowledged[player] = game;
                }
            });
        auto total = [&] {
            int sum = 0;
            for (const auto& games : acknowledged)
                sum += games;
            return sum;
        };
        // A store that stopped acknowledging fails here rather than hanging.
        EXPECT_TRUE(waitFor([&] { return total() >= 300; }, testing_wait::defaultLimit, std::chrono::milliseconds(1)))
            << "the store acknowledged " << total() << " games";
        // What was acknowledged before the cut must be there after it.
        std::vector<int> before;
        for (const auto& games : acknowledged)
            before.push_back(games);
        power.cutInto(folder / "after");
        cut = true;
        for (auto& thread : playing)
            thread.join();
        store.reset();
        removeCutVfs();
        for (int player = 0; player < players; ++player)
            acknowledged[player] = before[player];
    }
    std::string after = (folder / "after" / "server.db").string();
    int lost = 0;
    for (int player = 0; player < players; ++player) {
        long long kept = readNumber(after,
            "SELECT COUNT(*) FROM scores WHERE player = " + std::to_string(numbers[player])
                + " AND score <= " + std::to_string(acknowledged[player].load()));
        lost += acknowledged[player] - static_cast<int>(std::max(kept, 0LL));
    }
    return lost;
}

TEST(PowerCut, EveryAcknowledgedGameOutlivesACut)
{
    TemporaryDirectory folder("snake-power-cut");
    EXPECT_EQ(gamesLostToACut(folder.path(), {}), 0);
}

// The test has teeth: a store that acknowledges before its log is flushed
// loses games to the cut (the copy of the log into the database, which
// SQLite flushes, runs only every 100 ms).
TEST(PowerCut, AStoreThatDoesNotFlushItsLogLosesGamesToACut)
{
    TemporaryDirectory folder("snake-power-cut");
    EXPECT_GT(gamesLostToACut(folder.path(), [](int) { return 0; }), 0);
}

TEST(PowerCut, EverySettingAndSavedGameWrittenOutlivesACut)
{
    TemporaryDirectory folder("snake-power-cut");
    std::filesystem::create_directory(folder.path() / "live");
    std::filesystem::create_directory(folder.path() / "after");
    std::string path = (folder.path() / "live" / "settings.json").string();
    for (int writes : { 1, 5 }) {
        std::filesystem::remove_all(folder.path() / "after");
        std::filesystem::create_directory(folder.path() / "after");
        std::filesystem::remove(path);
        {
            PowerCut power(folder.path() / "live");
            engine::Settings settings(path);
            for (int write = 1; write <= writes; ++write) {
                settings.setInt("sound", write);
                // A saved game is several keys in one write.
                settings.setMany({ { "saved.level", engine::SettingValue(write) },
                    { "saved.snake", engine::SettingValue("snake-" + std::to_string(write)) } });
            }
            power.cutInto(folder.path() / "after");
        }
        engine::Settings after((folder.path() / "after" / "settings.json").string());
        EXPECT_FALSE(after.isReadOnly()) << writes;
        EXPECT_EQ(after.getInt("sound", 0), writes) << writes;
        EXPECT_EQ(after.getInt("saved.level", 0), writes) << writes;
        EXPECT_EQ(after.getString("saved.snake", ""), "snake-" + std::to_string(writes)) << writes;
    }
}

} // namespace
