// The SQLite store answers a write only once a flush of its log covers it,
// and a flush that fails is never answered as success, neither for the
// batches it held nor for those committed on top of it before the log was
// made whole again. The log's flush is replaced by one the test holds.
#include "server/SqliteStore.h"

#include "StoreCalls.h"
#include "engine/Log.h"
#include "support/TemporaryDirectory.h"
#include "support/WaitFor.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string secret(32, 'a');

// Stands in for fdatasync: each flush waits while `held`, then returns the
// next of `results` (0 when there are none left).
class HeldFlush {
public:
    server::SqliteStore::FlushLog function()
    {
        return [this](int) {
            std::unique_lock guard(lock_);
            ++entered_;
            changed_.notify_all();
            changed_.wait(guard, [this] { return !held_; });
            int result = 0;
            if (!results_.empty()) {
                result = results_.front();
                results_.pop_front();
            }
            ++completed_;
            return result;
        };
    }
    void hold()
    {
        std::lock_guard guard(lock_);
        held_ = true;
    }
    void release()
    {
        std::lock_guard guard(lock_);
        held_ = false;
        changed_.notify_all();
    }
    void thenReturn(int result)
    {
        std::lock_guard guard(lock_);
        results_.push_back(result);
    }
    // Waits until a flush has begun `flushes` times in all.
    void waitUntilEntered(int flushes)
    {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return entered_ >= flushes; });
    }
    int entered()
    {
        std::lock_guard guard(lock_);
        return entered_;
    }
    int completed()
    {
        std::lock_guard guard(lock_);
        return completed_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool held_ = false;
    int entered_ = 0;
    int completed_ = 0;
    std::deque<int> results_;
};

// A write's answer, with how many flushes had ended when it came.
struct Answer {
    bool given = false;
    server::StoreOutcome outcome = server::StoreOutcome::Failed;
    int afterFlushes = -1;
};

class SqliteStoreFlush : public testing::Test {
protected:
    void SetUp() override
    {
        auto opened = server::SqliteStore::open(path_, flush_.function());
        ASSERT_TRUE(opened) << opened.error();
        store_ = std::move(*opened);
        ASSERT_EQ(store_calls::addPlayer(*store_, secret, 1, player_), server::StoreOutcome::Done);
    }
    void TearDown() override
    {
        flush_.release();
        store_.reset();
        engine::setLogSink({});
    }

    // Records a score without waiting; its answer lands in answers_[index].
    void recordLater(std::size_t index, std::int64_t score)
    {
        server::WriteDone done = [this, index](server::StoreOutcome outcome, std::int64_t) {
            std::lock_guard guard(lock_);
            answers_[index] = { true, outcome, flush_.completed() };
            answered_.notify_all();
        };
        store_->recordScore(player_, secret, score, 2, std::move(done));
    }
    Answer waitForAnswer(std::size_t index)
    {
        std::unique_lock guard(lock_);
        answered_.wait(guard, [&] { return answers_[index].given; });
        return answers_[index];
    }
    bool isAnswered(std::size_t index)
    {
        std::lock_guard guard(lock_);
        return answers_[index].given;
    }
    // Waits until the store's writer holds a write transaction open: it has
    // taken a write and applies it, uncommitted.
    void waitUntilWriting()
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        bool writing = waitFor(
            [db] {
                if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
                    return true;
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                return false;
            },
            testing_wait::defaultLimit, std::chrono::milliseconds(1));
        sqlite3_close(db);
        ASSERT_TRUE(writing) << "the writer never took the write";
    }

    TemporaryDirectory folder_ { "snake-sqlite-flush" };
    std::string path_ = (folder_.path() / "server.db").string();
    HeldFlush flush_;
    std::unique_ptr<server::SqliteStore> store_;
    std::int64_t player_ = 0;
    std::mutex lock_;
    std::condition_variable answered_;
    Answer answers_[4];
};

TEST_F(SqliteStoreFlush, AWriteIsAnsweredOnlyByAFlushThatBeganAfterItsCommit)
{
    int before = flush_.entered();
    flush_.hold();
    recordLater(0, 10);
    flush_.waitUntilEntered(before + 1);
    // The first write's flush is under way: the next one joins the writer's
    // batch, and neither is answered yet.
    recordLater(1, 20);
    waitUntilWriting();
    EXPECT_FALSE(isAnswered(0));
    EXPECT_FALSE(isAnswered(1));
    int ended = flush_.completed();
    flush_.release();

    Answer first = waitForAnswer(0);
    Answer second = waitForAnswer(1);
    EXPECT_EQ(first.outcome, server::StoreOutcome::Done);
    EXPECT_EQ(first.afterFlushes, ended + 1);
    // The second came while the first flush ran: that flush cannot have
    // covered it, so only the one after answers it.
    EXPECT_EQ(second.outcome, server::StoreOutcome::Done);
    EXPECT_EQ(second.afterFlushes, ended + 2);
}

TEST_F(SqliteStoreFlush, AFailedFlushFailsItsBatchesAndThoseOnTopOfItToldOnce)
{
    std::mutex linesLock;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    engine::setLogSink([&](engine::LogLevel level, std::string_view line) {
        std::lock_guard guard(linesLock);
        if (level == engine::LogLevel::Error)
            errors.emplace_back(line);
        if (level == engine::LogLevel::Warning)
            warnings.emplace_back(line);
    });
    int before = flush_.entered();
    flush_.hold();
    flush_.thenReturn(EIO);
    recordLater(0, 10);
    flush_.waitUntilEntered(before + 1);
    // Applied while the failing flush runs and committed on top of frames it
    // may lose: its own flush succeeds, and still it may not be acknowledged.
    recordLater(1, 20);
    waitUntilWriting();
    flush_.release();
    EXPECT_EQ(waitForAnswer(0).outcome, server::StoreOutcome::Failed);
    EXPECT_EQ(waitForAnswer(1).outcome, server::StoreOutcome::Failed);

    // Once the log is copied into the database, writes are acknowledged again.
    EXPECT_EQ(store_calls::recordScore(*store_, player_, secret, 30, 3), server::StoreOutcome::Done);
    EXPECT_EQ(store_calls::recordScore(*store_, player_, secret, 40, 4), server::StoreOutcome::Done);
    // The store is healthy again once it has answered for a while.
    EXPECT_EQ(store_->check(), server::StoreOutcome::Failed);
    EXPECT_TRUE(waitFor([this] { return store_->check() == server::StoreOutcome::Done; }));
    store_.reset();
    std::lock_guard guard(linesLock);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("the log could not be flushed to disk"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(std::strerror(EIO)), std::string::npos) << errors[0];
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("answering again"), std::string::npos) << warnings[0];
}

TEST_F(SqliteStoreFlush, ClosingAnswersEveryWriteAfterItsFlush)
{
    int before = flush_.entered();
    flush_.hold();
    recordLater(0, 10);
    flush_.waitUntilEntered(before + 1);
    recordLater(1, 20);
    recordLater(2, 30);
    std::thread closing([this] { store_.reset(); });
    flush_.release();
    closing.join();
    for (std::size_t index = 0; index < 3; ++index) {
        ASSERT_TRUE(isAnswered(index)) << index;
        EXPECT_EQ(answers_[index].outcome, server::StoreOutcome::Done) << index;
        EXPECT_GE(answers_[index].afterFlushes, 1) << index;
    }
}

} // namespace
