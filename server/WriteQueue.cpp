/*
 * Gathers writes into one batch per lane, with a single lock guarding all lanes. A write is moved
 * into its lane, moved on into a batch by take() or takeMore(), and finally reported through its
 * callback by answer() or fail(), neither of which holds that lock. After stop(), submit() answers
 * Failed itself, while take() still hands out what was queued earlier.
 */
#include "server/WriteQueue.h"

#include <cassert>
#include <iterator>

namespace server {

WriteQueue::WriteQueue(int lanes)
    : lanes_(static_cast<std::size_t>(lanes))
{
    assert(lanes >= 1);
}

void WriteQueue::submit(PendingWrite write, int laneNumber, int turns)
{
    assert(write.finished);
    {
        std::lock_guard guard(lock_);
        if (!stopping_) {
            // With `turns` at 3 the lanes go 0, 1, 2, 0; `turns` must not be zero.
            if (laneNumber < 0)
                laneNumber = static_cast<int>(nextLane_++ % static_cast<unsigned>(turns));
            Lane& lane = lanes_[static_cast<std::size_t>(laneNumber)];
            lane.waiting.push_back(std::move(write));
            // Only the first write into an empty lane needs to wake the writer; later ones join
            // the same batch.
            if (lane.waiting.size() == 1)
                lane.wake.notify_one();
            return;
        }
    }
    // Reached only after stopping, with the lock released, so the callback may use the queue
    // again.
    write.outcome = StoreOutcome::Failed;
    write.finished(write);
}

StoreOutcome WriteQueue::submitAndWait(PendingWrite& write, int lane)
{
    std::mutex answered;
    std::condition_variable told;
    bool finished = false;
    write.finished = [&](const PendingWrite& done) {
        // Told under the lock: once it is let go, this frame may be gone.
        std::lock_guard guard(answered);
        write.outcome = done.outcome;
        write.number = done.number;
        write.takenByAnother = done.takenByAnother;
        finished = true;
        told.notify_one();
    };
    // The queue gets a copy, which is why the callback carries the results back into `write`.
    // `answered` must not be held yet: a stopped queue runs the callback inside this call, on this
    // thread.
    submit(write, lane);
    std::unique_lock guard(answered);
    told.wait(guard, [&] { return finished; });
    return write.outcome;
}

bool WriteQueue::take(int laneNumber, std::vector<PendingWrite>& batch)
{
    Lane& lane = lanes_[static_cast<std::size_t>(laneNumber)];
    std::unique_lock guard(lock_);
    // Stopping alone does not give false: writes still in the lane are handed out first.
    lane.wake.wait(guard, [&] { return stopping_ || !lane.waiting.empty(); });
    if (lane.waiting.empty())
        return false; // stopping, and nothing left to commit
    std::move(lane.waiting.begin(), lane.waiting.end(), std::back_inserter(batch));
    lane.waiting.clear();
    return true;
}

void WriteQueue::takeMore(int laneNumber, std::vector<PendingWrite>& batch, const std::function<bool()>& ready)
{
    Lane& lane = lanes_[static_cast<std::size_t>(laneNumber)];
    std::unique_lock guard(lock_);
    // May return with `batch` unchanged, when `ready` or stopping ended the wait.
    lane.wake.wait(guard, [&] { return stopping_ || !lane.waiting.empty() || ready(); });
    std::move(lane.waiting.begin(), lane.waiting.end(), std::back_inserter(batch));
    lane.waiting.clear();
}

void WriteQueue::wake(int laneNumber)
{
    // Under the lock, so that a writer between asking `ready` and waiting
    // cannot miss it.
    std::lock_guard guard(lock_);
    lanes_[static_cast<std::size_t>(laneNumber)].wake.notify_one();
}

void WriteQueue::stop()
{
    {
        std::lock_guard guard(lock_);
        // Set under the lock so that a writer about to sleep cannot miss it.
        stopping_ = true;
    }
    for (Lane& lane : lanes_)
        lane.wake.notify_all();
}

void WriteQueue::answer(std::vector<PendingWrite>& writes)
{
    for (PendingWrite& write : writes)
        write.finished(write);
}

void WriteQueue::fail(std::vector<PendingWrite>& writes)
{
    for (PendingWrite& write : writes) {
        write.outcome = StoreOutcome::Failed;
        write.finished(write);
    }
}

} // namespace server
