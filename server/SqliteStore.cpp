#include "server/SqliteStore.h"

#include "server/GameTraces.h"
#include "server/ThreadName.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <openssl/crypto.h>
#include <optional>
#include <sqlite3.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace server {

namespace {

// 16 MiB of 4 KiB pages.
constexpr int largestLogFrames = 4096;
constexpr const char* largestLogBytes = "16777216";
// Past this many writes a transaction takes no more latecomers, so that a
// commit is never put off for long.
constexpr std::size_t largestBatch = 1024;

// The schema, one step per version; a database records the last step it
// took in its user_version, and opening it takes the steps after that, each
// in a transaction of its own. A new column is one more step at the end.
// The first step is the schema that files made before versions existed
// already have, hence IF NOT EXISTS.
constexpr const char* schemaSteps[] = {
    R"sql(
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
)sql",
    // A player without a game has best -1, so that the board's index holds
    // only best, best_time and number: a game that does not raise the best
    // changes the player's row and nothing else. The count of players with
    // a game is kept, since counting them is a scan of the whole index.
    R"sql(
UPDATE players SET best = -1 WHERE games = 0;
DROP INDEX IF EXISTS players_by_best;
CREATE INDEX players_on_board ON players(best DESC, best_time, number) WHERE best >= 0;
CREATE TABLE board_counts (slot INTEGER PRIMARY KEY, finished INTEGER NOT NULL);
INSERT INTO board_counts SELECT 0, COUNT(*) FROM players WHERE games > 0;
)sql",
    // Verified games, each replay kept once (by its hash) as the server
    // re-encoded it, and each verified player's best game beside the count
    // of their verified games, so that the verified board is one index.
    R"sql(
CREATE TABLE verified_games (
    id INTEGER PRIMARY KEY,
    player INTEGER NOT NULL REFERENCES players(number),
    score INTEGER NOT NULL,
    game_type INTEGER NOT NULL,
    level INTEGER NOT NULL,
    steps INTEGER NOT NULL,
    time INTEGER NOT NULL,
    replay BLOB NOT NULL,
    replay_hash BLOB NOT NULL UNIQUE
);
CREATE TABLE verified_players (
    number INTEGER PRIMARY KEY REFERENCES players(number),
    best INTEGER NOT NULL,
    best_time INTEGER NOT NULL,
    games INTEGER NOT NULL,
    best_game INTEGER NOT NULL REFERENCES verified_games(id)
);
CREATE INDEX verified_on_board ON verified_players(best DESC, best_time, number);
)sql",
    // A game is known by its trace, what the rules did in it, no longer by
    // its bytes, which no longer need be unique: two players may have played
    // the same game that scored nothing. A game kept from before has no
    // trace (null) and is still known by its bytes. The tables are built
    // again, as SQLite drops no constraint; the players' table first, whose
    // reference to the games is renamed with them.
    R"sql(
CREATE TABLE verified_games_new (
    id INTEGER PRIMARY KEY,
    player INTEGER NOT NULL REFERENCES players(number),
    score INTEGER NOT NULL,
    game_type INTEGER NOT NULL,
    level INTEGER NOT NULL,
    steps INTEGER NOT NULL,
    time INTEGER NOT NULL,
    replay BLOB NOT NULL,
    replay_hash BLOB NOT NULL,
    trace_hash BLOB
);
INSERT INTO verified_games_new(id, player, score, game_type, level, steps, time, replay, replay_hash)
    SELECT id, player, score, game_type, level, steps, time, replay, replay_hash FROM verified_games;
CREATE TABLE verified_players_new (
    number INTEGER PRIMARY KEY REFERENCES players(number),
    best INTEGER NOT NULL,
    best_time INTEGER NOT NULL,
    games INTEGER NOT NULL,
    best_game INTEGER NOT NULL REFERENCES verified_games_new(id)
);
INSERT INTO verified_players_new(number, best, best_time, games, best_game)
    SELECT number, best, best_time, games, best_game FROM verified_players;
DROP TABLE verified_players;
DROP TABLE verified_games;
ALTER TABLE verified_games_new RENAME TO verified_games;
ALTER TABLE verified_players_new RENAME TO verified_players;
CREATE INDEX verified_on_board ON verified_players(best DESC, best_time, number);
CREATE UNIQUE INDEX verified_games_of_player ON verified_games(player, trace_hash);
CREATE INDEX verified_games_by_trace ON verified_games(trace_hash) WHERE trace_hash IS NOT NULL;
CREATE INDEX verified_games_by_bytes ON verified_games(replay_hash) WHERE trace_hash IS NULL;
)sql",
};
constexpr int schemaVersion = static_cast<int>(std::size(schemaSteps));
// The step after which games are known by their trace.
constexpr int tracedSchema = 4;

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

// Whether the blob in `column` of the statement's row is this secret's hash,
// compared in constant time.
bool holdsSecret(sqlite3_stmt* statement, int column, const std::string& hash)
{
    const void* stored = sqlite3_column_blob(statement, column);
    auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
    return stored && size == hash.size() && CRYPTO_memcmp(stored, hash.data(), size) == 0;
}

