#include "server/SqliteStore.h"

#include <sqlite3.h>
#include <utility>
#include <vector>

namespace server {

namespace {

constexpr const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS players (
    number INTEGER PRIMARY KEY,
    id TEXT NOT NULL UNIQUE,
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
    if (!execute(store->writer_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;", error)
        || !execute(store->writer_, schema, error))
        return fail(error);
    if (!prepare(store->writer_, "INSERT INTO players(id, created) VALUES(?1, ?2)", &store->insertPlayer_, error)
        || !prepare(store->writer_,
            "UPDATE players SET games = games + 1,"
            " best_time = CASE WHEN games = 0 OR ?2 > best THEN ?3 ELSE best_time END,"
            " best = CASE WHEN games = 0 OR ?2 > best THEN ?2 ELSE best END"
            " WHERE id = ?1 RETURNING number",
            &store->updatePlayer_, error)
        || !prepare(store->writer_, "INSERT INTO scores(player, score, time) VALUES(?1, ?2, ?3)",
            &store->insertScore_, error))
        return fail(error);
    if (!openConnection(path, &store->reader_, error))
        return fail(error);
    if (!prepare(store->reader_,
            "SELECT number, best, games, best_time FROM players WHERE games > 0"
            " ORDER BY best DESC, best_time LIMIT ?1",
            &store->selectTop_, error)
        || !prepare(store->reader_, "SELECT COUNT(*) FROM players WHERE games > 0", &store->countPlayers_, error))
        return fail(error);
    store->writerThread_ = std::thread([raw = store.get()] { raw->writerLoop(); });
    return store;
}

SqliteStore::~SqliteStore()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (writerThread_.joinable())
        writerThread_.join();
    for (sqlite3_stmt* statement : { insertPlayer_, updatePlayer_, insertScore_, selectTop_, countPlayers_ })
        sqlite3_finalize(statement);
    sqlite3_close(reader_);
    sqlite3_close(writer_);
}

StoreOutcome SqliteStore::addPlayer(const std::string& id, std::int64_t time)
{
    Write write;
    write.newPlayer = true;
    write.id = id;
    write.time = time;
    return submit(std::move(write));
}

StoreOutcome SqliteStore::recordScore(const std::string& id, std::int64_t score, std::int64_t time)
{
    Write write;
    write.id = id;
    write.score = score;
    write.time = time;
    return submit(std::move(write));
}

StoreOutcome SqliteStore::submit(Write write)
{
    auto outcome = write.outcome.get_future();
    {
        std::lock_guard guard(lock_);
        if (stopping_)
            return StoreOutcome::Failed;
        waiting_.push_back(std::move(write));
    }
    wake_.notify_one();
    return outcome.get();
}

std::uint64_t SqliteStore::commitCount() const
{
    std::lock_guard guard(lock_);
    return commits_;
}

StoreOutcome SqliteStore::apply(Write& write)
{
    if (write.newPlayer) {
        sqlite3_reset(insertPlayer_);
        sqlite3_bind_text(insertPlayer_, 1, write.id.data(), static_cast<int>(write.id.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insertPlayer_, 2, write.time);
        int result = sqlite3_step(insertPlayer_);
        sqlite3_reset(insertPlayer_);
        if (result == SQLITE_DONE)
            return StoreOutcome::Done;
        return (result & 0xff) == SQLITE_CONSTRAINT ? StoreOutcome::TakenId : StoreOutcome::Failed;
    }
    sqlite3_reset(updatePlayer_);
    sqlite3_bind_text(updatePlayer_, 1, write.id.data(), static_cast<int>(write.id.size()), SQLITE_STATIC);
    sqlite3_bind_int64(updatePlayer_, 2, write.score);
    sqlite3_bind_int64(updatePlayer_, 3, write.time);
    int result = sqlite3_step(updatePlayer_);
    if (result != SQLITE_ROW) {
        sqlite3_reset(updatePlayer_);
        return result == SQLITE_DONE ? StoreOutcome::UnknownPlayer : StoreOutcome::Failed;
    }
    std::int64_t number = sqlite3_column_int64(updatePlayer_, 0);
    while (result == SQLITE_ROW)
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
    std::vector<Write> batch;
    for (;;) {
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || !waiting_.empty(); });
            if (waiting_.empty())
                return; // stopping, and nothing left to commit
            batch.assign(std::make_move_iterator(waiting_.begin()), std::make_move_iterator(waiting_.end()));
            waiting_.clear();
        }
        std::string error;
        std::vector<StoreOutcome> outcomes(batch.size(), StoreOutcome::Failed);
        bool committed = false;
        if (execute(writer_, "BEGIN IMMEDIATE", error)) {
            for (std::size_t i = 0; i < batch.size(); ++i) {
                // Each write is its own savepoint, so that one that fails
                // half-way leaves nothing of itself behind.
                execute(writer_, "SAVEPOINT one", error);
                outcomes[i] = apply(batch[i]);
                if (outcomes[i] != StoreOutcome::Done)
                    execute(writer_, "ROLLBACK TO one", error);
                execute(writer_, "RELEASE one", error);
            }
            committed = execute(writer_, "COMMIT", error);
            if (!committed)
                execute(writer_, "ROLLBACK", error);
        }
        for (std::size_t i = 0; i < batch.size(); ++i) {
            StoreOutcome outcome = outcomes[i];
            if (!committed && outcome == StoreOutcome::Done)
                outcome = StoreOutcome::Failed;
            batch[i].outcome.set_value(outcome);
        }
        batch.clear();
        std::lock_guard guard(lock_);
        ++commits_;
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
