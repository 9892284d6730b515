// Replays waiting to be played again, and the workers that play them: the
// port that takes a replay only queues it and answers at once, so a long game
// or a burst of them never holds a connection or blocks the port.
#pragma once

#include "server/FairQueue.h"
#include "verify/ReplayVerifier.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace server {

class VerificationQueue {
public:
    struct Job {
        std::string playerId;
        std::string replayBytes;
        // The submitter's own use of this verdict (store it, answer the
        // client), for onVerdict to call with the job's bytes, so that the
        // submitter need not keep a copy of them; may be empty.
        std::function<void(const std::string& replayBytes, const verify::Verdict&)> settle;
        // Whose turn it is: the client's address (empty: one flow of its
        // own), and the frames the game claims to last, which it pays for.
        std::string address {};
        std::uint64_t frames = 0;
        // Called, on the submitting thread, when the job is dropped unplayed
        // to make room for another address's; may be empty.
        std::function<void()> turnedAway {};
    };
    // Called on a worker thread with each replay's verdict; it may block
    // (a store write), which holds only that worker.
    using VerdictHandler = std::function<void(const Job&, const verify::Verdict&)>;

    // Starts `workers` threads. At most `capacity` replays wait, and at most
    // `perSource` of one address or of one player (0: `capacity`); a replay
    // being played no longer waits. Replays are taken in the fair order of
    // FairQueue.
    VerificationQueue(std::size_t capacity, int workers, verify::VerifierSettings settings, VerdictHandler onVerdict,
        std::size_t perSource = 0);
    // Replays still waiting are dropped; the ones being played finish first.
    ~VerificationQueue();
    VerificationQueue(const VerificationQueue&) = delete;
    VerificationQueue& operator=(const VerificationQueue&) = delete;

    // Queues the replay, or answers false at once when there is no room for
    // it: the caller says "try later". Never blocks on the workers.
    [[nodiscard]] bool submit(Job job);
    std::size_t waiting() const;
    // Replays taken by a worker whose verdict is not yet handled.
    std::size_t playing() const;

private:
    void work();

    const verify::VerifierSettings settings_;
    const VerdictHandler onVerdict_;
    mutable std::mutex mutex_;
    std::condition_variable jobArrived_;
    FairQueue<Job> jobs_; // guarded by mutex_
    std::size_t playing_ = 0; // guarded by mutex_
    bool stopping_ = false; // guarded by mutex_
    // Last, so that they start after every field they read is built.
    std::vector<std::thread> workers_;
};

} // namespace server
