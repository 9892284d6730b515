/*
 * Counts ids per address over a sliding window built from two fixed minutes, under one lock: the
 * first call in a new minute shifts the counts, then the address's share is checked.
 */
#include "server/IdRateLimit.h"

namespace server {

IdRateLimit::IdRateLimit(int perMinute)
    : perMinute_(perMinute)
{
}

bool IdRateLimit::take(const std::string& address, std::chrono::steady_clock::time_point now, int& retryAfter)
{
    if (perMinute_ <= 0)
        return true;
    auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::int64_t minute = milliseconds / 60000;
    double intoMinute = static_cast<double>(milliseconds % 60000) / 60000.0;
    std::lock_guard guard(lock_);
    if (minute != minute_) {
        // Only addresses seen in the last two minutes are kept.
        if (minute == minute_ + 1)
            lastMinute_.swap(thisMinute_);
        else
            lastMinute_.clear();
        thisMinute_.clear();
        minute_ = minute;
    }
    auto last = lastMinute_.find(address);
    // With a limit of 10, 8 ids last minute and 15 seconds into this one, 8 * 0.75 = 6 still
    // count, so this minute allows 4.
    double earlier = last == lastMinute_.end() ? 0.0 : last->second * (1.0 - intoMinute);
    int& count = thisMinute_[address];
    if (count + earlier + 1 > perMinute_) {
        retryAfter = static_cast<int>(60 - intoMinute * 60) + 1;
        return false;
    }
    ++count;
    return true;
}

} // namespace server
