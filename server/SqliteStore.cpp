/*
 * Keeps players, scores and verified games in one SQLite file through three connections: one for
 * writing, one for reading and one for checkpoints. Writes go into queue_ for the writer thread,
 * and a committed batch is answered from the flusher thread once the log is on disk. Reads run on
 * the calling thread with prepared statements shared under readLock_, and the two leaderboards
 * pass through a cache first. Results of either kind feed health_, which check() reports. Opening
 * upgrades the schema before it prepares statements and starts the threads last; the destructor
 * stops the threads in the order in which work flows between them.
 */
#include "server/SqliteStore.h"

#include "server/SqliteCalls.h"
#include "server/SqliteSchema.h"
#include "server/ThreadName.h"

#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace server {

using namespace sqlite;

namespace {

// Returns 0 or the errno itself, as flusherLoop takes a value other than 0 for a failure and words
// it with strerror. A function given to open in its place has to keep to the same rule.
int flushToDisk(int logFile)
{
    return fdatasync(logFile) == 0 ? 0 : errno;
}

// Makes the log's name in its folder survive a crash, as SQLite does the
// first time it flushes a log it created.
engine::Result<void> flushFolderOf(const std::string& path)
{
    // "server.db" gives ".", "/server.db" gives "/" and "/data/server.db" gives "/data". Without
    // the middle case, a file in the root would give an empty folder name, which cannot be opened.
    std::string::size_type slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int file = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool flushed = file >= 0 && fsync(file) == 0;
    // Worded before close, which may set errno anew.
    std::string why = flushed ? std::string() : std::strerror(errno);
    if (file >= 0)
        close(file);
    if (!flushed)
        return engine::makeError("its folder could not be flushed: " + why);
    return {};
}

} // namespace

// Opens nothing, since a constructor could not return an error: the steps that can fail are in
// open.
SqliteStore::SqliteStore(const std::string& path)
    : health_("\"" + path + "\"")
    , cache_(std::chrono::milliseconds(500))
    , verifiedCache_(std::chrono::milliseconds(500))
{
}

