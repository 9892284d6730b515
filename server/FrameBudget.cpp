#include "server/FrameBudget.h"

#include <algorithm>
#include <cmath>

namespace server {

namespace {

constexpr std::int64_t minuteMilliseconds = 60000;

std::int64_t millisecondsOf(std::chrono::steady_clock::time_point now)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
}

} // namespace

FrameBudget::FrameBudget(std::int64_t perMinute)
    : perMinute_(perMinute)
{
}

void FrameBudget::turnTo(std::int64_t minute)
{
    if (minute == minute_)
        return;
    // Only addresses seen in the last two minutes are kept.
    if (minute == minute_ + 1)
        lastMinute_.swap(thisMinute_);
    else
        lastMinute_.clear();
    thisMinute_.clear();
    minute_ = minute;
}

bool FrameBudget::take(
    const std::string& address, std::int64_t frames, std::chrono::steady_clock::time_point now, int& retryAfter)
{
    if (perMinute_ <= 0)
        return true;
    std::int64_t milliseconds = millisecondsOf(now);
    double intoMinute = static_cast<double>(milliseconds % minuteMilliseconds) / minuteMilliseconds;
    std::lock_guard guard(lock_);
    turnTo(milliseconds / minuteMilliseconds);
    auto last = lastMinute_.find(address);
    double lastFrames = last == lastMinute_.end() ? 0.0 : static_cast<double>(last->second);
    std::int64_t& spent = thisMinute_[address];
    double need = static_cast<double>(perMinute_ - frames);
    if (static_cast<double>(spent) + lastFrames * (1.0 - intoMinute) <= need) {
        spent += frames;
        return true;
    }
    // When the last minute's share has worn off enough, within this minute
    // or the next, when this minute's own becomes the last.
    double at = 2.0;
    if (need >= static_cast<double>(spent) && lastFrames > 0)
        at = 1.0 - (need - static_cast<double>(spent)) / lastFrames;
    else if (need >= 0 && spent > 0)
        at = 2.0 - need / static_cast<double>(spent);
    else if (need >= 0)
        at = 1.0;
    retryAfter = static_cast<int>(std::ceil((std::clamp(at, intoMinute, 2.0) - intoMinute) * 60)) + 1;
    if (spent == 0)
        thisMinute_.erase(address);
    return false;
}

void FrameBudget::giveBack(const std::string& address, std::int64_t frames, std::chrono::steady_clock::time_point now)
{
    if (perMinute_ <= 0)
        return;
    std::lock_guard guard(lock_);
    turnTo(millisecondsOf(now) / minuteMilliseconds);
    auto spent = thisMinute_.find(address);
    if (spent != thisMinute_.end())
        spent->second = std::max<std::int64_t>(0, spent->second - frames);
}

} // namespace server
