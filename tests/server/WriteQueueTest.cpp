/*
 * Checks how writes travel through the queue: submit puts a write in a lane, a writer takes the
 * lane's writes as a batch, and answer or fail reports each outcome through the write's finished
 * callback. The first test plays the writer on its own thread, which keeps the order fixed. The
 * last needs a real writer thread, because submitAndWait blocks its caller until the write is
 * answered.
 */
#include "server/WriteQueue.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using server::PendingWrite;
using server::StoreOutcome;

// A write that counts its answers into `told`.
PendingWrite counted(std::int64_t number, std::vector<StoreOutcome>& told)
{
    PendingWrite write;
    write.number = number;
    // The vector is held by reference and filled without a lock, so it must outlive the write, and
    // answers must not come from two threads at once.
    write.finished = [&told](const PendingWrite& done) { told.push_back(done.outcome); };
    return write;
}

} // namespace

TEST(WriteQueue, ALaneTakesAllItsWritesAsOneBatchAndNewPlayersGoInTurn)
{
    server::WriteQueue queue(3);
    std::vector<StoreOutcome> told;
    queue.submit(counted(1, told), 1);
    queue.submit(counted(2, told), 1);
    // No lane of their own: in turn over the first two lanes only.
    for (int i = 0; i < 4; ++i)
        queue.submit(counted(10 + i, told), -1, 2);
    // The four went to lanes 0, 1, 0, 1: lane 0 holds 10 and 12, lane 1 holds 1, 2, 11 and 13.
    std::vector<PendingWrite> batch;
    ASSERT_TRUE(queue.take(0, batch));
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0].number, 10);
    EXPECT_EQ(batch[1].number, 12);
    batch.clear();
    ASSERT_TRUE(queue.take(1, batch));
    ASSERT_EQ(batch.size(), 4u) << "its own two and two new players";
    for (PendingWrite& write : batch)
        write.outcome = StoreOutcome::Done;
    server::WriteQueue::answer(batch);
    EXPECT_EQ(told, std::vector<StoreOutcome>(4, StoreOutcome::Done));
}

TEST(WriteQueue, AStoppedQueueLetsItsWritersFinishThenRefusesAtOnce)
{
    server::WriteQueue queue(1);
    std::vector<StoreOutcome> told;
    queue.submit(counted(1, told), 0);
    queue.stop();
    std::vector<PendingWrite> batch;
    ASSERT_TRUE(queue.take(0, batch)) << "what waited before the stop is still committed";
    server::WriteQueue::fail(batch);
    batch.clear();
    EXPECT_FALSE(queue.take(0, batch));
    queue.submit(counted(2, told), 0);
    EXPECT_EQ(told, (std::vector<StoreOutcome> { StoreOutcome::Failed, StoreOutcome::Failed }));
    // A writer waiting in takeMore wakes for the stop too.
    server::WriteQueue waiting(1);
    // The stop may come before or after this thread begins to wait; either way takeMore must
    // return, or the join would hang.
    std::thread writer([&] { waiting.takeMore(0, batch, [] { return false; }); });
    waiting.stop();
    writer.join();
    EXPECT_TRUE(batch.empty());
}

TEST(WriteQueue, AWaitingCallerIsToldTheOutcomeNumberAndWhetherTheGameWasAnothers)
{
    server::WriteQueue queue(1);
    std::thread writer([&] {
        std::vector<PendingWrite> batch;
        while (queue.take(0, batch)) {
            for (PendingWrite& write : batch) {
                write.outcome = StoreOutcome::Done;
                write.number = 42;
                write.takenByAnother = true;
            }
            server::WriteQueue::answer(batch);
            batch.clear();
        }
    });
    PendingWrite write;
    EXPECT_EQ(queue.submitAndWait(write, 0), StoreOutcome::Done);
    EXPECT_EQ(write.number, 42);
    EXPECT_TRUE(write.takenByAnother);
    // Makes take return false once the lane is empty, which ends the writer's loop; without it the
    // join would never return.
    queue.stop();
    writer.join();
}