// A failure on the way returns at once and destroys the half-built store. The destructor therefore
// has to cope with threads that never started, statements that were never prepared and a log that
// was never opened.
engine::Result<std::unique_ptr<SqliteStore>> SqliteStore::open(const std::string& path, FlushLog flush)
{
    std::unique_ptr<SqliteStore> store(new SqliteStore(path));
    store->flushLog_ = flush ? std::move(flush) : flushToDisk;
    auto fail = [&](const std::string& why) {
        return engine::makeError("cannot open the database \"" + path + "\": " + why);
    };
    // The writer comes first: it creates the file and upgrades the schema, and statements on
    // either connection can only be prepared once their tables exist.
    if (engine::Result<void> opened = openConnection(path, &store->writer_); !opened)
        return fail(opened.error());
    // WAL with synchronous NORMAL: a commit writes the log and does not
    // flush it; the flusher thread does, and only then is a write
    // acknowledged, so an acknowledged write survives a crash. NORMAL still
    // flushes the log before a checkpoint copies it, and the database after,
    // so a checkpoint never puts unflushed pages in the database.
    // The log is copied back into the database by a thread of its own, so
    // that no commit waits for that copy.
    std::string settings
        = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;"
                      " PRAGMA wal_autocheckpoint=0; PRAGMA cache_size=-65536; PRAGMA journal_size_limit=")
        + largestLogBytes;
    // A negative cache_size counts KiB, so -65536 allows 64 MiB of pages. With wal_autocheckpoint
    // at 0 a commit does not start a checkpoint itself. Foreign keys are a setting of the
    // connection, not of the file, and matter on this one because it does the writing.
    if (engine::Result<void> set = execute(store->writer_, settings.c_str()); !set)
        return fail(set.error());
    if (engine::Result<void> upgraded = upgradeSqliteSchema(store->writer_); !upgraded)
        return fail(upgraded.error());
    // After a first failure the Preparer skips the later calls, so one test at the end covers the
    // whole list and reports the statement that went wrong first.
    Preparer writing(store->writer_);
    // The -1 keeps a new player out of players_on_board, which holds only rows with best >= 0,
    // until a first game raises it.
    writing.prepare("INSERT INTO players(secret_hash, created, best) VALUES(?1, ?2, -1)", &store->insertPlayer_);
    writing.prepare("SELECT secret_hash, best, games FROM players WHERE number = ?1", &store->findPlayer_);
    writing.prepare("UPDATE players SET games = games + 1 WHERE number = ?1", &store->countGame_);
    writing.prepare(
        "UPDATE players SET games = games + 1, best = ?2, best_time = ?3 WHERE number = ?1", &store->raiseBest_);
    writing.prepare("INSERT INTO scores(player, score, time) VALUES(?1, ?2, ?3)", &store->insertScore_);
    writing.prepare("UPDATE board_counts SET finished = finished + ?1 WHERE slot = 0", &store->countFinished_);
    writing.prepare("BEGIN IMMEDIATE", &store->begin_);
    writing.prepare("COMMIT", &store->commit_);
    writing.prepare("ROLLBACK", &store->rollback_);
    // ?1 the player, ?2 the trace's hash, ?3 the replay's.
    writing.prepare(
        "SELECT player FROM verified_games WHERE trace_hash = ?2 AND player <> ?1"
        " UNION ALL SELECT player FROM verified_games WHERE trace_hash IS NULL AND replay_hash = ?3 AND player <> "
        "?1"
        " LIMIT 1",
        &store->findReplay_);
    // A game without a trace reports 0 instead of its length, and no replay can be shorter than
    // that. The two halves are kept apart so that each can use its own index, by player and trace
    // or by the replay's hash.
    writing.prepare(
        "SELECT id, length(replay) FROM verified_games WHERE player = ?1 AND trace_hash = ?2"
        " UNION ALL SELECT id, 0 FROM verified_games WHERE trace_hash IS NULL AND replay_hash = ?3 AND player = ?1"
        " LIMIT 1",
        &store->findOwnGame_);
    writing.prepare("UPDATE verified_games SET replay = ?2, replay_hash = ?3 WHERE id = ?1", &store->shortenReplay_);
    // Keeps a player's newest ?2 games, the game verified_players refers to, and the best game of
    // each type and level, the lowest id winning a tie. With ?2 = 2 and games 1 to 5 of one type
    // and level scoring 50, 90, 90, 10 and 20, games 4 and 5 stay as the newest and 2 as the best;
    // 1 and 3 go. Deleting best_game would break the foreign key.
    writing.prepare("DELETE FROM verified_games WHERE player = ?1"
                    " AND id NOT IN (SELECT id FROM verified_games WHERE player = ?1 ORDER BY id DESC LIMIT ?2)"
                    " AND id NOT IN (SELECT best_game FROM verified_players WHERE number = ?1)"
                    " AND id NOT IN (SELECT (SELECT b.id FROM verified_games b WHERE b.player = ?1"
                    " AND b.game_type = g.game_type AND b.level = g.level ORDER BY b.score DESC, b.id LIMIT 1)"
                    " FROM verified_games g WHERE g.player = ?1 GROUP BY g.game_type, g.level)",
        &store->pruneVerified_);
    writing.prepare("SELECT best FROM verified_players WHERE number = ?1", &store->findVerifiedBest_);
    writing.prepare(
        "INSERT INTO verified_games(player, score, game_type, level, steps, time, replay, replay_hash, trace_hash)"
        " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
        &store->insertVerified_);
    // The best game is the first to reach the best score. Every
    // expression reads the row as it was before the update.
    writing.prepare("INSERT INTO verified_players(number, best, best_time, games, best_game) VALUES(?1, ?2, ?3, 1, ?4)"
                    " ON CONFLICT(number) DO UPDATE SET games = games + 1,"
                    " best_time = CASE WHEN excluded.best > best THEN excluded.best_time ELSE best_time END,"
                    " best_game = CASE WHEN excluded.best > best THEN excluded.best_game ELSE best_game END,"
                    " best = max(best, excluded.best)",
        &store->countVerified_);
    if (!writing.done())
        return fail(writing.done().error());
    // In WAL mode a reader on its own connection sees the last commit before it began and does not
    // hold up the writer.
    if (engine::Result<void> opened = openConnection(path, &store->reader_); !opened)
        return fail(opened.error());
    Preparer reading(store->reader_);
    // The condition and the order are those of the index players_on_board, so the top rows come
    // straight from it without a sort. readBoard takes the columns by position: number, best,
    // games, best_time.
    reading.prepare("SELECT number, best, games, best_time FROM players WHERE best >= 0"
                    " ORDER BY best DESC, best_time, number LIMIT ?1",
        &store->selectTop_);
    reading.prepare("SELECT finished FROM board_counts WHERE slot = 0", &store->selectFinished_);
    // The first four columns must match those of selectTop_, as readBoard reads both; the two
    // after them tell it that the row has a game type and level.
    reading.prepare("SELECT p.number, p.best, p.games, p.best_time, g.game_type, g.level FROM verified_players p"
                    " JOIN verified_games g ON g.id = p.best_game ORDER BY p.best DESC, p.best_time, p.number LIMIT ?1",
        &store->selectVerifiedTop_);
    // Verified players are few beside all players: counting them is a
    // scan of a small index, and only after a first verified game.
    reading.prepare("SELECT COUNT(*) FROM verified_players", &store->selectVerifiedCount_);
    reading.prepare(
        "SELECT g.replay FROM verified_players p JOIN verified_games g ON g.id = p.best_game WHERE p.number = ?1",
        &store->selectVerifiedReplay_);
    reading.prepare("SELECT secret_hash FROM players WHERE number = ?1", &store->selectSecret_);
    // A plain BEGIN takes no snapshot yet: the first SELECT after it does, and later ones see the
    // same state.
    reading.prepare("BEGIN", &store->beginRead_);
    reading.prepare("COMMIT", &store->endRead_);
    if (!reading.done())
        return fail(reading.done().error());
    // Its first statement opens the log, which a checkpoint needs.
    if (engine::Result<void> opened = openConnection(path, &store->checkpointer_); !opened)
        return fail(opened.error());
    if (engine::Result<void> logging = execute(store->checkpointer_, "PRAGMA journal_mode=WAL"); !logging)
        return fail(logging.error());
    // The log exists once the schema's transaction has opened it, and stays
    // (the same file, cut back at most) while our connections are open. A
    // descriptor of our own, so that the flusher never touches SQLite's file
    // while the writer uses it, and so that a failed write-back of the log
    // is told to this descriptor's next flush.
    store->logFile_ = ::open((path + "-wal").c_str(), O_RDWR | O_CLOEXEC);
    if (store->logFile_ < 0)
        return fail("its log could not be opened: " + std::string(std::strerror(errno)));
    // The database file lies in the same folder, so this keeps its name too. It comes before the
    // threads start, and so before a write can be acknowledged.
    if (engine::Result<void> flushed = flushFolderOf(path); !flushed)
        return fail(flushed.error());
    // SQLite calls this after a commit on writer_, on the committing thread, with the number of
    // frames now in the log; mendLog sets the same count back to 0. A connection has one such
    // hook, and sqlite3_wal_autocheckpoint would replace it.
    sqlite3_wal_hook(
        store->writer_,
        [](void* self, sqlite3*, const char*, int frames) {
            static_cast<SqliteStore*>(self)->logFrames_ = frames;
            return SQLITE_OK;
        },
        store.get());
    // The threads start after the last step that can return an error, when the statements, the
    // log's descriptor and the hook they rely on are in place. The raw pointer stays good when the
    // unique_ptr is moved to the caller, as the store itself does not move.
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

