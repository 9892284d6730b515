// The embedded store: one SQLite file in WAL mode. Every write goes through
// one writer thread that commits all the requests waiting at that moment in
// one transaction (group commit) and answers each caller only after the
// commit is on disk. Reads use a connection of their own.
#pragma once

#include "server/ScoreStore.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;
struct sqlite3_stmt;

namespace server {

class SqliteStore final : public ScoreStore {
public:
    // Opens (or creates) the database; an error names the file and the cause.
    static std::unique_ptr<SqliteStore> open(const std::string& path, std::string& error);
    // Commits whatever is still waiting, then closes.
    ~SqliteStore() override;

    StoreOutcome addPlayer(const std::string& id, std::int64_t time) override;
    StoreOutcome recordScore(const std::string& id, std::int64_t score, std::int64_t time) override;
    Leaderboard leaderboard(int limit) override;

    // Transactions committed so far (for the log and the benchmarks).
    std::uint64_t commitCount() const;

private:
    struct Write {
        bool newPlayer = false;
        std::string id;
        std::int64_t score = 0;
        std::int64_t time = 0;
        std::promise<StoreOutcome> outcome;
    };

    SqliteStore() = default;
    StoreOutcome submit(Write write);
    void writerLoop();
    StoreOutcome apply(Write& write);

    sqlite3* writer_ = nullptr;
    sqlite3* reader_ = nullptr;
    sqlite3_stmt* insertPlayer_ = nullptr;
    sqlite3_stmt* updatePlayer_ = nullptr;
    sqlite3_stmt* insertScore_ = nullptr;
    sqlite3_stmt* selectTop_ = nullptr;
    sqlite3_stmt* countPlayers_ = nullptr;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Write> waiting_;
    bool stopping_ = false;
    std::uint64_t commits_ = 0;
    std::mutex readLock_;
    std::thread writerThread_;
};

} // namespace server
