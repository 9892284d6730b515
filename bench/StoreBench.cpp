// The SQLite store on its own, without HTTP: CLIENTS callers each send a
// game, wait for its durable answer and send the next, as the server's
// connections do under wrk's `update` (one request in flight a connection).
// The figure is durable updates a second; the answers come back to a few
// submitting threads, as they would to the server's loops, so that the
// secret's hash is not the writer's or the flusher's work. The same with the
// log's flush left out shows what the wait for the disk costs: each caller
// waits for a flush begun after its commit, so at 64 callers the rate is
// about 64 over (apply + commit + flush) of one batch.
#include "server/SqliteStore.h"
#include "server/StoreCalls.h"
#include "support/TemporaryDirectory.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int players = 256;
constexpr int submitters = 4;
const std::string secret = "a bench player's secret";

class Submitters {
public:
    Submitters(server::SqliteStore& store, const std::vector<std::int64_t>& numbers)
        : store_(store)
        , numbers_(numbers)
    {
        for (int i = 0; i < submitters; ++i)
            threads_.emplace_back([this] { work(); });
    }
    ~Submitters()
    {
        {
            std::lock_guard guard(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }

    // Runs `clients` closed loops until `games` games are answered in all.
    void run(int clients, std::int64_t games)
    {
        {
            std::lock_guard guard(lock_);
            left_ = games;
            answered_ = 0;
            failed_ = 0;
            ready_.clear(); // the last round's clients, each answered
            for (int client = 0; client < clients; ++client)
                ready_.push_back(client);
        }
        wake_.notify_all();
        std::unique_lock guard(lock_);
        allDone_.wait(guard, [&] { return answered_ == games; });
    }
    std::int64_t failed() const { return failed_; }

private:
    void work()
    {
        std::uint64_t count = 0;
        for (;;) {
            int client = 0;
            {
                std::unique_lock guard(lock_);
                wake_.wait(guard, [this] { return stopping_ || (!ready_.empty() && left_ > 0); });
                if (stopping_)
                    return;
                client = ready_.front();
                ready_.pop_front();
                --left_;
            }
            ++count;
            std::int64_t number = numbers_[(count * 7919 + static_cast<std::uint64_t>(client)) % numbers_.size()];
            server::WriteDone done = [this, client](server::StoreOutcome outcome, std::int64_t) {
                std::lock_guard guard(lock_);
                failed_ += outcome == server::StoreOutcome::Done ? 0 : 1;
                ++answered_;
                ready_.push_back(client);
                wake_.notify_one();
                allDone_.notify_one();
            };
            store_.recordScore(number, secret, static_cast<std::int64_t>(count % 100000),
                1700000000 + static_cast<std::int64_t>(count), std::move(done));
        }
    }

    server::SqliteStore& store_;
    const std::vector<std::int64_t>& numbers_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable allDone_;
    std::deque<int> ready_;
    std::int64_t left_ = 0;
    std::int64_t answered_ = 0;
    std::int64_t failed_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace

namespace {

void updateOnSqlite(benchmark::State& state, server::SqliteStore::FlushLog flush)
{
    TemporaryDirectory folder("snake-store-bench");
    if (folder.path().empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    {
        auto opened = server::SqliteStore::open((folder.path() / "bench.db").string(), std::move(flush));
        if (!opened) {
            state.SkipWithError(opened.error().c_str());
            return;
        }
        auto store = std::move(*opened);
        std::vector<std::int64_t> numbers;
        for (int i = 0; i < players; ++i) {
            std::int64_t number = 0;
            if (store_calls::addPlayer(*store, secret, 1700000000, number) != server::StoreOutcome::Done) {
                state.SkipWithError("a player could not be added");
                return;
            }
            numbers.push_back(number);
        }
        Submitters submit(*store, numbers);
        const auto clients = static_cast<int>(state.range(0));
        constexpr std::int64_t gamesARound = 50000;
        for (auto _ : state)
            submit.run(clients, gamesARound);
        if (submit.failed() > 0)
            state.SkipWithError("some games were refused");
        state.SetItemsProcessed(state.iterations() * gamesARound);
    }
}

} // namespace

static void BM_SqliteDurableUpdates(benchmark::State& state)
{
    updateOnSqlite(state, {});
}
BENCHMARK(BM_SqliteDurableUpdates)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_SqliteUpdatesWithoutFlush(benchmark::State& state)
{
    updateOnSqlite(state, [](int) { return 0; });
}
BENCHMARK(BM_SqliteUpdatesWithoutFlush)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
