#include "server/VerificationQueue.h"

#include "server/ThreadName.h"

#include <cassert>
#include <optional>
#include <utility>
#include <vector>

namespace server {

VerificationQueue::VerificationQueue(std::size_t capacity, int workers, verify::VerifierSettings settings,
    VerdictHandler onVerdict, std::size_t perSource)
    : settings_(std::move(settings))
    , onVerdict_(std::move(onVerdict))
    , jobs_({ capacity, perSource > 0 ? perSource : capacity, perSource > 0 ? perSource : capacity })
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
    std::vector<Job> waiting;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        while (std::optional<Job> job = jobs_.pop())
            waiting.push_back(std::move(*job));
    }
    jobArrived_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
    // What was never played is turned away, as a full queue turns it away:
    // each request is answered, if only to a connection that has stopped.
    for (Job& job : waiting)
        if (job.turnedAway)
            job.turnedAway();
}

bool VerificationQueue::submit(Job job)
{
    std::optional<Job> turnedAway;
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return false;
        std::string address = job.address;
        std::string player = job.playerId;
        std::uint64_t frames = job.frames;
        if (!jobs_.push(address, player, frames, std::move(job), turnedAway))
            return false;
    }
    jobArrived_.notify_one();
    // Out of the lock: the answer may write to a connection.
    if (turnedAway && turnedAway->turnedAway)
        turnedAway->turnedAway();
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
            job = std::move(*jobs_.pop());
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
