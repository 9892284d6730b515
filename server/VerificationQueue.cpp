/*
 * Passes replays from submit() to a fixed set of threads through a bounded queue. Each worker
 * takes the oldest job, then verifies it and calls the handler with the lock released. One mutex
 * guards the queue, the playing count and the stop flag.
 */
#include "server/VerificationQueue.h"

#include "server/ThreadName.h"

#include <cassert>
#include <utility>

namespace server {

VerificationQueue::VerificationQueue(
    std::size_t capacity, int workers, verify::VerifierSettings settings, VerdictHandler onVerdict)
    : capacity_(capacity)
    , settings_(std::move(settings))
    , onVerdict_(std::move(onVerdict))
{
    assert(capacity > 0 && workers > 0 && onVerdict_);
    workers_.reserve(static_cast<std::size_t>(workers));
    for (int i = 0; i < workers; ++i)
        workers_.emplace_back([this] {
            nameThisThread("verifier");
            work();
        });
}

VerificationQueue::~VerificationQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Jobs dropped here are destroyed without reaching onVerdict_, so their settle is not
        // called from this class.
        jobs_.clear();
    }
    jobArrived_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

bool VerificationQueue::submit(Job job)
{
    {
        std::lock_guard lock(mutex_);
        // Only waiting jobs count: with a capacity of 2 and every worker busy, two more are
        // accepted and the next is refused.
        if (stopping_ || jobs_.size() >= capacity_)
            return false;
        jobs_.push_back(std::move(job));
    }
    jobArrived_.notify_one();
    return true;
}

std::size_t VerificationQueue::waiting() const
{
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

std::size_t VerificationQueue::playing() const
{
    std::lock_guard lock(mutex_);
    return playing_;
}

void VerificationQueue::work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            jobArrived_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            // Raised under the same lock as the pop, so a job leaves one count and enters the
            // other in one step.
            ++playing_;
        }
        // Out of the lock: playing a game again takes milliseconds, and the
        // port must be able to queue the next one meanwhile.
        verify::Verdict verdict = verify::verifyReplay(job.replayBytes, settings_);
        onVerdict_(job, verdict);
        std::lock_guard lock(mutex_);
        --playing_;
    }
}

} // namespace server
