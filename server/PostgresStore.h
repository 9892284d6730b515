// The store for several servers: one PostgreSQL database that any number of
// snake-server processes share, each keeping nothing of its own but a copy
// of the board. Writes wait in the queue of a writer connection (a player's
// games always in the same one, so that two writers never wait for each
// other's lock on a player); each writer takes everything in its queue when
// it is free and commits it as one statement (group commit), answering each
// write from the writer's thread only once that commit is durable (or has
// failed), so that no thread of the server waits for it. Player numbers
// come from the database's sequence, so they are unique across servers.
// A lost connection is made again by itself, at most a few times a second.
#pragma once

#include "engine/Result.h"
#include "server/BoardCache.h"
#include "server/PendingWrite.h"
#include "server/PostgresSession.h"
#include "server/ScoreStore.h"
#include "server/StoreHealth.h"
#include "server/WriteQueue.h"
#include "server/WriteSlots.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace server {

class PostgresStore final : public ScoreStore {
public:
    // The most score writers a server may have.
    static constexpr int mostWriters = 16;

    // Connects, creates the schema or brings it up to date, and starts
    // `writers` score writers (1 to mostWriters), of which it uses its
    // share of the database's `writeSlots` (WriteSlots); an error names
    // the database without its password, and the cause.
    static engine::Result<std::unique_ptr<PostgresStore>> open(
        const std::string& address, int writers, int writeSlots = WriteSlots::defaultSlots);
    // Commits whatever is still waiting, then closes.
    ~PostgresStore() override;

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
    // random score each), straight in SQL.
    // Player n's secret is fillSecret(n); answers the first one's number
    // (the others follow it).
    engine::Result<std::int64_t> fill(std::int64_t players, int gamesEach);

private:
    using Write = PendingWrite;

    PostgresStore(std::string address, int writers, int slot);
    int laneOf(std::int64_t number) const;
    void writerLoop(PostgresSession& session, int lane);
    void commitBatch(PostgresSession& session, std::vector<Write>& writes, int lane);
    void addPlayers(PostgresSession& session, std::vector<Write*>& writes, int lane);
    // The last two parameters of each writer's statement: the count of
    // write slots and the one this lane waits for.
    std::vector<std::string> writeSlotParameters(int lane) const;
    void recordScores(PostgresSession& session, std::vector<Write*>& writes, int lane);
    // A board, either: the prepared `statement` answers its best `limit`
    // and, in a row of its own, its count of players; `failure` is what a
    // fault says.
    Stored<Leaderboard> readBoard(const char* statement, const char* failure, int limit);

    std::string address_;
    int slot_; // the first of this server's rows of the board's counts, one a writer
    // How many of the writers take games now, and the write slot each
    // waits for when every one is taken (from waitSlot_ on, one a writer).
    std::unique_ptr<WriteSlots> writeSlots_;
    int waitSlot_ = 0;
    StoreHealth health_;
    BoardCache cache_;
    BoardCache verifiedCache_;
    // Before the sessions, which point to it, so that it outlives them.
    PostgresSession::SharedState sessions_;
    std::vector<std::unique_ptr<PostgresSession>> writers_;
    std::unique_ptr<PostgresSession> reader_;
    // Verified games' writers, a player's always the same one; each is
    // used by one caller at a time, under its lock.
    static constexpr int verifiedWriterCount = 4;
    std::unique_ptr<PostgresSession> verifiedWriters_[verifiedWriterCount];
    std::mutex verifiedLocks_[verifiedWriterCount];
    std::mutex readLock_;

    // The score writers (--db-writers), a lane each: while one commits, its
    // next batch gathers, so a busier writer makes bigger batches rather
    // than more of them, and the commits of several overlap. With few
    // writers under a crowd a batch holds hundreds of games, whose players'
    // rows stay locked until its commit.
    WriteQueue queue_;
    std::vector<std::thread> writerThreads_;
};

} // namespace server
