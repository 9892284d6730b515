// Whether a store answers, told once per change: the first failure of a
// fault is logged with its cause, every failure after it is silent, and the
// store is told to answer again (and logged so) only once it has answered
// with no failure for a while. A store whose requests fail and succeed in
// turn (a damaged table that only some requests read) is one fault however
// many requests come; one that keeps failing soon after it answered again
// waits twice as long each time before it is believed, up to a minute, so
// that the log has a few lines an hour at most for a store that flaps.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

namespace server {

class StoreHealth {
public:
    using Clock = std::chrono::steady_clock;

    // `name` is how the log names the store (never with a password);
    // `settle` is how long a store answers with no failure before its fault
    // is over.
    explicit StoreHealth(std::string name, Clock::duration settle = std::chrono::seconds(1));

    void failed(const std::string& cause);
    void answered();
    // True from a fault's first failure until it is over; the fault ends
    // here too once the store has answered and settled.
    bool isFaulty();

private:
    // Ends the fault when it has settled; true when it is still on.
    bool settleLocked(Clock::time_point now);

    std::string name_;
    const Clock::duration firstSettle_;
    std::mutex lock_;
    bool faulty_ = false;
    bool answeredSince_ = false; // the store answered after the fault's last failure
    Clock::duration settle_;
    Clock::time_point lastFailure_ {};
    Clock::time_point ended_ {}; // when the last fault ended
    bool everEnded_ = false;
};

} // namespace server
