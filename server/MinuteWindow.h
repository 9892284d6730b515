// What each address has spent in the current whole minute and in the one
// before it, for the limits that allow so much in any window of one minute:
// the window weighs the last minute's count by how much of it it still covers.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace server {

template <typename Count> struct MinuteWindow {
    static constexpr std::int64_t minuteMilliseconds = 60000;

    // Moves on to the minute of `now`; how far into it `now` is, 0 to 1.
    double turnTo(std::chrono::steady_clock::time_point now)
    {
        std::int64_t milliseconds
            = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
        turnTo(milliseconds / minuteMilliseconds);
        return static_cast<double>(milliseconds % minuteMilliseconds) / minuteMilliseconds;
    }

    // Moves on to the minute `next` (a count of whole minutes).
    void turnTo(std::int64_t next)
    {
        if (next == minute)
            return;
        // Only addresses seen in the last two minutes are kept.
        if (next == minute + 1)
            lastMinute.swap(thisMinute);
        else
            lastMinute.clear();
        thisMinute.clear();
        minute = next;
    }

    // The address's count in the minute before this one (0 when none).
    [[nodiscard]] Count last(const std::string& address) const
    {
        auto found = lastMinute.find(address);
        return found == lastMinute.end() ? Count {} : found->second;
    }

    std::unordered_map<std::string, Count> thisMinute;
    std::unordered_map<std::string, Count> lastMinute;
    std::int64_t minute = -1;
};

} // namespace server
