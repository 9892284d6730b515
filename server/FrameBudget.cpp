/*
 * Charges frames to an address against a sliding minute and works out how long a refused claim has
 * to wait. take and giveBack share window_ under lock_, and both turn it to the present before
 * they touch a count. A limit of zero or less bypasses the counts altogether.
 */
#include "server/FrameBudget.h"

#include <algorithm>
#include <cmath>

namespace server {

FrameBudget::FrameBudget(std::int64_t perMinute)
    : perMinute_(perMinute)
{
}

bool FrameBudget::take(
    const std::string& address, std::int64_t frames, std::chrono::steady_clock::time_point now, int& retryAfter)
{
    if (perMinute_ <= 0)
        return true;
    std::lock_guard guard(lock_);
    double intoMinute = window_.turnTo(now);
    double lastFrames = static_cast<double>(window_.last(address));
    std::int64_t& spent = window_.thisMinute[address];
    double need = static_cast<double>(perMinute_ - frames);
    if (static_cast<double>(spent) + lastFrames * (1.0 - intoMinute) <= need) {
        spent += frames;
        return true;
    }
    // When the last minute's share has worn off enough, within this minute
    // or the next, when this minute's own becomes the last.
    double at = 2.0;
    // With a limit of 6000, 6000 frames last minute, none in this one and a claim of 3000, need is
    // 3000 and at is 0.5; a quarter into the minute that is 15 seconds, answered as 16.
    if (need >= static_cast<double>(spent) && lastFrames > 0)
        at = 1.0 - (need - static_cast<double>(spent)) / lastFrames;
    else if (need >= 0 && spent > 0)
        at = 2.0 - need / static_cast<double>(spent);
    else if (need >= 0)
        at = 1.0;
    retryAfter = static_cast<int>(std::ceil((std::clamp(at, intoMinute, 2.0) - intoMinute) * 60)) + 1;
    // The lookup above created this entry; a refused claim leaves no empty one behind.
    if (spent == 0)
        window_.thisMinute.erase(address);
    return false;
}

void FrameBudget::giveBack(const std::string& address, std::int64_t frames, std::chrono::steady_clock::time_point now)
{
    if (perMinute_ <= 0)
        return;
    std::lock_guard guard(lock_);
    window_.turnTo(now);
    auto spent = window_.thisMinute.find(address);
    // This minute's count can be smaller than the frames returned if the minute has turned since
    // they were taken, hence the floor of zero.
    if (spent != window_.thisMinute.end())
        spent->second = std::max<std::int64_t>(0, spent->second - frames);
}

} // namespace server