bool openConnection(const std::string& path, sqlite3** db, std::string& error)
{
    // SQLite counts the memory it holds under a lock of its own on every
    // allocation; the server never asks how much, and the writer allocates
    // on every statement. Told before SQLite is first used, else ignored.
    static std::once_flag uncounted;
    std::call_once(uncounted, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), db, flags, nullptr) != SQLITE_OK) {
        error = *db ? sqlite3_errmsg(*db) : "out of memory";
        return false;
    }
    sqlite3_extended_result_codes(*db, 1);
    sqlite3_busy_timeout(*db, 5000);
    return true;
}

int readVersion(sqlite3* db, std::string& error)
{
    sqlite3_stmt* statement = nullptr;
    if (!prepare(db, "PRAGMA user_version", &statement, error))
        return -1;
    int version = -1;
    if (sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int(statement, 0);
    else
        error = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return version;
}

// Gives each game kept from before traces its trace, in the upgrade's
// transaction, once the games beyond the bound are gone: the games are
// listed first, then read one at a time, so that neither the list nor the
// memory holds their replays all at once.
bool traceKeptGames(sqlite3* db, std::string& error)
{
    if (!execute(db, pruneKeptGamesSql().c_str(), error))
        return false;
    sqlite3_stmt* list = nullptr;
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* update = nullptr;
    bool ok = prepare(db,
                  "SELECT id, player FROM verified_games WHERE trace_hash IS NULL ORDER BY player, length(replay), id",
                  &list, error)
        && prepare(db, "SELECT replay FROM verified_games WHERE id = ?1", &read, error)
        && prepare(db, "UPDATE verified_games SET trace_hash = ?2 WHERE id = ?1", &update, error);
    std::vector<std::pair<std::int64_t, std::int64_t>> games;
    int result = SQLITE_DONE;
    while (ok && (result = sqlite3_step(list)) == SQLITE_ROW)
        games.emplace_back(sqlite3_column_int64(list, 0), sqlite3_column_int64(list, 1));
    ok = ok && result == SQLITE_DONE;
    TraceBackfill backfill;
    for (auto [id, player] : games) {
        if (!ok)
            break;
        sqlite3_bind_int64(read, 1, id);
        ok = sqlite3_step(read) == SQLITE_ROW;
        std::string replay;
        if (ok && sqlite3_column_bytes(read, 0) > 0)
            replay.assign(static_cast<const char*>(sqlite3_column_blob(read, 0)),
                static_cast<std::size_t>(sqlite3_column_bytes(read, 0)));
        sqlite3_reset(read);
        std::optional<std::string> hash = ok ? traceHashOfKeptReplay(replay) : std::nullopt;
        if (!hash || !backfill.first(player, *hash))
            continue;
        sqlite3_bind_int64(update, 1, id);
        sqlite3_bind_blob(update, 2, hash->data(), static_cast<int>(hash->size()), SQLITE_TRANSIENT);
        ok = run(update);
    }
    if (!ok && error.empty())
        error = std::string("the kept games could not be traced: ") + sqlite3_errmsg(db);
    for (sqlite3_stmt* statement : { list, read, update })
        sqlite3_finalize(statement);
    return ok;
}

// Takes the schema steps the database has not taken yet. Another server
// opening the same file at once waits for the lock and then finds them taken.
bool upgradeSchema(sqlite3* db, std::string& error)
{
    if (!execute(db, "BEGIN IMMEDIATE", error))
        return false;
    int version = readVersion(db, error);
    bool ok = version >= 0;
    if (ok && version > schemaVersion) {
        error = "its schema is version " + std::to_string(version) + ", newer than this server's "
            + std::to_string(schemaVersion);
        ok = false;
    }
    for (int step = version; ok && step < schemaVersion; ++step) {
        std::string setVersion = "PRAGMA user_version = " + std::to_string(step + 1);
        ok = execute(db, schemaSteps[step], error) && execute(db, setVersion.c_str(), error);
        if (!ok)
            error = "schema step " + std::to_string(step + 1) + ": " + error;
    }
    if (ok && version < tracedSchema)
        ok = traceKeptGames(db, error);
    std::string ignored;
    if (!ok || !execute(db, "COMMIT", error)) {
        execute(db, "ROLLBACK", ignored);
        return false;
    }
    return true;
}

int flushToDisk(int logFile)
{
    return fdatasync(logFile) == 0 ? 0 : errno;
}

// Makes the log's name in its folder survive a crash, as SQLite does the
// first time it flushes a log it created.
bool flushFolderOf(const std::string& path, std::string& error)
{
    std::string::size_type slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int file = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool flushed = file >= 0 && fsync(file) == 0;
    if (!flushed)
        error = "its folder could not be flushed: " + std::string(std::strerror(errno));
    if (file >= 0)
        close(file);
    return flushed;
}

} // namespace