// The order matters. The writer is joined before flusherStopping_ is set: told earlier, the
// flusher could find nothing unflushed and return, leaving the writer's last batch unanswered. The
// statements are finalized before the connections close, since sqlite3_close refuses a connection
// that still has some.
SqliteStore::~SqliteStore()
{
    queue_.stop();
    {
        std::lock_guard guard(lock_);
        // Set under lock_, which checkpointLoop holds from its test of stopping_ until it waits,
        // so the wake-up cannot fall between the two.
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
    // Finalizing a null statement does nothing, which covers a store whose opening failed midway.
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

// Call it before anything else runs on db, as the next call there may replace the error it
// reports.
void SqliteStore::fault(sqlite3* db, const char* doing)
{
    health_.failed(
        std::string(doing) + ": " + sqlite3_errmsg(db) + " (" + sqlite3_errstr(sqlite3_extended_errcode(db)) + ")");
    cache_.forget();
    verifiedCache_.forget();
}

// Returns without waiting for the commit. The flusher answers the writes of a batch one after
// another on its own thread, so a slow done delays the answers behind it.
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

// The cache decides whether to read and how many rows to ask for, hence the lambda's own rows
// instead of limit.
Stored<Leaderboard> SqliteStore::leaderboard(int limit)
{
    return cache_.leaderboard(limit,
        [this](int rows) { return readBoard(selectFinished_, selectTop_, "the leaderboard could not be read", rows); });
}

// Serves both boards: count yields one number, top the rows. The lock is needed because callers on
// several threads share these statements, and the connection is opened with NOMUTEX, which leaves
// it to us to keep threads apart.
Stored<Leaderboard> SqliteStore::readBoard(sqlite3_stmt* count, sqlite3_stmt* top, const char* failure, int limit)
{
    std::lock_guard guard(readLock_);
    // One read transaction, so that the count and the list agree.
    if (!run(beginRead_)) {
        fault(reader_, failure);
        return {};
    }
    Leaderboard board;
    int result = sqlite3_step(count);
    if (result == SQLITE_ROW)
        board.players = sqlite3_column_int64(count, 0);
    sqlite3_reset(count);
    // One result serves both statements: a failed count skips the list and reaches the test below
    // unchanged, while after the list only SQLITE_DONE means that it was read to its end.
    if (result == SQLITE_ROW) {
        sqlite3_bind_int(top, 1, limit);
        while ((result = sqlite3_step(top)) == SQLITE_ROW) {
            board.top.push_back({ sqlite3_column_int64(top, 0), sqlite3_column_int64(top, 1),
                sqlite3_column_int64(top, 2), sqlite3_column_int64(top, 3) });
            // The plain board has four columns and the verified one six, so columns 4 and 5 are
            // read only where they exist.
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
    // Runs after a failed read too: left open, the transaction would make the next BEGIN fail and
    // keep the log from starting over. It comes after fault, whose message it could replace.
    run(endRead_);
    if (!ok)
        return {};
    health_.answered();
    return { StoreOutcome::Done, std::move(board) };
}

// An unknown number and a wrong secret get the same answer. The secret is hashed before the lock
// is taken, so other readers do not wait for that.
StoreOutcome SqliteStore::checkPlayer(std::int64_t number, const std::string& secret)
{
    std::string hash = hashSecret(secret);
    std::lock_guard guard(readLock_);
    sqlite3_bind_int64(selectSecret_, 1, number);
    int result = sqlite3_step(selectSecret_);
    // Compared before the reset, after which the row's blob is no longer valid.
    bool known = result == SQLITE_ROW && holdsSecret(selectSecret_, 0, hash);
    sqlite3_reset(selectSecret_);
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        fault(reader_, "a player could not be read");
        return StoreOutcome::Failed;
    }
    return known ? StoreOutcome::Done : StoreOutcome::UnknownPlayer;
}

// Waits for the outcome, which is what lets the write live on this stack and point to the caller's
// game instead of copying it.
Stored<bool> SqliteStore::recordVerifiedGame(
    std::int64_t number, const std::string& secret, const VerifiedGameRecord& game)
{
    Write write;
    write.number = number;
    write.secretHash = hashSecret(secret);
    write.verified = &game;
    StoreOutcome outcome = queue_.submitAndWait(write, 0);
    return { outcome, write.takenByAnother };
}

Stored<Leaderboard> SqliteStore::verifiedLeaderboard(int limit)
{
    return verifiedCache_.leaderboard(limit, [this](int rows) {
        return readBoard(selectVerifiedCount_, selectVerifiedTop_, "the verified leaderboard could not be read", rows);
    });
}

// A player who exists but has no verified game is answered with UnknownPlayer as well, since the
// query starts from verified_players.
Stored<std::string> SqliteStore::verifiedReplay(std::int64_t number)
{
    std::string replay;
    std::lock_guard guard(readLock_);
    sqlite3_bind_int64(selectVerifiedReplay_, 1, number);
    int result = sqlite3_step(selectVerifiedReplay_);
    if (result == SQLITE_ROW) {
        const void* bytes = sqlite3_column_blob(selectVerifiedReplay_, 0);
        auto size = static_cast<std::size_t>(sqlite3_column_bytes(selectVerifiedReplay_, 0));
        // Copied here because the bytes belong to SQLite and last only until the reset.
        replay.assign(static_cast<const char*>(bytes), size);
    }
    sqlite3_reset(selectVerifiedReplay_);
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        fault(reader_, "a verified replay could not be read");
        return {};
    }
    if (result != SQLITE_ROW)
        return { StoreOutcome::UnknownPlayer, {} };
    return { StoreOutcome::Done, std::move(replay) };
}

StoreOutcome SqliteStore::check()
{
    std::lock_guard guard(readLock_);
    int result = sqlite3_step(selectFinished_);
    sqlite3_reset(selectFinished_);
    // The schema upgrade puts the row of slot 0 there, so finding no row counts as a failure, just
    // like an error.
    if (result != SQLITE_ROW) {
        fault(reader_, "the database does not answer");
        return StoreOutcome::Failed;
    }
    // A store that reads but fails its writes is not healthy either: it is
    // healthy once its fault is over.
    health_.answered();
    return health_.isFaulty() ? StoreOutcome::Failed : StoreOutcome::Done;
}

// Adds players with consecutive numbers and returns the first: if the highest is 10, three players
// become 11, 12 and 13 and the result is 11. players must be at least 1, as the recursive query
// yields its first row before it tests the limit.
engine::Result<std::int64_t> SqliteStore::fill(std::int64_t players, int gamesEach)
{
    // The writer thread is idle: a benchmark fills the store before serving.
    std::lock_guard guard(lock_);
    // fill_secret_hash(n): player n's secret's hash, the secret as fillSecret makes it.
    auto secretHash = [](sqlite3_context* context, int, sqlite3_value** values) {
        std::string hash = hashSecret(fillSecret(sqlite3_value_int64(values[0])));
        // SQLITE_TRANSIENT makes SQLite copy the bytes, as hash is gone when the lambda returns.
        sqlite3_result_blob(context, hash.data(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
    };
    if (sqlite3_create_function(
            writer_, "fill_secret_hash", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, secretHash, nullptr, nullptr)
        != SQLITE_OK) {
        return engine::makeError(sqlite3_errmsg(writer_));
    }
    // Takes the write lock before the highest number is read, so that another server on the same
    // file cannot add a player in between.
    if (engine::Result<void> begun = execute(writer_, "BEGIN IMMEDIATE"); !begun)
        return engine::makeError(begun.error());
    sqlite3_stmt* last = nullptr;
    if (sqlite3_prepare_v2(writer_, "SELECT COALESCE(max(number), 0) + 1 FROM players", -1, &last, nullptr) != SQLITE_OK
        || sqlite3_step(last) != SQLITE_ROW) {
        // Copied first, since the finalize and the rollback may replace SQLite's message.
        std::string why = sqlite3_errmsg(writer_);
        sqlite3_finalize(last);
        (void)execute(writer_, "ROLLBACK");
        return engine::makeError(why);
    }
    std::int64_t first = sqlite3_column_int64(last, 0);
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
    // Execution stops at the first statement that fails, so the COMMIT at the end is not reached
    // and the rollback undoes the whole fill. A player's scores fall from the best and stop at 0:
    // best 1 with three games gives 1, 0 and 0. With gamesEach 0 the new players have best -1 and
    // no scores.
    if (engine::Result<void> filled = execute(writer_, sql.c_str()); !filled) {
        (void)execute(writer_, "ROLLBACK");
        return engine::makeError(filled.error());
    }
    // Only the plain board changes, as no verified games are added.
    cache_.forget();
    return first;
}

} // namespace server
