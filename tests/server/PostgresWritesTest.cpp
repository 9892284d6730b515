// Writes whose callers do not wait on the shared database: each is answered
// once, from the store's writer, only after its commit or its failure, and
// none is left unanswered when the store closes.
#include "StoreCalls.h"
#include "server/PostgresStore.h"
#include "support/TestPostgres.h"
#include "support/WaitFor.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using server::StoreOutcome;

// What each queued write was told, and how many times.
class Answers {
public:
    // The callback of the next write.
    server::WriteDone next()
    {
        std::lock_guard guard(lock_);
        told_.emplace_back();
        return [this, index = told_.size() - 1](StoreOutcome outcome, std::int64_t number) {
            std::lock_guard answering(lock_);
            told_[index].push_back({ outcome, number });
            ++answers_;
            changed_.notify_all();
        };
    }
    // Whether every write so far has been answered within 20 s.
    bool waitForAll()
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(20), [this] { return answers_ >= told_.size(); });
    }
    // Writes from `first` on each answered once with `outcome`; the
    // numbers they were told, in order (0 for a write not answered once).
    std::vector<std::int64_t> expectEachOnce(std::size_t first, StoreOutcome outcome)
    {
        std::lock_guard guard(lock_);
        std::vector<std::int64_t> numbers;
        for (std::size_t i = first; i < told_.size(); ++i) {
            EXPECT_EQ(told_[i].size(), 1u) << "write " << i;
            if (told_[i].size() == 1) {
                EXPECT_EQ(told_[i][0].outcome, outcome) << "write " << i;
            }
            numbers.push_back(told_[i].size() == 1 ? told_[i][0].number : 0);
        }
        return numbers;
    }
    // Whether any write has been told more than once.
    bool anyToldTwice()
    {
        std::lock_guard guard(lock_);
        return std::any_of(told_.begin(), told_.end(), [](const auto& told) { return told.size() > 1; });
    }
    std::size_t size()
    {
        std::lock_guard guard(lock_);
        return told_.size();
    }

private:
    struct Told {
        StoreOutcome outcome;
        std::int64_t number;
    };
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::vector<Told>> told_;
    std::size_t answers_ = 0;
};

TEST(PostgresWrites, EachQueuedWriteIsAnsweredOnceAfterItsCommitOrItsFailure)
{
    TestPostgres postgres;
    if (!postgres.installed())
        GTEST_SKIP() << TestPostgres::missing;
    ASSERT_TRUE(postgres.ready()) << postgres.error();
    auto storeOpened = server::PostgresStore::open(postgres.address(), 4);
    ASSERT_TRUE(storeOpened) << storeOpened.error();
    auto store = std::move(*storeOpened);
    std::int64_t player = 0;
    ASSERT_EQ(store_calls::addPlayer(*store, "secret", 1, player), StoreOutcome::Done);
    Answers answers;
    // New players and games mixed, so that a batch holds both statements.
    auto queue = [&](int writes, std::int64_t score) {
        for (int i = 0; i < writes; ++i) {
            server::WriteDone done = answers.next();
            if (i % 4 == 0)
                store->addPlayer("new-" + std::to_string(i), 2, std::move(done));
            else
                store->recordScore(player, "secret", score + i, 3, std::move(done));
        }
    };

    // The connection is cut under the writer: every write of the batches
    // that meet it fails, and is told so once.
    ASSERT_TRUE(postgres.stop());
    queue(40, 100);
    ASSERT_TRUE(answers.waitForAll());
    for (std::int64_t number : answers.expectEachOnce(0, StoreOutcome::Failed))
        EXPECT_EQ(number, 0);

    ASSERT_TRUE(postgres.start()) << postgres.error();
    // The writer connects again on its next use, a few times a second.
    ASSERT_TRUE(
        waitFor([&] { return store_calls::recordScore(*store, player, "secret", 1, 3) == StoreOutcome::Done; }));
    std::size_t committedFrom = answers.size();
    queue(40, 1000);
    ASSERT_TRUE(answers.waitForAll());
    std::vector<std::int64_t> told = answers.expectEachOnce(committedFrom, StoreOutcome::Done);
    std::set<std::int64_t> added;
    for (std::size_t i = 0; i < told.size(); i += 4)
        added.insert(told[i]);
    EXPECT_EQ(added.size(), 10u) << "each new player a number of its own";
    EXPECT_FALSE(added.count(0) || added.count(player));
    auto boardRead = store->leaderboard(1);
    ASSERT_EQ(boardRead.outcome, StoreOutcome::Done);
    server::Leaderboard board = std::move(boardRead.value);
    ASSERT_EQ(board.top.size(), 1u);
    EXPECT_EQ(board.top[0].best, 1039);

    // Writes still queued when the store closes are committed and answered
    // before it is gone.
    std::size_t closingFrom = answers.size();
    queue(200, 5000);
    store.reset();
    EXPECT_EQ(answers.expectEachOnce(closingFrom, StoreOutcome::Done).size(), 200u);
    EXPECT_EQ(postgres.count("SELECT max(score) FROM scores"), 5199);
    // Every game answered Done is there, and no failed one.
    EXPECT_EQ(postgres.count("SELECT count(*) FROM scores"), 1 + 30 + 150);
    EXPECT_EQ(postgres.count("SELECT count(*) FROM players"), 1 + 10 + 50);
    // And nothing was told twice meanwhile.
    EXPECT_FALSE(answers.anyToldTwice());
}

// Games of known players, of a known number with the wrong secret and of
// numbers nobody has, in the same batches: only the known players' games
// leave a row, and every row of a game is a player's.
TEST(PostgresWrites, OnlyAKnownPlayersGameLeavesARowInItsBatch)
{
    TestPostgres postgres;
    if (!postgres.installed())
        GTEST_SKIP() << TestPostgres::missing;
    ASSERT_TRUE(postgres.ready()) << postgres.error();
    // One writer, so that the three kinds share its batches.
    auto storeOpened = server::PostgresStore::open(postgres.address(), 1);
    ASSERT_TRUE(storeOpened) << storeOpened.error();
    auto store = std::move(*storeOpened);
    std::int64_t player = 0;
    ASSERT_EQ(store_calls::addPlayer(*store, "secret", 1, player), StoreOutcome::Done);
    Answers known, wrongSecret, nobody;
    for (int i = 0; i < 300; ++i) {
        store->recordScore(player, "secret", 100 + i, 2, known.next());
        store->recordScore(player, "not the secret", 10000 + i, 2, wrongSecret.next());
        store->recordScore(player + 1 + i, "secret", 20000 + i, 2, nobody.next());
    }
    for (Answers* answers : { &known, &wrongSecret, &nobody })
        ASSERT_TRUE(answers->waitForAll());
    EXPECT_EQ(known.expectEachOnce(0, StoreOutcome::Done).size(), 300u);
    EXPECT_EQ(wrongSecret.expectEachOnce(0, StoreOutcome::UnknownPlayer).size(), 300u);
    EXPECT_EQ(nobody.expectEachOnce(0, StoreOutcome::UnknownPlayer).size(), 300u);
    store.reset();
    EXPECT_EQ(postgres.count("SELECT count(*) FROM scores"), 300);
    EXPECT_EQ(postgres.count("SELECT max(score) FROM scores"), 399);
    EXPECT_EQ(postgres.count("SELECT count(*) FROM scores s WHERE NOT EXISTS"
                             " (SELECT 1 FROM players p WHERE p.number = s.player)"),
        0);
    EXPECT_EQ(postgres.count("SELECT games FROM players WHERE number = " + std::to_string(player)), 300);
}

} // namespace
