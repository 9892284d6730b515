// The database's write slots: however many servers share a database, no
// more score commits run on it at once than its slots, every write is still
// answered and kept, and each server uses its share of the slots.
#include "server/WriteSlots.h"

#include "StoreCalls.h"
#include "server/PostgresStore.h"
#include "server/ServerOptions.h"
#include "support/TestPostgres.h"
#include "support/WaitFor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using server::StoreOutcome;
using server::WriteSlots;

// Slots granted (or waited for) right now, in all.
constexpr const char* grantedSlots
    = "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND classid = 7777011 AND objsubid = 2 AND granted";
constexpr const char* waitingForSlots = "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND classid = "
                                        "7777011 AND objsubid = 2 AND NOT granted";

// A connection of the test's own, kept open (a session's advisory locks
// live as long as it does).
class Connection {
public:
    explicit Connection(const std::string& address)
        : connection_(PQconnectdb(address.c_str()))
    {
    }
    ~Connection() { PQfinish(connection_); }
    bool ok() const { return PQstatus(connection_) == CONNECTION_OK; }
    // One number from a query, or -1.
    long long number(const char* sql)
    {
        PGresult* result = PQexec(connection_, sql);
        long long value = -1;
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1 && !PQgetisnull(result, 0, 0))
            value = std::stoll(PQgetvalue(result, 0, 0));
        PQclear(result);
        return value;
    }

private:
    PGconn* connection_;
};

// Counts the answers of queued writes, and how many were Done.
class Answers {
public:
    server::WriteDone next()
    {
        std::lock_guard guard(lock_);
        ++queued_;
        return [this](StoreOutcome outcome, std::int64_t) {
            std::lock_guard answering(lock_);
            ++answered_;
            done_ += outcome == StoreOutcome::Done;
            changed_.notify_all();
        };
    }
    bool waitForAll()
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(30), [this] { return answered_ >= queued_; });
    }
    bool allAnswered()
    {
        std::lock_guard guard(lock_);
        return answered_ >= queued_;
    }
    std::size_t answered()
    {
        std::lock_guard guard(lock_);
        return answered_;
    }
    std::size_t done()
    {
        std::lock_guard guard(lock_);
        return done_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::size_t queued_ = 0, answered_ = 0, done_ = 0;
};

TEST(WriteSlots, EachServerUsesItsShareOfTheSlotsAtLeastOneWriterAndAtMostItsOwn)
{
    struct Case {
        int slots, writers, servers, before, share;
    };
    for (const Case& c : {
             Case { 4, 4, 1, 0, 4 }, // alone: as many as it has
             Case { 4, 4, 2, 0, 2 }, Case { 4, 4, 2, 1, 2 }, //
             Case { 4, 4, 3, 0, 2 }, Case { 4, 4, 3, 1, 1 }, Case { 4, 4, 3, 2, 1 }, // the remainder to the first
             Case { 4, 4, 4, 3, 1 }, //
             Case { 1, 4, 2, 1, 1 }, Case { 4, 4, 8, 7, 1 }, // more servers than slots: one each
             Case { 16, 4, 1, 0, 4 }, Case { 2, 16, 1, 0, 2 }, // never more than its own, nor than the slots
             Case { 4, 4, 0, 0, 4 }, // a count that has not seen itself yet
         }) {
        EXPECT_EQ(WriteSlots::share(c.slots, c.writers, c.servers, c.before), c.share)
            << c.slots << " slots, " << c.writers << " writers, " << c.servers << " servers, " << c.before << " before";
    }
}

TEST(WriteSlots, TheSettingIsParsedAndOutOfRangeValuesAreRefused)
{
    auto defaults = server::parseServerOptions({});
    ASSERT_TRUE(defaults) << defaults.error();
    EXPECT_EQ(defaults->databaseWriteSlots, 4);
    EXPECT_EQ(defaults->databaseWriters, 4);
    for (const char* good : { "1", "64" }) {
        auto options = server::parseServerOptions({ "--db-write-slots", good });
        ASSERT_TRUE(options) << options.error();
        EXPECT_EQ(options->databaseWriteSlots, std::stoi(good));
    }
    for (const char* bad : { "0", "65", "-1", "4x", "" }) {
        auto refused = server::parseServerOptions({ "--db-write-slots", bad });
        EXPECT_FALSE(refused) << bad;
        EXPECT_EQ(
            refused.error(), std::string("--db-write-slots needs a whole number from 1 to 64, not \"") + bad + "\"");
    }
    auto refused = server::parseServerOptions({ "--db-write-slots" });
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error(), "--db-write-slots needs a value");
}

