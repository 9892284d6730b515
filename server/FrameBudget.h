// How many frames of play one address may have verified a minute: the
// verifiers' time is shared out by what a replay claims to last, so that an
// address sending long false games spends its own minute and nobody else's.
// An address may claim at most `perMinute` frames in any window of one
// minute, weighing the last minute's frames by how much of it the window
// still covers, as IdRateLimit counts ids.
#pragma once

#include "server/MinuteWindow.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace server {

class FrameBudget {
public:
    // 0: no limit.
    explicit FrameBudget(std::int64_t perMinute);
    // Takes `frames` of the address's minute; false when they do not fit,
    // with the seconds until they do.
    [[nodiscard]] bool take(
        const std::string& address, std::int64_t frames, std::chrono::steady_clock::time_point now, int& retryAfter);
    // Frames taken and not played after all (the queue had no room).
    void giveBack(const std::string& address, std::int64_t frames, std::chrono::steady_clock::time_point now);

private:
    const std::int64_t perMinute_;
    std::mutex lock_;
    MinuteWindow<std::int64_t> window_;
};

} // namespace server
