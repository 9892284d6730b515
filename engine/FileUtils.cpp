// Search paths, the writable directory, and whole-file reading and durable writing.
#include "engine/FileUtils.h"

#include "engine/Log.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace engine {

namespace {

// "data" becomes "data/", "data/" stays, and an empty name means the current directory, not the
// root that a lone "/" would be.
std::string withTrailingSlash(std::string directory)
{
    if (directory.empty())
        return "./";
    if (directory.back() != '/')
        directory.push_back('/');
    return directory;
}

// An empty directory gives the bare name, with no leading slash that would make it absolute.
std::string joinPath(const std::string& directory, std::string_view name)
{
    std::string path = directory;
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    path.append(name);
    return path;
}

// The three cases: "a/b" gives "a", "/b" gives "/", and "b" gives ".", so the answer can always be
// opened as a directory.
std::string directoryOf(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Takes the error number as an argument because a close or unlink between the failure and the
// message may change errno.
Error fileError(const char* action, const std::string& path, int errorNumber)
{
    return makeError(std::string("file: cannot ") + action + " " + path + ": " + std::strerror(errorNumber));
}

// Writes all of `bytes`, riding over short writes and interrupted calls.
// For the crash tests: with SNAKE_STOP_WHILE_WRITING set to "opened",
// "half-written", "flushed" or "renamed", every durable write stops its
// process at that point (SIGSTOP), so that a test kills it inside a write by
// construction rather than by timing, or lets it go on (SIGCONT). Unset, as
// for every player, nothing stops.
enum class WriteStop { None, Opened, HalfWritten, Flushed, Renamed };

WriteStop writeStopPoint()
{
    // Worked out once, at the first durable write; later changes of the variable have no effect.
    // An unknown value counts as None.
    static const WriteStop point = [] {
        const char* wanted = std::getenv("SNAKE_STOP_WHILE_WRITING");
        std::string_view name = wanted ? wanted : "";
        if (name == "opened")
            return WriteStop::Opened;
        if (name == "half-written")
            return WriteStop::HalfWritten;
        if (name == "flushed")
            return WriteStop::Flushed;
        if (name == "renamed")
            return WriteStop::Renamed;
        return WriteStop::None;
    }();
    return point;
}

// SIGSTOP cannot be caught or ignored. After a SIGCONT the call returns and the write goes on from
// there.
void stopIfAt(WriteStop here)
{
    if (writeStopPoint() == here)
        ::raise(SIGSTOP);
}

// Each pass drops what the kernel took: of 10 bytes with 4 written, the next call offers the
// remaining 6. Empty input succeeds without a call. On false, errno still tells the cause.
bool writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The rename is only durable once the directory entry itself is on disk.
bool syncDirectory(const std::string& directory)
{
    int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    bool synced = ::fsync(descriptor) == 0;
    // The caller builds its message from errno, which close could overwrite.
    int savedErrno = errno;
    ::close(descriptor);
    errno = savedErrno;
    return synced;
}

} // namespace

FileUtils& FileUtils::instance()
{
    static FileUtils fileUtils;
    return fileUtils;
}

// Also drops the resource reader, so a host that installs one must do so after setting the root.
void FileUtils::setResourceRoot(std::string directory)
{
    resourceRoot_ = withTrailingSlash(std::move(directory));
    if (!customSearchPaths_)
        useDefaultSearchPaths();
    lookupCache_.clear();
    resourceReader_ = nullptr;
}

void FileUtils::setWritablePath(std::string directory)
{
    writablePath_ = withTrailingSlash(std::move(directory));
    std::error_code error;
    // A failure is only logged and the path is kept; later writes there then report their own
    // errors.
    std::filesystem::create_directories(writablePath_, error);
    if (error)
        LOG_ERROR("file: cannot create the writable directory %s: %s", writablePath_.c_str(), error.message().c_str());
    if (!customSearchPaths_)
        useDefaultSearchPaths();
    // Remembered hits may point into the former writable directory.
    lookupCache_.clear();
}

void FileUtils::setSearchPaths(std::vector<std::string> paths)
{
    searchPaths_ = std::move(paths);
    customSearchPaths_ = true;
    lookupCache_.clear();
}

// Appends to whatever list is in force, the default one included, and from then on the list counts
// as custom, so a new resource root no longer rebuilds it.
void FileUtils::addSearchPath(std::string path)
{
    searchPaths_.push_back(std::move(path));
    customSearchPaths_ = true;
    lookupCache_.clear();
}

void FileUtils::useDefaultSearchPaths()
{
    searchPaths_ = { resourceRoot_ };
}

// With the root "/game/", the entry "fonts" gives "/game/fonts", "/opt/art" stays as it is, and an
// empty entry means the root itself.
std::string FileUtils::resolve(const std::string& entry) const
{
    if (!entry.empty() && entry.front() == '/')
        return entry;
    return joinPath(resourceRoot_, entry);
}

// Asks the cache first, then the disk. The cache key is the name exactly as given, so two
// spellings of one file are two entries. A remembered hit is answered without looking at the disk
// again.
std::string FileUtils::fullPathForFilename(std::string_view name) const
{
    if (name.empty())
        return {};
    std::string key(name);
    if (auto cached = lookupCache_.find(key); cached != lookupCache_.end())
        return cached->second;

    std::string found;
    if (name.front() == '/') {
        if (isFileExist(key))
            found = key;
    } else {
        for (const std::string& entry : searchPaths_) {
            std::string candidate = joinPath(resolve(entry), name);
            if (isFileExist(candidate)) {
                found = std::move(candidate);
                break;
            }
        }
        // Last of all the writable directory: a download is found by its
        // bare name, and a file there never stands in for a resource.
        if (found.empty()) {
            std::string candidate = joinPath(writablePath_, name);
            if (isFileExist(candidate))
                found = std::move(candidate);
        }
    }
    // Only hits are stored, so a download that arrives after a failed lookup is found the next
    // time. The path is copied, not moved, because it is also the answer.
    if (!found.empty())
        lookupCache_.emplace(std::move(key), found);
    return found;
}

bool FileUtils::isFileExist(const std::string& path)
{
    // stat follows links, so a link to a regular file counts, while a directory or a dangling link
    // does not.
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Opens first and then checks the open descriptor, so the file that was checked is the one that is
// read, even if the path is replaced meanwhile. Every failure after the open closes the
// descriptor, with errno saved before the close where the message needs it.
Result<std::vector<std::uint8_t>> FileUtils::readFile(const std::string& path, std::size_t limit, ReadProblem* problem)
{
    auto fail = [&](ReadProblem kind, Error error) -> Result<std::vector<std::uint8_t>> {
        if (problem)
            *problem = kind;
        return error;
    };
    if (problem)
        *problem = ReadProblem::None;
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        int savedErrno = errno;
        return fail(
            savedErrno == ENOENT ? ReadProblem::Missing : ReadProblem::Unreadable, fileError("read", path, savedErrno));
    }
    struct stat status;
    if (::fstat(descriptor, &status) != 0) {
        int savedErrno = errno;
        ::close(descriptor);
        return fail(ReadProblem::Unreadable, fileError("read", path, savedErrno));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return fail(ReadProblem::NotAFile, makeError("file: " + path + " is not a regular file"));
    }
    // A file of exactly `limit` bytes is accepted. The check comes before the reserve below, so an
    // oversized file never causes a large allocation.
    if (static_cast<std::uint64_t>(status.st_size) > limit) {
        ::close(descriptor);
        return fail(ReadProblem::NotAFile,
            makeError("file: " + path + " is " + std::to_string(status.st_size) + " bytes, over the limit of "
                + std::to_string(limit)));
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    std::uint8_t chunk[65536];
    // Reads until read answers 0 rather than trusting the size from fstat, which is only a hint
    // for the reserve: the file may shrink or grow meanwhile.
    while (true) {
        ssize_t count = ::read(descriptor, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            int savedErrno = errno;
            ::close(descriptor);
            return fail(ReadProblem::Unreadable, fileError("read", path, savedErrno));
        }
        if (count == 0)
            break;
        // A file that grows while it is read is held to the limit all the same.
        if (bytes.size() + static_cast<std::size_t>(count) > limit) {
            ::close(descriptor);
            return fail(ReadProblem::NotAFile, makeError("file: " + path + " grew over the limit while read"));
        }
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    ::close(descriptor);
    return bytes;
}

// The order carries the guarantee: write, flush, close, rename, flush the directory. Until the
// rename, `path` holds its old content, so a process killed earlier leaves at most a stray
// temporary. The temporary lies beside the target because rename cannot cross file systems.
Result<void> FileUtils::writeFileAtomically(const std::string& path, std::string_view bytes)
{
    // Keeps the names of this process apart from one write to the next; the process id keeps them
    // apart from those of other processes.
    static unsigned counter = 0;
    std::string temporary;
    int descriptor = -1;
    // O_EXCL with O_CREAT never follows a link and never opens a file that is
    // there: a name that is taken (a planted link, a leftover of a killed
    // write) is removed, and the next name tried.
    for (int attempt = 0; attempt < 8 && descriptor < 0; ++attempt) {
        // Even attempts pick a new name, odd ones repeat the last. If "x.tmp-7-0" is taken,
        // attempt 0 unlinks it and attempt 1 tries it again; if it is still taken, attempt 2 moves
        // on to "x.tmp-7-1". Eight attempts thus cover four names at most. An error other than
        // EEXIST ends the loop at once.
        if (attempt % 2 == 0)
            temporary = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (descriptor < 0 && errno == EEXIST)
            ::unlink(temporary.c_str()); // and the same name once more
        else if (descriptor < 0)
            break;
    }
    if (descriptor < 0)
        return fileError("write", path, errno);
    stopIfAt(WriteStop::Opened);

    // Split only to give the crash tests a point with part of the data written: 5 bytes go as 2
    // and then 3. Empty input writes nothing and still goes through the flush and the rename.
    std::string_view firstHalf = bytes.substr(0, bytes.size() / 2);
    bool written = writeAll(descriptor, firstHalf);
    stopIfAt(WriteStop::HalfWritten);
    // The chain stops at the first failure, so errno belongs to that step. Without the fsync, a
    // crash after the rename could leave the new name on incomplete data.
    written = written && writeAll(descriptor, bytes.substr(firstHalf.size())) && ::fsync(descriptor) == 0;
    int savedErrno = errno;
    // A failed close also counts as a failed write, but it does not replace the cause of an
    // earlier failure.
    if (::close(descriptor) != 0 && written) {
        written = false;
        savedErrno = errno;
    }
    if (written)
        stopIfAt(WriteStop::Flushed);
    if (written && std::rename(temporary.c_str(), path.c_str()) != 0) {
        written = false;
        savedErrno = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return fileError("write", path, savedErrno);
    }
    stopIfAt(WriteStop::Renamed);
    if (!syncDirectory(directoryOf(path)))
        return fileError("flush the directory of", path, errno);
    return {};
}

// For "dir/settings" it looks in "dir" for names that begin with "settings.tmp-", whatever process
// id follows, so the pattern must match the names made in writeFileAtomically. A folder that
// cannot be opened gives 0.
int FileUtils::removeStaleTemporaries(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path target(path);
    std::string prefix = target.filename().string() + ".tmp-";
    fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    int removed = 0;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::string name = entry->path().filename().string();
        // rfind with position 0 matches only at the start of the name, so "old-settings.tmp-7-0"
        // is left alone.
        if (name.rfind(prefix, 0) == 0 && fs::remove(entry->path(), error))
            ++removed;
    }
    return removed;
}

void FileUtils::reset()
{
    resourceRoot_ = "./";
    writablePath_ = "./";
    customSearchPaths_ = false;
    useDefaultSearchPaths();
    lookupCache_.clear();
}

// The new name only adds a suffix, so the file stays in its directory and is moved, not copied.
// With ".damaged" and ".damaged-2" taken, the loop ends at ".damaged-3".
Result<std::string> FileUtils::setAsideDamagedFile(const std::string& path)
{
    auto taken = [](const std::string& candidate) {
        struct stat status;
        // lstat does not follow links, so a dangling link also counts as taken; rename would
        // silently replace it.
        return ::lstat(candidate.c_str(), &status) == 0;
    };
    std::string candidate = path + ".damaged";
    for (int number = 2; taken(candidate); ++number)
        candidate = path + ".damaged-" + std::to_string(number);
    if (std::rename(path.c_str(), candidate.c_str()) != 0)
        return makeError("cannot set " + path + " aside as " + candidate + ": " + std::strerror(errno));
    return candidate;
}

} // namespace engine
