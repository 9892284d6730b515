// The tests' one way to wait: ask a condition again and again until it holds
// or the time is up. A test waits for what it needs (an answer, a file, a
// line of a log, a state), never for a fixed time.
#pragma once

#include <chrono>
#include <thread>

namespace testing_wait {

// Every wait of the tests is bounded by this unless it says otherwise: long
// enough for a loaded two-core machine, short enough to fail a hung test.
inline constexpr std::chrono::milliseconds defaultLimit = std::chrono::seconds(20);
// How long the waiting thread rests between two askings.
inline constexpr std::chrono::milliseconds defaultPause = std::chrono::milliseconds(5);

} // namespace testing_wait

// True as soon as `condition()` holds; false when it still does not at the
// end of `limit`. The condition is asked once more at the deadline, so a wait
// whose condition comes true in its last pause still sees it.
template <typename Condition>
bool waitFor(Condition&& condition, std::chrono::steady_clock::duration limit = testing_wait::defaultLimit,
    std::chrono::steady_clock::duration pause = testing_wait::defaultPause)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return static_cast<bool>(condition());
        std::this_thread::sleep_for(pause);
    }
    return true;
}