TEST(WriteSlots, ServersOnOneDatabaseShareTheSlotsAndTakeBackTheShareOfOneThatLeaves)
{
    TestPostgres postgres;
    if (!postgres.installed())
        GTEST_SKIP() << TestPostgres::missing;
    ASSERT_TRUE(postgres.ready()) << postgres.error();
    std::vector<std::unique_ptr<WriteSlots>> servers;
    for (int i = 0; i < 3; ++i) {
        servers.push_back(std::make_unique<WriteSlots>(postgres.address(), 4, 4));
        engine::Result<void> started = servers.back()->start();
        ASSERT_TRUE(started) << started.error();
    }
    auto shares = [&] {
        std::vector<int> each;
        for (auto& slots : servers)
            each.push_back(slots->writers());
        std::sort(each.begin(), each.end());
        return each;
    };
    EXPECT_TRUE(waitFor([&] { return shares() == std::vector<int> { 1, 1, 2 }; }));
    // One goes (its connection, and with it its lock): the others share its slot.
    servers.pop_back();
    EXPECT_TRUE(waitFor([&] { return shares() == std::vector<int> { 2, 2 }; }));
    servers.pop_back();
    EXPECT_TRUE(waitFor([&] { return shares() == std::vector<int> { 4 }; }));
}

class TwoServersOneSlot : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!postgres.installed())
            GTEST_SKIP() << TestPostgres::missing;
        ASSERT_TRUE(postgres.ready()) << postgres.error();
        for (auto& store : stores) {
            // Four writers each, of which each server uses one.
            auto opened = server::PostgresStore::open(postgres.address(), 4, 1);
            ASSERT_TRUE(opened) << opened.error();
            store = std::move(*opened);
        }
        for (int i = 0; i < playerCount; ++i) {
            std::int64_t number = 0;
            ASSERT_EQ(
                store_calls::addPlayer(*stores[i % 2], "secret-" + std::to_string(i), 1, number), StoreOutcome::Done);
            players.push_back(number);
        }
    }
    // `each` games a player, queued on both servers without waiting.
    void queue(int each)
    {
        for (int game = 0; game < each; ++game)
            for (int i = 0; i < playerCount; ++i) {
                server::WriteDone done = answers.next();
                stores[(i + game) % 2]->recordScore(
                    players[static_cast<std::size_t>(i)], "secret-" + std::to_string(i), 10 + game, 2, std::move(done));
            }
    }

    static constexpr int playerCount = 40;
    TestPostgres postgres;
    std::unique_ptr<server::PostgresStore> stores[2];
    std::vector<std::int64_t> players;
    Answers answers;
};

TEST_F(TwoServersOneSlot, AWriterWithoutASlotWaitsForItAndCommitsOnceItIsFree)
{
    Connection holder(postgres.address());
    ASSERT_TRUE(holder.ok());
    // The only slot, taken from outside: both servers' writers wait in the
    // database, and nothing is committed meanwhile.
    ASSERT_EQ(holder.number("SELECT count(*) FROM (SELECT pg_advisory_lock(7777011, 0)) AS taken"), 1);
    queue(5);
    Connection watcher(postgres.address());
    ASSERT_TRUE(waitFor([&] { return watcher.number(waitingForSlots) == 2; }));
    EXPECT_EQ(answers.answered(), 0u);
    EXPECT_EQ(postgres.count("SELECT count(*) FROM scores"), 0);

    ASSERT_EQ(holder.number("SELECT count(*) FROM pg_advisory_unlock(7777011, 0) WHERE pg_advisory_unlock"), 1);
    ASSERT_TRUE(answers.waitForAll());
    EXPECT_EQ(answers.done(), 5u * playerCount);
    EXPECT_EQ(postgres.count("SELECT count(*) FROM scores"), 5 * playerCount);
    EXPECT_EQ(postgres.count("SELECT count(*) FROM players WHERE games = 5 AND best = 14"), playerCount);
}

TEST_F(TwoServersOneSlot, NeverCommitAtOnceAndKeepEveryAcknowledgedGame)
{
    // A watcher samples the slots granted while both servers commit as
    // fast as they can.
    std::atomic<bool> stop { false };
    std::atomic<long long> most { 0 }, samples { 0 }, busy { 0 };
    std::thread watching([&] {
        Connection watcher(postgres.address());
        while (watcher.ok() && !stop) {
            long long granted = watcher.number(grantedSlots);
            most = std::max(most.load(), granted);
            ++samples;
            busy += granted > 0;
        }
    });
    ASSERT_TRUE(waitFor([&] { return samples > 0; }));
    for (int round = 0; round < 20 && busy < 20; ++round) {
        queue(10);
        ASSERT_TRUE(answers.waitForAll());
    }
    stop = true;
    watching.join();
    EXPECT_GE(busy.load(), 1) << "the watcher never saw a commit under way";
    EXPECT_EQ(most.load(), 1);
    std::size_t games = answers.done();
    EXPECT_EQ(games, answers.answered());
    EXPECT_EQ(postgres.count("SELECT count(*) FROM scores"), static_cast<long long>(games));
}

} // namespace