SqliteStore::SqliteStore(const std::string& path)
    : health_("\"" + path + "\"")
    , cache_(std::chrono::milliseconds(500))
    , verifiedCache_(std::chrono::milliseconds(500))
{
}

std::unique_ptr<SqliteStore> SqliteStore::open(const std::string& path, std::string& error, FlushLog flush)
{
    std::unique_ptr<SqliteStore> store(new SqliteStore(path));
    store->flushLog_ = flush ? std::move(flush) : flushToDisk;
    auto fail = [&](const std::string& why) {
        error = "cannot open the database \"" + path + "\": " + why;
        return nullptr;
    };
    if (!openConnection(path, &store->writer_, error))
        return fail(error);
    // WAL with synchronous NORMAL: a commit writes the log and does not
    // flush it; the flusher thread does, and only then is a write
    // acknowledged, so an acknowledged write survives a crash. NORMAL still
    // flushes the log before a checkpoint copies it, and the database after,
    // so a checkpoint never puts unflushed pages in the database.
    // The log is copied back into the database by a thread of its own, so
    // that no commit waits for that copy.
    if (!execute(store->writer_,
            (std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;"
                         " PRAGMA wal_autocheckpoint=0; PRAGMA cache_size=-65536; PRAGMA journal_size_limit=")
                + largestLogBytes)
                .c_str(),
            error)
        || !upgradeSchema(store->writer_, error))
        return fail(error);
    if (!prepare(store->writer_, "INSERT INTO players(secret_hash, created, best) VALUES(?1, ?2, -1)",
            &store->insertPlayer_, error)
        || !prepare(store->writer_, "SELECT secret_hash, best, games FROM players WHERE number = ?1",
            &store->findPlayer_, error)
        || !prepare(store->writer_, "UPDATE players SET games = games + 1 WHERE number = ?1", &store->countGame_, error)
        || !prepare(store->writer_, "UPDATE players SET games = games + 1, best = ?2, best_time = ?3 WHERE number = ?1",
            &store->raiseBest_, error)
        || !prepare(
            store->writer_, "INSERT INTO scores(player, score, time) VALUES(?1, ?2, ?3)", &store->insertScore_, error)
        || !prepare(store->writer_, "UPDATE board_counts SET finished = finished + ?1 WHERE slot = 0",
            &store->countFinished_, error)
        || !prepare(store->writer_, "BEGIN IMMEDIATE", &store->begin_, error)
        || !prepare(store->writer_, "COMMIT", &store->commit_, error)
        || !prepare(store->writer_, "ROLLBACK", &store->rollback_, error)
        // ?1 the player, ?2 the trace's hash, ?3 the replay's.
        || !prepare(store->writer_,
            "SELECT player FROM verified_games WHERE trace_hash = ?2 AND player <> ?1"
            " UNION ALL SELECT player FROM verified_games WHERE trace_hash IS NULL AND replay_hash = ?3 AND player <> "
            "?1"
            " LIMIT 1",
            &store->findReplay_, error)
        || !prepare(store->writer_,
            "SELECT id, length(replay) FROM verified_games WHERE player = ?1 AND trace_hash = ?2"
            " UNION ALL SELECT id, 0 FROM verified_games WHERE trace_hash IS NULL AND replay_hash = ?3 AND player = ?1"
            " LIMIT 1",
            &store->findOwnGame_, error)
        || !prepare(store->writer_, "UPDATE verified_games SET replay = ?2, replay_hash = ?3 WHERE id = ?1",
            &store->shortenReplay_, error)
        || !prepare(store->writer_,
            "DELETE FROM verified_games WHERE player = ?1"
            " AND id NOT IN (SELECT id FROM verified_games WHERE player = ?1 ORDER BY id DESC LIMIT ?2)"
            " AND id NOT IN (SELECT best_game FROM verified_players WHERE number = ?1)"
            " AND id NOT IN (SELECT (SELECT b.id FROM verified_games b WHERE b.player = ?1"
            " AND b.game_type = g.game_type AND b.level = g.level ORDER BY b.score DESC, b.id LIMIT 1)"
            " FROM verified_games g WHERE g.player = ?1 GROUP BY g.game_type, g.level)",
            &store->pruneVerified_, error)
        || !prepare(
            store->writer_, "SELECT best FROM verified_players WHERE number = ?1", &store->findVerifiedBest_, error)
        || !prepare(store->writer_,
            "INSERT INTO verified_games(player, score, game_type, level, steps, time, replay, replay_hash, trace_hash)"
            " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
            &store->insertVerified_, error)
        // The best game is the first to reach the best score. Every
        // expression reads the row as it was before the update.
        || !prepare(store->writer_,
            "INSERT INTO verified_players(number, best, best_time, games, best_game) VALUES(?1, ?2, ?3, 1, ?4)"
            " ON CONFLICT(number) DO UPDATE SET games = games + 1,"
            " best_time = CASE WHEN excluded.best > best THEN excluded.best_time ELSE best_time END,"
            " best_game = CASE WHEN excluded.best > best THEN excluded.best_game ELSE best_game END,"
            " best = max(best, excluded.best)",
            &store->countVerified_, error))
        return fail(error);
    if (!openConnection(path, &store->reader_, error))
        return fail(error);
    if (!prepare(store->reader_,
            "SELECT number, best, games, best_time FROM players WHERE best >= 0"
            " ORDER BY best DESC, best_time, number LIMIT ?1",
            &store->selectTop_, error)
        || !prepare(store->reader_, "SELECT finished FROM board_counts WHERE slot = 0", &store->selectFinished_, error)
        || !prepare(store->reader_,
            "SELECT p.number, p.best, p.games, p.best_time, g.game_type, g.level FROM verified_players p"
            " JOIN verified_games g ON g.id = p.best_game ORDER BY p.best DESC, p.best_time, p.number LIMIT ?1",
            &store->selectVerifiedTop_, error)
        // Verified players are few beside all players: counting them is a
        // scan of a small index, and only after a first verified game.
        || !prepare(store->reader_, "SELECT COUNT(*) FROM verified_players", &store->selectVerifiedCount_, error)
        || !prepare(store->reader_,
            "SELECT g.replay FROM verified_players p JOIN verified_games g ON g.id = p.best_game WHERE p.number = ?1",
            &store->selectVerifiedReplay_, error)
        || !prepare(store->reader_, "SELECT secret_hash FROM players WHERE number = ?1", &store->selectSecret_, error)
        || !prepare(store->reader_, "BEGIN", &store->beginRead_, error)
        || !prepare(store->reader_, "COMMIT", &store->endRead_, error))
        return fail(error);
    // Its first statement opens the log, which a checkpoint needs.
    if (!openConnection(path, &store->checkpointer_, error)
        || !execute(store->checkpointer_, "PRAGMA journal_mode=WAL", error))
        return fail(error);
    // The log exists once the schema's transaction has opened it, and stays
    // (the same file, cut back at most) while our connections are open. A
    // descriptor of our own, so that the flusher never touches SQLite's file
    // while the writer uses it, and so that a failed write-back of the log
    // is told to this descriptor's next flush.
    store->logFile_ = ::open((path + "-wal").c_str(), O_RDWR | O_CLOEXEC);
    if (store->logFile_ < 0)
        return fail("its log could not be opened: " + std::string(std::strerror(errno)));
    if (!flushFolderOf(path, error))
        return fail(error);
    sqlite3_wal_hook(
        store->writer_,
        [](void* self, sqlite3*, const char*, int frames) {
            static_cast<SqliteStore*>(self)->logFrames_ = frames;
            return SQLITE_OK;
        },
        store.get());
    store->writerThread_ = std::thread([raw = store.get()] {
        nameThisThread("sqlite-writer");
        raw->writerLoop();
    });
    store->flusherThread_ = std::thread([raw = store.get()] {
        nameThisThread("sqlite-flusher");
        raw->flusherLoop();
    });
    store->checkpointThread_ = std::thread([raw = store.get()] {
        nameThisThread("sqlite-checkpt");
        raw->checkpointLoop();
    });
    return store;
}

