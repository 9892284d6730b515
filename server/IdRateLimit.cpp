#include "server/IdRateLimit.h"

namespace server {

namespace {

using Window = MinuteWindow<int>;
constexpr std::int64_t minuteMilliseconds = Window::minuteMilliseconds;

} // namespace

IdRateLimit::IdRateLimit(int perMinute)
    : perMinute_(perMinute)
{
}

bool IdRateLimit::take(const std::string& address, std::chrono::steady_clock::time_point now, int& retryAfter)
{
    if (perMinute_ <= 0)
        return true;
    std::int64_t milliseconds = Window::millisecondsOf(now);
    std::int64_t minute = milliseconds / minuteMilliseconds;
    double intoMinute = static_cast<double>(milliseconds % minuteMilliseconds) / minuteMilliseconds;
    std::lock_guard guard(lock_);
    window_.turnTo(minute);
    double earlier = window_.last(address) * (1.0 - intoMinute);
    int& count = window_.thisMinute[address];
    if (count + earlier + 1 > perMinute_) {
        retryAfter = static_cast<int>(60 - intoMinute * 60) + 1;
        return false;
    }
    ++count;
    return true;
}

} // namespace server
