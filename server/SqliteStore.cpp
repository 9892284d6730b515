#include "server/SqliteStore.h"

#include <chrono>
#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <sqlite3.h>
#include <utility>
#include <vector>

namespace server {

std::string hashSecret(const std::string& secret)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

namespace {

// 16 MiB of 4 KiB pages.
constexpr int largestLogFrames = 4096;

constexpr const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS players (
    number INTEGER PRIMARY KEY,
    secret_hash BLOB NOT NULL,
    created INTEGER NOT NULL,
    best INTEGER NOT NULL DEFAULT 0,
    best_time INTEGER NOT NULL DEFAULT 0,
    games INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS scores (
    player INTEGER NOT NULL REFERENCES players(number),
    score INTEGER NOT NULL,
    time INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS players_by_best ON players(best DESC, best_time) WHERE games > 0;
)sql";

bool execute(sqlite3* db, const char* sql, std::string& error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

bool prepare(sqlite3* db, const char* sql, sqlite3_stmt** statement, std::string& error)
{
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) == SQLITE_OK)
        return true;
    error = sqlite3_errmsg(db);
    return false;
}

// Runs a prepared statement that returns no rows.
bool run(sqlite3_stmt* statement)
{
    int result = sqlite3_step(statement);
    sqlite3_reset(statement);
    return result == SQLITE_DONE;
}

bool openConnection(const std::string& path, sqlite3** db, std::string& error)
{
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), db, flags, nullptr) != SQLITE_OK) {
        error = *db ? sqlite3_errmsg(*db) : "out of memory";
        return false;
    }
    sqlite3_busy_timeout(*db, 5000);
    return true;
}

} // namespace

std::unique_ptr<SqliteStore> SqliteStore::open(const std::string& path, std::string& error)
{
    std::unique_ptr<SqliteStore> store(new SqliteStore);
    auto fail = [&](const std::string& why) {
        error = "cannot open the database \"" + path + "\": " + why;
        return nullptr;
    };
    if (!openConnection(path, &store->writer_, error))
        return fail(error);
    // WAL with synchronous FULL: a commit returns only once the log is
    // flushed to disk, so an acknowledged write survives a crash.
    // The log is copied back into the database by a thread of its own, so
    // that no commit waits for that copy.
    if (!execute(store->writer_,
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;"
            " PRAGMA wal_autocheckpoint=0; PRAGMA cache_size=-65536;",
            error)
        || !execute(store->writer_, schema, error))
        return fail(error);
    if (!prepare(store->writer_, "INSERT INTO players(secret_hash, created) VALUES(?1, ?2)", &store->insertPlayer_, error)
        || !prepare(store->writer_, "SELECT secret_hash FROM players WHERE number = ?1", &store->findPlayer_, error)
        || !prepare(store->writer_,
            "UPDATE players SET games = games + 1,"
            " best_time = CASE WHEN games = 0 OR ?2 > best THEN ?3 ELSE best_time END,"
            " best = CASE WHEN games = 0 OR ?2 > best THEN ?2 ELSE best END"
            " WHERE number = ?1",
            &store->updatePlayer_, error)
        || !prepare(store->writer_, "INSERT INTO scores(player, score, time) VALUES(?1, ?2, ?3)",
            &store->insertScore_, error)
        || !prepare(store->writer_, "BEGIN IMMEDIATE", &store->begin_, error)
        || !prepare(store->writer_, "COMMIT", &store->commit_, error)
        || !prepare(store->writer_, "ROLLBACK", &store->rollback_, error))
        return fail(error);
    if (!openConnection(path, &store->reader_, error))
        return fail(error);
    if (!prepare(store->reader_,
            "SELECT number, best, games, best_time FROM players WHERE games > 0"
            " ORDER BY best DESC, best_time LIMIT ?1",
            &store->selectTop_, error)
        || !prepare(store->reader_, "SELECT COUNT(*) FROM players WHERE games > 0", &store->countPlayers_, error))
        return fail(error);
    // Its first statement opens the log, which a checkpoint needs.
    if (!openConnection(path, &store->checkpointer_, error)
        || !execute(store->checkpointer_, "PRAGMA journal_mode=WAL", error))
        return fail(error);
    sqlite3_wal_hook(
        store->writer_,
        [](void* self, sqlite3*, const char*, int frames) {
            static_cast<SqliteStore*>(self)->logFrames_ = frames;
            return SQLITE_OK;
        },
        store.get());
    store->writerThread_ = std::thread([raw = store.get()] { raw->writerLoop(); });
    store->checkpointThread_ = std::thread([raw = store.get()] { raw->checkpointLoop(); });
    return store;
}

SqliteStore::~SqliteStore()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    checkpointWake_.notify_all();
    if (writerThread_.joinable())
        writerThread_.join();
    if (checkpointThread_.joinable())
        checkpointThread_.join();
    for (sqlite3_stmt* statement :
        { insertPlayer_, findPlayer_, updatePlayer_, insertScore_, begin_, commit_, rollback_, selectTop_, countPlayers_ })
        sqlite3_finalize(statement);
    // The last connection to close checkpoints the whole log and removes it.
    sqlite3_close(checkpointer_);
    sqlite3_close(reader_);
    sqlite3_close(writer_);
}

StoreOutcome SqliteStore::addPlayer(const std::string& secret, std::int64_t time, std::int64_t& number)
{
    Write write;
    write.newPlayer = true;
    write.secretHash = hashSecret(secret);
    write.time = time;
    StoreOutcome outcome = submit(write);
    number = write.number;
    return outcome;
}

