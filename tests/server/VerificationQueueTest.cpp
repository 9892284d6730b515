// The queue of replays to verify: a burst finds it full at its limit and is
// told so at once, and every replay it took gets its verdict.
#include "server/VerificationQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Holds the verdict handler until the test opens it, so that the workers
// stay busy while a burst arrives.
class Gate {
public:
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Counts the arrivals, then waits for open().
    void pass()
    {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    bool waitArrivals(int count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return arrived_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int arrived_ = 0;
};

struct Verdicts {
    std::mutex mutex;
    std::condition_variable arrived;
    std::multiset<std::string> players;

    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, 10s, [&] { return players.size() >= count; });
    }
};

} // namespace

TEST(VerificationQueue, ABurstBeyondTheLimitIsRefusedAtOnceAndEveryTakenReplayIsVerified)
{
    constexpr std::size_t capacity = 8;
    constexpr int workers = 2;
    Gate gate;
    Verdicts verdicts;
    server::VerificationQueue queue(capacity, workers, verify::VerifierSettings { "1.0.0" },
        [&](const server::VerificationQueue::Job& job, const verify::Verdict& verdict) {
            EXPECT_FALSE(verdict.verified());
            EXPECT_EQ(verdict.refusal, verify::Refusal::Unreadable);
            gate.pass();
            std::lock_guard lock(verdicts.mutex);
            verdicts.players.insert(job.playerId);
            verdicts.arrived.notify_all();
        });
    // Both workers busy, held at the gate.
    ASSERT_TRUE(queue.submit({ "first", "not a replay", {} }));
    ASSERT_TRUE(queue.submit({ "second", "not a replay", {} }));
    ASSERT_TRUE(gate.waitArrivals(workers));

    // Sixteen clients at once, fifty replays each.
    std::atomic<int> accepted = 0;
    std::atomic<int> refused = 0;
    std::vector<std::thread> clients;
    for (int client = 0; client < 16; ++client)
        clients.emplace_back([&, client] {
            for (int i = 0; i < 50; ++i) {
                if (queue.submit({ std::to_string(client) + "-" + std::to_string(i), "not a replay", {} }))
                    ++accepted;
                else
                    ++refused;
            }
        });
    for (std::thread& client : clients)
        client.join();

    EXPECT_EQ(accepted.load(), static_cast<int>(capacity));
    EXPECT_EQ(refused.load(), 16 * 50 - static_cast<int>(capacity));
    EXPECT_EQ(queue.waiting(), capacity);
    gate.open();
    ASSERT_TRUE(verdicts.waitFor(capacity + workers));
    std::lock_guard lock(verdicts.mutex);
    EXPECT_EQ(verdicts.players.count("first"), 1u);
    EXPECT_EQ(verdicts.players.count("second"), 1u);
    EXPECT_EQ(verdicts.players.size(), capacity + workers);
}

TEST(VerificationQueue, TakesReplaysAgainOnceItHasRoom)
{
    Verdicts verdicts;
    server::VerificationQueue queue(1, 1, verify::VerifierSettings { "1.0.0" },
        [&](const server::VerificationQueue::Job& job, const verify::Verdict&) {
            std::lock_guard lock(verdicts.mutex);
            verdicts.players.insert(job.playerId);
            verdicts.arrived.notify_all();
        });
    for (int i = 0; i < 20; ++i) {
        std::string player = "player-" + std::to_string(i);
        // One waits at most: the next is taken once the last has its verdict.
        ASSERT_TRUE(queue.submit({ player, "", {} })) << player;
        ASSERT_TRUE(verdicts.waitFor(static_cast<std::size_t>(i + 1))) << player;
    }
}
