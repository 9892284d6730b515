// The store for several servers: one PostgreSQL database that any number of
// snake-server processes share, each keeping nothing of its own but a copy
// of the board. Writes wait in a queue; each of a few writer connections
// takes everything waiting when it is free and commits it as one statement
// (group commit, and the database's own commits of the connections overlap),
// answering each caller only once that commit is durable. Player numbers
// come from the database's sequence, so they are unique across servers.
// A lost connection is made again by itself, at most a few times a second.
#pragma once

#include "server/BoardCache.h"
#include "server/ScoreStore.h"
#include "server/StoreHealth.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace server {

class PostgresSession;

class PostgresStore final : public ScoreStore {
public:
    // Connects, creates the schema or brings it up to date; an error names
    // the database without its password, and the cause.
    static std::unique_ptr<PostgresStore> open(const std::string& address, std::string& error);
    // Commits whatever is still waiting, then closes.
    ~PostgresStore() override;

    StoreOutcome addPlayer(const std::string& secret, std::int64_t time, std::int64_t& number) override;
    StoreOutcome recordScore(
        std::int64_t number, const std::string& secret, std::int64_t score, std::int64_t time) override;
    StoreOutcome leaderboard(int limit, Leaderboard& board) override;
    StoreOutcome check() override;

    // For benchmarks: adds `players` players with `gamesEach` games each (a
    // random score each), straight in SQL.
    [[nodiscard]] bool fill(std::int64_t players, int gamesEach, std::string& error);

private:
    struct Write {
        bool newPlayer = false;
        std::int64_t number = 0; // given out for a new player
        std::string secretHash;
        std::int64_t score = 0;
        std::int64_t time = 0;
        StoreOutcome outcome = StoreOutcome::Failed;
    };
    // The writes one writer takes at once; their callers wait on it.
    struct Batch {
        std::vector<Write*> writes;
        bool done = false;
        std::condition_variable committed;
    };

    PostgresStore(std::string address, int slot);
    StoreOutcome submit(Write& write);
    void writerLoop(PostgresSession& session);
    void commitBatch(PostgresSession& session, std::vector<Write*>& writes);
    void addPlayers(PostgresSession& session, std::vector<Write*>& writes);
    void recordScores(PostgresSession& session, std::vector<Write*>& writes);
    StoreOutcome readBoard(int limit, Leaderboard& board);

    std::string address_;
    int slot_; // this server's row of the board's counts
    StoreHealth health_;
    BoardCache cache_;
    std::vector<std::unique_ptr<PostgresSession>> writers_;
    std::unique_ptr<PostgresSession> reader_;
    std::mutex readLock_;

    std::mutex lock_;
    std::condition_variable wake_; // a writer: writes are waiting, or stop
    std::shared_ptr<Batch> open_; // where writes queue now
    bool stopping_ = false;
    std::vector<std::thread> writerThreads_;
};

} // namespace server