StoreOutcome SqliteStore::recordScore(
    std::int64_t number, const std::string& secret, std::int64_t score, std::int64_t time)
{
    Write write;
    write.number = number;
    write.secretHash = hashSecret(secret);
    write.score = score;
    write.time = time;
    return submit(write);
}

StoreOutcome SqliteStore::submit(Write& write)
{
    std::unique_lock guard(lock_);
    if (stopping_)
        return StoreOutcome::Failed;
    std::uint64_t batch = openBatch_;
    waiting_.push_back(&write);
    if (waiting_.size() == 1)
        wake_.notify_one();
    committed_[batch & 1].wait(guard, [&] { return doneBatch_ >= batch; });
    return write.outcome;
}

StoreOutcome SqliteStore::apply(Write& write)
{
    if (write.newPlayer) {
        sqlite3_reset(insertPlayer_);
        sqlite3_bind_blob(insertPlayer_, 1, write.secretHash.data(), static_cast<int>(write.secretHash.size()),
            SQLITE_STATIC);
        sqlite3_bind_int64(insertPlayer_, 2, write.time);
        int result = sqlite3_step(insertPlayer_);
        sqlite3_reset(insertPlayer_);
        if (result != SQLITE_DONE)
            return StoreOutcome::Failed;
        write.number = sqlite3_last_insert_rowid(writer_);
        return StoreOutcome::Done;
    }
    std::int64_t number = write.number;
    sqlite3_reset(findPlayer_);
    sqlite3_bind_int64(findPlayer_, 1, number);
    int result = sqlite3_step(findPlayer_);
    bool known = false;
    if (result == SQLITE_ROW) {
        const void* stored = sqlite3_column_blob(findPlayer_, 0);
        auto size = static_cast<std::size_t>(sqlite3_column_bytes(findPlayer_, 0));
        known = stored && size == write.secretHash.size()
            && CRYPTO_memcmp(stored, write.secretHash.data(), size) == 0;
    }
    sqlite3_reset(findPlayer_);
    if (result != SQLITE_ROW && result != SQLITE_DONE)
        return StoreOutcome::Failed;
    if (!known)
        return StoreOutcome::UnknownPlayer;
    sqlite3_reset(updatePlayer_);
    sqlite3_bind_int64(updatePlayer_, 1, number);
    sqlite3_bind_int64(updatePlayer_, 2, write.score);
    sqlite3_bind_int64(updatePlayer_, 3, write.time);
    result = sqlite3_step(updatePlayer_);
    sqlite3_reset(updatePlayer_);
    if (result != SQLITE_DONE)
        return StoreOutcome::Failed;
    sqlite3_reset(insertScore_);
    sqlite3_bind_int64(insertScore_, 1, number);
    sqlite3_bind_int64(insertScore_, 2, write.score);
    sqlite3_bind_int64(insertScore_, 3, write.time);
    result = sqlite3_step(insertScore_);
    sqlite3_reset(insertScore_);
    return result == SQLITE_DONE ? StoreOutcome::Done : StoreOutcome::Failed;
}

void SqliteStore::writerLoop()
{
    std::vector<Write*> batch;
    for (;;) {
        std::uint64_t number = 0;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || !waiting_.empty(); });
            if (waiting_.empty())
                return; // stopping, and nothing left to commit
            batch.swap(waiting_);
            number = openBatch_++;
        }
        // One transaction for the whole batch. A write of an unknown player
        // changes nothing; a statement that fails takes the whole batch
        // back, and none of it is acknowledged.
        bool committed = false;
        if (run(begin_)) {
            bool failed = false;
            for (Write* write : batch) {
                write->outcome = apply(*write);
                failed = failed || write->outcome == StoreOutcome::Failed;
            }
            committed = !failed && run(commit_);
            if (!committed)
                run(rollback_);
        }
        if (!committed) {
            for (Write* write : batch)
                write->outcome = StoreOutcome::Failed;
        }
        batch.clear();
        {
            std::lock_guard guard(lock_);
            doneBatch_ = number;
        }
        committed_[number & 1].notify_all();
        // Under a load that never pauses, the log is never copied whole at
        // the moment a transaction begins, and only then does it start over.
        // So past a size the writer copies the rest itself, between two
        // batches: the checkpoint thread has copied all but the last pages.
        if (logFrames_ > largestLogFrames) {
            sqlite3_wal_checkpoint_v2(writer_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            logFrames_ = 0;
        }
    }
}

void SqliteStore::checkpointLoop()
{
    // Passive: it copies what it can without blocking the writer or readers.
    std::unique_lock guard(lock_);
    while (!stopping_) {
        checkpointWake_.wait_for(guard, std::chrono::milliseconds(100));
        if (stopping_)
            break;
        guard.unlock();
        sqlite3_wal_checkpoint_v2(checkpointer_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        guard.lock();
    }
}

Leaderboard SqliteStore::leaderboard(int limit)
{
    std::lock_guard guard(readLock_);
    Leaderboard board;
    // One read transaction, so that the count and the list agree.
    std::string error;
    execute(reader_, "BEGIN", error);
    if (sqlite3_step(countPlayers_) == SQLITE_ROW)
        board.players = sqlite3_column_int64(countPlayers_, 0);
    sqlite3_reset(countPlayers_);
    sqlite3_bind_int(selectTop_, 1, limit);
    while (sqlite3_step(selectTop_) == SQLITE_ROW) {
        board.top.push_back({ sqlite3_column_int64(selectTop_, 0), sqlite3_column_int64(selectTop_, 1),
            sqlite3_column_int64(selectTop_, 2), sqlite3_column_int64(selectTop_, 3) });
    }
    sqlite3_reset(selectTop_);
    execute(reader_, "COMMIT", error);
    return board;
}

} // namespace server
