// How many new player ids one address may get a minute: enough for every
// game behind one shared address, too few to fill the store.
#pragma once

#include "server/MinuteWindow.h"

#include <chrono>
#include <mutex>
#include <string>

namespace server {

class IdRateLimit {
public:
    // 0: no limit.
    explicit IdRateLimit(int perMinute);
    // Takes one id of the address's minute; false when its minute is spent,
    // with the seconds until the next one.
    [[nodiscard]] bool take(const std::string& address, std::chrono::steady_clock::time_point now, int& retryAfter);

private:
    int perMinute_;
    std::mutex lock_;
    // The current minute's count and the last one's, by address: an address
    // may get at most `perMinute_` in any window of one minute, weighing the
    // last minute's count by how much of it the window still covers.
    MinuteWindow<int> window_;
};

} // namespace server
