// The arithmetic of a timed delay and of its repetition, shared by the
// engine's Delay and RepeatForever actions and by anything that must keep
// time exactly as they do without a scene (the game's rules, which a
// verifier runs alone). Header-only: it needs nothing of the engine.
#pragma once

#include <algorithm>

namespace engine {

class DelayClock {
public:
    explicit DelayClock(double duration = 0)
        : duration_(duration)
    {
    }

    void restart() { elapsed_ = 0; }
    double duration() const { return duration_; }

    // Advances by `seconds`. Answers the part of `seconds` left over when the
    // delay ends within this step, or a negative number while it goes on.
    double step(double seconds)
    {
        elapsed_ += seconds;
        // Frames of 1/60 s do not add up exactly: six of them fall short of
        // 0.1 by a rounding error. A delay counts as over within a nanosecond.
        constexpr double tolerance = 1e-9;
        if (elapsed_ < duration_ - tolerance)
            return -1;
        return std::max(0.0, elapsed_ - duration_);
    }

private:
    double duration_;
    double elapsed_ = 0;
};

// A repetition runs its inner action at most this many times in one step:
// the catch-up after a very long frame is bounded, and a repetition of
// something that takes no time at all runs once a frame instead of hanging.
inline constexpr int maxRepetitionsPerStep = 1000;

// Whether what is `left` of a step after one repetition goes to the next one
// in the same step: not when nothing is left, nor when the repetition took no
// time at all (then the next one belongs to the next step).
constexpr bool repeatsWithinStep(double left, double seconds)
{
    return left > 0 && left < seconds;
}

} // namespace engine
