/*
 * Tracks one fault at a time under a lock: failures start it or push back its end, and a success
 * only marks that the store has answered. No timer runs, so the fault ends inside whichever later
 * call, a success or a query, finds the wait over.
 */
#include "server/StoreHealth.h"

#include "engine/Log.h"

#include <algorithm>

namespace server {

namespace {

// A fault that comes back within this long of the last one's end is the
// same flapping store: it waits longer to be believed again.
constexpr auto flapWindow = std::chrono::minutes(1);
constexpr std::chrono::steady_clock::duration longestSettle = std::chrono::minutes(1);

} // namespace

StoreHealth::StoreHealth(std::string name, Clock::duration settle)
    : name_(std::move(name))
    , firstSettle_(settle)
    , settle_(settle)
{
}

void StoreHealth::failed(const std::string& cause)
{
    Clock::time_point now = Clock::now();
    {
        std::lock_guard guard(lock_);
        lastFailure_ = now;
        answeredSince_ = false;
        if (faulty_)
            return;
        faulty_ = true;
        // Starting from one second, quick relapses wait 2, 4, 8, 16, 32, then 60 seconds; a fault
        // after a longer calm starts again from firstSettle_.
        settle_ = everEnded_ && now - ended_ < flapWindow ? std::min(settle_ * 2, longestSettle) : firstSettle_;
    }
    LOG_ERROR("store %s: %s; answering every request that needs it as failed until it works again", name_.c_str(),
        cause.c_str());
}

void StoreHealth::answered()
{
    Clock::time_point now = Clock::now();
    std::lock_guard guard(lock_);
    if (!faulty_)
        return;
    answeredSince_ = true;
    settleLocked(now);
}

bool StoreHealth::isFaulty()
{
    std::lock_guard guard(lock_);
    return faulty_ && settleLocked(Clock::now());
}

bool StoreHealth::settleLocked(Clock::time_point now)
{
    // Quiet alone ends nothing: an answer must have followed the last failure, and settle_ counts
    // from that failure, not from the answer.
    if (!answeredSince_ || now - lastFailure_ < settle_)
        return true;
    faulty_ = false;
    ended_ = now;
    everEnded_ = true;
    LOG_WARNING("store %s: answering again", name_.c_str());
    return false;
}

} // namespace server
