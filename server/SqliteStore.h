// The embedded store: one SQLite file in WAL mode. Every write goes through
// one writer thread that commits all the requests waiting at that moment in
// one transaction (group commit) and hands the batch to a flusher thread,
// which answers each caller only once the log holding the commit is on
// disk, by calling it back: no thread waits for a commit but those two, so
// the batch grows with the load instead of with the threads there are to
// wait, and the writer applies the next batch while the last one's flush
// is under way. Reads use a connection of their own, and the board is
// kept between requests (BoardCache), so reads are short and few and never
// hold the log back from being copied into the database.
#pragma once

#include "engine/Result.h"
#include "server/BoardCache.h"
#include "server/PendingWrite.h"
#include "server/ScoreStore.h"
#include "server/StoreHealth.h"
#include "server/WriteQueue.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace server {

class SqliteStore final : public ScoreStore {
public:
    // How the log is flushed to disk: given the log's file, 0 once it is
    // flushed, else the errno. fdatasync unless a test holds or fails it.
    using FlushLog = std::function<int(int logFile)>;

    // Opens (or creates) the database and brings its schema up to date; an
    // error names the file and the cause.
    static engine::Result<std::unique_ptr<SqliteStore>> open(const std::string& path, FlushLog flush = {});
    // Commits and flushes whatever is still waiting, answers it, then closes.
    ~SqliteStore() override;

    void addPlayer(const std::string& secret, std::int64_t time, WriteDone done) override;
    void recordScore(
        std::int64_t number, const std::string& secret, std::int64_t score, std::int64_t time, WriteDone done) override;
    Stored<Leaderboard> leaderboard(int limit) override;
    StoreOutcome checkPlayer(std::int64_t number, const std::string& secret) override;
    Stored<bool> recordVerifiedGame(
        std::int64_t number, const std::string& secret, const VerifiedGameRecord& game) override;
    Stored<Leaderboard> verifiedLeaderboard(int limit) override;
    Stored<std::string> verifiedReplay(std::int64_t number) override;
    StoreOutcome check() override;

    // For benchmarks: adds `players` players with `gamesEach` games each (a
    // random score and time each) in one transaction, straight in SQL.
    // Player n's secret is fillSecret(n); answers the first one's number
    // (the others follow it).
    engine::Result<std::int64_t> fill(std::int64_t players, int gamesEach);

private:
    using Write = PendingWrite;
    // A batch committed to the log, not yet flushed.
    struct Committed {
        std::vector<Write> writes;
        int epoch = 0; // the log's epoch when it was committed
    };

    explicit SqliteStore(const std::string& path);
    void writerLoop();
    void checkpointLoop();
    void flusherLoop();
    // Copies the whole log into the database after a failed flush; true once
    // the log is whole again and writes may be acknowledged.
    bool mendLog();
    // The write's player: Done, with their best and count of games where
    // asked, when the secret is theirs; else UnknownPlayer, or Failed.
    StoreOutcome findPlayer(const Write& write, std::int64_t* best = nullptr, std::int64_t* games = nullptr);
    StoreOutcome apply(Write& write, std::vector<BoardChange>& changes, std::int64_t& firstGames);
    StoreOutcome applyVerified(Write& write, std::vector<BoardChange>& changes, std::int64_t& firstGames);
    // A board, either: its count of players and its best `limit`, in one
    // read transaction; `failure` is what a fault says.
    Stored<Leaderboard> readBoard(sqlite3_stmt* count, sqlite3_stmt* top, const char* failure, int limit);
    void fault(sqlite3* db, const char* doing);

    StoreHealth health_;
    BoardCache cache_;
    BoardCache verifiedCache_;
    std::vector<BoardChange> verifiedChanges_; // the writer's, in the batch under way
    sqlite3* writer_ = nullptr;
    sqlite3* reader_ = nullptr;
    sqlite3_stmt* insertPlayer_ = nullptr;
    sqlite3_stmt* findPlayer_ = nullptr;
    sqlite3_stmt* countGame_ = nullptr;
    sqlite3_stmt* raiseBest_ = nullptr;
    sqlite3_stmt* insertScore_ = nullptr;
    sqlite3_stmt* countFinished_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    sqlite3_stmt* beginRead_ = nullptr;
    sqlite3_stmt* endRead_ = nullptr;
    sqlite3_stmt* selectTop_ = nullptr;
    sqlite3_stmt* selectFinished_ = nullptr;
    // Verified games: the writer's...
    sqlite3_stmt* findReplay_ = nullptr; // another player's game of this trace or bytes
    sqlite3_stmt* findOwnGame_ = nullptr;
    sqlite3_stmt* shortenReplay_ = nullptr;
    sqlite3_stmt* pruneVerified_ = nullptr;
    sqlite3_stmt* findVerifiedBest_ = nullptr;
    sqlite3_stmt* insertVerified_ = nullptr;
    sqlite3_stmt* countVerified_ = nullptr;
    // ...and the reader's.
    sqlite3_stmt* selectVerifiedTop_ = nullptr;
    sqlite3_stmt* selectVerifiedCount_ = nullptr;
    sqlite3_stmt* selectVerifiedReplay_ = nullptr;
    sqlite3_stmt* selectSecret_ = nullptr;

    // One writer, so one lane; the writer waits in it for the flusher too.
    WriteQueue queue_ { 1 };
    // The flusher's queue, its epochs, and the checkpointer's stop.
    std::mutex lock_;
    bool stopping_ = false;
    int logFrames_ = 0; // the writer's: pages in the log after its last commit
    FlushLog flushLog_;
    int logFile_ = -1;
    std::condition_variable flushWake_; // the flusher: batches are committed, or stop
    std::vector<Committed> unflushed_;
    bool flushing_ = false; // the flusher's flush is under way
    bool flusherStopping_ = false;
    // A failed flush breaks the log's epoch: nothing committed in it is
    // acknowledged, and the writer commits nothing more until it has copied
    // the log into the database and begun the next epoch.
    int logEpoch_ = 0;
    int brokenEpoch_ = -1;
    std::thread flusherThread_;
    std::mutex readLock_;
    sqlite3* checkpointer_ = nullptr;
    std::condition_variable checkpointWake_;
    std::thread checkpointThread_;
    std::thread writerThread_;
};

} // namespace server