SqliteStore::~SqliteStore()
{
    queue_.stop();
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    checkpointWake_.notify_all();
    if (writerThread_.joinable())
        writerThread_.join();
    // The writer has handed over its last batch: the flusher answers it.
    {
        std::lock_guard guard(lock_);
        flusherStopping_ = true;
    }
    flushWake_.notify_all();
    if (flusherThread_.joinable())
        flusherThread_.join();
    if (checkpointThread_.joinable())
        checkpointThread_.join();
    for (sqlite3_stmt* statement : { insertPlayer_, findPlayer_, countGame_, raiseBest_, insertScore_, countFinished_,
             begin_, commit_, rollback_, beginRead_, endRead_, selectTop_, selectFinished_, findReplay_, findOwnGame_,
             shortenReplay_, pruneVerified_, findVerifiedBest_, insertVerified_, countVerified_, selectVerifiedTop_,
             selectVerifiedCount_, selectVerifiedReplay_, selectSecret_ })
        sqlite3_finalize(statement);
    // The last connection to close checkpoints the whole log and removes it.
    sqlite3_close(checkpointer_);
    sqlite3_close(reader_);
    sqlite3_close(writer_);
    if (logFile_ >= 0)
        close(logFile_);
}

void SqliteStore::fault(sqlite3* db, const char* doing)
{
    health_.failed(
        std::string(doing) + ": " + sqlite3_errmsg(db) + " (" + sqlite3_errstr(sqlite3_extended_errcode(db)) + ")");
    cache_.forget();
    verifiedCache_.forget();
}

void SqliteStore::addPlayer(const std::string& secret, std::int64_t time, WriteDone done)
{
    Write write = Write::player(secret, time);
    write.tell(std::move(done));
    queue_.submit(std::move(write), 0);
}

void SqliteStore::recordScore(
    std::int64_t number, const std::string& secret, std::int64_t score, std::int64_t time, WriteDone done)
{
    Write write = Write::game(number, secret, score, time);
    write.tell(std::move(done));
    queue_.submit(std::move(write), 0);
}

