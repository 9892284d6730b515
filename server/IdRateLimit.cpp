/*
 * Grants or refuses ids per address, under one lock, by adding the still-covered share of the last
 * minute's count to this minute's.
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
    std::lock_guard guard(lock_);
    double intoMinute = window_.turnTo(now);
    double earlier = window_.last(address) * (1.0 - intoMinute);
    int& count = window_.thisMinute[address];
    // With a limit of 10, 15 seconds in and 8 last minute, earlier is 6: a count of 3 passes, 4 is
    // refused with retryAfter 46.
    if (count + earlier + 1 > perMinute_) {
        retryAfter = static_cast<int>(60 - intoMinute * 60) + 1;
        return false;
    }
    ++count;
    return true;
}

} // namespace server