StoreOutcome SqliteStore::findPlayer(const Write& write, std::int64_t* best, std::int64_t* games)
{
    sqlite3_bind_int64(findPlayer_, 1, write.number);
    int result = sqlite3_step(findPlayer_);
    bool known = result == SQLITE_ROW && holdsSecret(findPlayer_, 0, write.secretHash);
    if (known && best)
        *best = sqlite3_column_int64(findPlayer_, 1);
    if (known && games)
        *games = sqlite3_column_int64(findPlayer_, 2);
    sqlite3_reset(findPlayer_);
    if (result != SQLITE_ROW && result != SQLITE_DONE)
        return StoreOutcome::Failed;
    return known ? StoreOutcome::Done : StoreOutcome::UnknownPlayer;
}

StoreOutcome SqliteStore::apply(Write& write, std::vector<BoardChange>& changes, std::int64_t& firstGames)
{
    if (write.verified)
        return applyVerified(write, changes, firstGames);
    if (write.newPlayer) {
        sqlite3_bind_blob(
            insertPlayer_, 1, write.secretHash.data(), static_cast<int>(write.secretHash.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insertPlayer_, 2, write.time);
        if (!run(insertPlayer_))
            return StoreOutcome::Failed;
        write.number = sqlite3_last_insert_rowid(writer_);
        return StoreOutcome::Done;
    }
    std::int64_t number = write.number;
    std::int64_t best = 0;
    std::int64_t games = 0;
    if (StoreOutcome found = findPlayer(write, &best, &games); found != StoreOutcome::Done)
        return found;
    // The best game is the first to reach the best score. One statement
    // either way: it counts the game, and raises the best if it does.
    if (games == 0 || write.score > best) {
        sqlite3_bind_int64(raiseBest_, 1, number);
        sqlite3_bind_int64(raiseBest_, 2, write.score);
        sqlite3_bind_int64(raiseBest_, 3, write.time);
        if (!run(raiseBest_))
            return StoreOutcome::Failed;
        best = write.score;
    } else {
        sqlite3_bind_int64(countGame_, 1, number);
        if (!run(countGame_))
            return StoreOutcome::Failed;
    }
    sqlite3_bind_int64(insertScore_, 1, number);
    sqlite3_bind_int64(insertScore_, 2, write.score);
    sqlite3_bind_int64(insertScore_, 3, write.time);
    if (!run(insertScore_))
        return StoreOutcome::Failed;
    changes.push_back({ number, best, games == 0 });
    firstGames += games == 0 ? 1 : 0;
    return StoreOutcome::Done;
}

StoreOutcome SqliteStore::applyVerified(Write& write, std::vector<BoardChange>& changes, std::int64_t& firstGames)
{
    const VerifiedGameRecord& game = *write.verified;
    std::int64_t plainBest = 0;
    std::int64_t plainGames = 0;
    if (StoreOutcome found = findPlayer(write, &plainBest, &plainGames); found != StoreOutcome::Done)
        return found;
    auto bindHashes = [&](sqlite3_stmt* statement) {
        sqlite3_bind_int64(statement, 1, write.number);
        sqlite3_bind_blob(statement, 2, game.traceHash.data(), static_cast<int>(game.traceHash.size()), SQLITE_STATIC);
        sqlite3_bind_blob(
            statement, 3, game.replayHash.data(), static_cast<int>(game.replayHash.size()), SQLITE_STATIC);
    };

    // A game that scored nothing may truly be another player's too.
    int result = SQLITE_DONE;
    if (game.score > 0) {
        bindHashes(findReplay_);
        result = sqlite3_step(findReplay_);
        sqlite3_reset(findReplay_);
        if (result != SQLITE_ROW && result != SQLITE_DONE)
            return StoreOutcome::Failed;
        if (result == SQLITE_ROW) {
            write.takenByAnother = true;
            return StoreOutcome::Done;
        }
    }
    // The player's own game again: the shorter replay of it is kept.
    bindHashes(findOwnGame_);
    result = sqlite3_step(findOwnGame_);
    std::int64_t own = result == SQLITE_ROW ? sqlite3_column_int64(findOwnGame_, 0) : 0;
    auto ownSize = result == SQLITE_ROW ? static_cast<std::size_t>(sqlite3_column_int64(findOwnGame_, 1)) : 0;
    sqlite3_reset(findOwnGame_);
    if (result != SQLITE_ROW && result != SQLITE_DONE)
        return StoreOutcome::Failed;
    if (result == SQLITE_ROW) {
        if (game.replay.size() >= ownSize)
            return StoreOutcome::Done;
        sqlite3_bind_int64(shortenReplay_, 1, own);
        sqlite3_bind_blob(shortenReplay_, 2, game.replay.data(), static_cast<int>(game.replay.size()), SQLITE_STATIC);
        sqlite3_bind_blob(
            shortenReplay_, 3, game.replayHash.data(), static_cast<int>(game.replayHash.size()), SQLITE_STATIC);
        return run(shortenReplay_) ? StoreOutcome::Done : StoreOutcome::Failed;
    }

    sqlite3_bind_int64(findVerifiedBest_, 1, write.number);
    result = sqlite3_step(findVerifiedBest_);
    bool first = result == SQLITE_DONE;
    std::int64_t best = result == SQLITE_ROW ? sqlite3_column_int64(findVerifiedBest_, 0) : 0;
    sqlite3_reset(findVerifiedBest_);
    if (result != SQLITE_ROW && result != SQLITE_DONE)
        return StoreOutcome::Failed;

    sqlite3_bind_int64(insertVerified_, 1, write.number);
    sqlite3_bind_int64(insertVerified_, 2, game.score);
    sqlite3_bind_int(insertVerified_, 3, game.gameType);
    sqlite3_bind_int(insertVerified_, 4, game.level);
    sqlite3_bind_int64(insertVerified_, 5, game.steps);
    sqlite3_bind_int64(insertVerified_, 6, game.time);
    sqlite3_bind_blob(insertVerified_, 7, game.replay.data(), static_cast<int>(game.replay.size()), SQLITE_STATIC);
    sqlite3_bind_blob(
        insertVerified_, 8, game.replayHash.data(), static_cast<int>(game.replayHash.size()), SQLITE_STATIC);
    sqlite3_bind_blob(
        insertVerified_, 9, game.traceHash.data(), static_cast<int>(game.traceHash.size()), SQLITE_STATIC);
    if (!run(insertVerified_))
        return StoreOutcome::Failed;
    std::int64_t id = sqlite3_last_insert_rowid(writer_);
    sqlite3_bind_int64(countVerified_, 1, write.number);
    sqlite3_bind_int64(countVerified_, 2, game.score);
    sqlite3_bind_int64(countVerified_, 3, game.time);
    sqlite3_bind_int64(countVerified_, 4, id);
    if (!run(countVerified_))
        return StoreOutcome::Failed;
    sqlite3_bind_int64(pruneVerified_, 1, write.number);
    sqlite3_bind_int(pruneVerified_, 2, keptLastVerifiedGames);
    if (!run(pruneVerified_))
        return StoreOutcome::Failed;
    verifiedChanges_.push_back({ write.number, first ? game.score : std::max(best, game.score), first });

    // On the board of all scores, as the game's update would have counted
    // it: an update that came already raised the best to this score.
    if (plainGames == 0 || game.score > plainBest) {
        sqlite3_bind_int64(raiseBest_, 1, write.number);
        sqlite3_bind_int64(raiseBest_, 2, game.score);
        sqlite3_bind_int64(raiseBest_, 3, game.time);
        sqlite3_bind_int64(insertScore_, 1, write.number);
        sqlite3_bind_int64(insertScore_, 2, game.score);
        sqlite3_bind_int64(insertScore_, 3, game.time);
        if (!run(raiseBest_) || !run(insertScore_))
            return StoreOutcome::Failed;
        changes.push_back({ write.number, game.score, plainGames == 0 });
        firstGames += plainGames == 0 ? 1 : 0;
    }
    return StoreOutcome::Done;
}

void SqliteStore::writerLoop()
{
    std::vector<Write> batch;
    std::vector<BoardChange> changes;
    while (queue_.take(0, batch)) {
        bool broken = false;
        {
            std::lock_guard guard(lock_);
            broken = brokenEpoch_ >= logEpoch_;
        }
        if (broken && !mendLog()) {
            WriteQueue::fail(batch);
            batch.clear();
            continue;
        }
        // One transaction for the whole batch. A write of an unknown player
        // changes nothing; a statement that fails takes the whole batch
        // back, and none of it is acknowledged.
        bool committed = false;
        changes.clear();
        verifiedChanges_.clear();
        std::int64_t firstGames = 0;
        if (run(begin_)) {
            bool failed = false;
            for (std::size_t next = 0; next < batch.size(); ++next) {
                if (!failed)
                    batch[next].outcome = apply(batch[next], changes, firstGames);
                failed = failed || batch[next].outcome == StoreOutcome::Failed;
                // What came while the batch was applied joins it, rather
                // than wait for the whole commit after this one. While the
                // last batch is still being flushed, a commit now would only
                // wait for the flush after it: the batch takes what comes
                // meanwhile and is committed once the flusher is free, so
                // that each flush covers one large commit.
                if (next + 1 == batch.size() && !failed && batch.size() < largestBatch) {
                    queue_.takeMore(0, batch, [this] {
                        std::lock_guard guard(lock_);
                        return unflushed_.empty() && !flushing_;
                    });
                }
            }
            if (!failed && firstGames > 0) {
                sqlite3_bind_int64(countFinished_, 1, firstGames);
                failed = !run(countFinished_);
            }
            committed = !failed && run(commit_);
            if (!committed) {
                fault(writer_, "a commit failed");
                run(rollback_);
            }
        } else {
            fault(writer_, "a write transaction could not begin");
        }
        if (committed) {
            cache_.committed(changes);
            if (!verifiedChanges_.empty())
                verifiedCache_.committed(verifiedChanges_);
            {
                std::lock_guard guard(lock_);
                unflushed_.push_back({ std::move(batch), logEpoch_ });
            }
            flushWake_.notify_one();
        } else {
            WriteQueue::fail(batch);
        }
        batch.clear();
        // Under a load that never pauses, the log is never copied whole at
        // the moment a transaction begins, and only then does it start over.
        // So past its bound the writer copies the rest itself, between two
        // batches, and waits for the readers still on old pages (reads are
        // short: the board is kept between requests); the log then starts
        // over at the next commit and is cut back to its bound.
        if (logFrames_ > largestLogFrames) {
            sqlite3_wal_checkpoint_v2(writer_, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
            logFrames_ = 0;
        }
    }
}

bool SqliteStore::mendLog()
{
    // A checkpoint flushes the log before it copies it and the database
    // after; once the whole log is copied, the next commit starts the log
    // over, and nothing acknowledged from then on rests on the frames the
    // failed flush may have lost. Until then every write is refused.
    int frames = 0;
    int copied = 0;
    int result = sqlite3_wal_checkpoint_v2(writer_, nullptr, SQLITE_CHECKPOINT_RESTART, &frames, &copied);
    if (result != SQLITE_OK || frames != copied)
        return false;
    logFrames_ = 0;
    std::lock_guard guard(lock_);
    logEpoch_ = brokenEpoch_ + 1;
    return true;
}

void SqliteStore::flusherLoop()
{
    std::vector<Committed> flushing;
    for (;;) {
        {
            std::unique_lock guard(lock_);
            flushWake_.wait(guard, [this] { return flusherStopping_ || !unflushed_.empty(); });
            if (unflushed_.empty())
                return; // stopping, and every batch answered
            flushing.swap(unflushed_);
            flushing_ = true;
        }
        // Every batch taken here was committed, its frames written to the
        // log, before this flush begins, so the flush covers them all; a
        // batch committed meanwhile waits for the next one. Should the log
        // start over in between (a checkpoint copied all of it, and the
        // writer's next commit wrote over its first frames, or cut it back
        // to its bound), the frames overwritten were already in the
        // database, which the checkpoint flushed before it let the log start
        // over: durable too.
        int failure = flushLog_(logFile_);
        int broken = 0;
        {
            std::lock_guard guard(lock_);
            if (failure != 0)
                brokenEpoch_ = std::max(brokenEpoch_, flushing.back().epoch);
            broken = brokenEpoch_;
            flushing_ = false;
        }
        queue_.wake(0); // a batch may wait for the flusher to be free
        if (failure != 0)
            health_.failed(std::string("the log could not be flushed to disk: ") + std::strerror(failure));
        else if (flushing.back().epoch > broken)
            health_.answered();
        for (Committed& committed : flushing) {
            for (Write& write : committed.writes) {
                if (committed.epoch <= broken)
                    write.outcome = StoreOutcome::Failed;
                write.finished(write);
            }
        }
        flushing.clear();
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

StoreOutcome SqliteStore::leaderboard(int limit, Leaderboard& board)
{
    return cache_.leaderboard(limit, board, [this](int rows, Leaderboard& fresh) {
        return readBoard(selectFinished_, selectTop_, "the leaderboard could not be read", rows, fresh);
    });
}

StoreOutcome SqliteStore::readBoard(
    sqlite3_stmt* count, sqlite3_stmt* top, const char* failure, int limit, Leaderboard& board)
{
    std::lock_guard guard(readLock_);
    // One read transaction, so that the count and the list agree.
    if (!run(beginRead_)) {
        fault(reader_, failure);
        return StoreOutcome::Failed;
    }
    int result = sqlite3_step(count);
    if (result == SQLITE_ROW)
        board.players = sqlite3_column_int64(count, 0);
    sqlite3_reset(count);
    if (result == SQLITE_ROW) {
        sqlite3_bind_int(top, 1, limit);
        while ((result = sqlite3_step(top)) == SQLITE_ROW) {
            board.top.push_back({ sqlite3_column_int64(top, 0), sqlite3_column_int64(top, 1),
                sqlite3_column_int64(top, 2), sqlite3_column_int64(top, 3) });
            if (sqlite3_column_count(top) > 5) {
                board.top.back().gameType = sqlite3_column_int(top, 4);
                board.top.back().level = sqlite3_column_int(top, 5);
            }
        }
        sqlite3_reset(top);
    }
    bool ok = result == SQLITE_DONE;
    if (!ok)
        fault(reader_, failure);
    run(endRead_);
    if (!ok)
        return StoreOutcome::Failed;
    health_.answered();
    return StoreOutcome::Done;
}

StoreOutcome SqliteStore::checkPlayer(std::int64_t number, const std::string& secret)
{
    std::string hash = hashSecret(secret);
    std::lock_guard guard(readLock_);
    sqlite3_bind_int64(selectSecret_, 1, number);
    int result = sqlite3_step(selectSecret_);
    bool known = result == SQLITE_ROW && holdsSecret(selectSecret_, 0, hash);
    sqlite3_reset(selectSecret_);
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        fault(reader_, "a player could not be read");
        return StoreOutcome::Failed;
    }
    return known ? StoreOutcome::Done : StoreOutcome::UnknownPlayer;
}

StoreOutcome SqliteStore::recordVerifiedGame(
    std::int64_t number, const std::string& secret, const VerifiedGameRecord& game, bool& takenByAnother)
{
    Write write;
    write.number = number;
    write.secretHash = hashSecret(secret);
    write.verified = &game;
    StoreOutcome outcome = queue_.submitAndWait(write, 0);
    takenByAnother = write.takenByAnother;
    return outcome;
}

StoreOutcome SqliteStore::verifiedLeaderboard(int limit, Leaderboard& board)
{
    return verifiedCache_.leaderboard(limit, board, [this](int rows, Leaderboard& fresh) {
        return readBoard(
            selectVerifiedCount_, selectVerifiedTop_, "the verified leaderboard could not be read", rows, fresh);
    });
}

StoreOutcome SqliteStore::verifiedReplay(std::int64_t number, std::string& replay)
{
    std::lock_guard guard(readLock_);
    sqlite3_bind_int64(selectVerifiedReplay_, 1, number);
    int result = sqlite3_step(selectVerifiedReplay_);
    if (result == SQLITE_ROW) {
        const void* bytes = sqlite3_column_blob(selectVerifiedReplay_, 0);
        auto size = static_cast<std::size_t>(sqlite3_column_bytes(selectVerifiedReplay_, 0));
        replay.assign(static_cast<const char*>(bytes), size);
    }
    sqlite3_reset(selectVerifiedReplay_);
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        fault(reader_, "a verified replay could not be read");
        return StoreOutcome::Failed;
    }
    return result == SQLITE_ROW ? StoreOutcome::Done : StoreOutcome::UnknownPlayer;
}

StoreOutcome SqliteStore::check()
{
    std::lock_guard guard(readLock_);
    int result = sqlite3_step(selectFinished_);
    sqlite3_reset(selectFinished_);
    if (result != SQLITE_ROW) {
        fault(reader_, "the database does not answer");
        return StoreOutcome::Failed;
    }
    // A store that reads but fails its writes is not healthy either: it is
    // healthy once its fault is over.
    health_.answered();
    return health_.isFaulty() ? StoreOutcome::Failed : StoreOutcome::Done;
}

bool SqliteStore::fill(std::int64_t players, int gamesEach, std::int64_t& first, std::string& error)
{
    // The writer thread is idle: a benchmark fills the store before serving.
    std::lock_guard guard(lock_);
    // fill_secret_hash(n): player n's secret's hash, the secret as fillSecret makes it.
    auto secretHash = [](sqlite3_context* context, int, sqlite3_value** values) {
        std::string hash = hashSecret(fillSecret(sqlite3_value_int64(values[0])));
        sqlite3_result_blob(context, hash.data(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
    };
    if (sqlite3_create_function(
            writer_, "fill_secret_hash", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, secretHash, nullptr, nullptr)
        != SQLITE_OK) {
        error = sqlite3_errmsg(writer_);
        return false;
    }
    if (!execute(writer_, "BEGIN IMMEDIATE", error))
        return false;
    sqlite3_stmt* last = nullptr;
    if (sqlite3_prepare_v2(writer_, "SELECT COALESCE(max(number), 0) + 1 FROM players", -1, &last, nullptr) != SQLITE_OK
        || sqlite3_step(last) != SQLITE_ROW) {
        error = sqlite3_errmsg(writer_);
        sqlite3_finalize(last);
        std::string ignored;
        execute(writer_, "ROLLBACK", ignored);
        return false;
    }
    first = sqlite3_column_int64(last, 0);
    sqlite3_finalize(last);
    // Numbers after the last.
    std::string sql = " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
        + std::to_string(players)
        + ")"
          " INSERT INTO players(number, secret_hash, created, best, best_time, games)"
          " SELECT "
        + std::to_string(first) + " + i - 1, fill_secret_hash(" + std::to_string(first) + " + i - 1), 1700000000 + i, "
        + (gamesEach > 0 ? "abs(random()) % 100000" : "-1") + ", 1700000000 + i, " + std::to_string(gamesEach)
        + " FROM n;" + " WITH RECURSIVE g(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM g WHERE k + 1 < "
        + std::to_string(gamesEach)
        + ")"
          " INSERT INTO scores(player, score, time)"
          " SELECT number, max(best - k, 0), best_time FROM players, g WHERE games > 0 ORDER BY number;"
          " UPDATE board_counts SET finished = (SELECT COUNT(*) FROM players WHERE games > 0) WHERE slot = 0;"
          " COMMIT;";
    if (!execute(writer_, sql.c_str(), error)) {
        std::string ignored;
        execute(writer_, "ROLLBACK", ignored);
        return false;
    }
    cache_.forget();
    return true;
}

} // namespace server
