// A call after a delay, once or repeated for ever, that keeps time exactly as
// the engine's Sequence of a Delay and a CallBack, and a RepeatForever of it,
// do when a node runs them: the same delay arithmetic, the rest of a frame
// handed to the next repetition, and a timer started while a frame is being
// stepped waiting for the next frame, as an action added during the action
// update does.
#pragma once

#include "engine/DelayClock.h"

#include <cstdint>

class RuleTimer {
public:
    // `frame` is the number of the frame being stepped, or of the last one
    // stepped when called between frames.
    void start(double delay, bool repeats, std::uint64_t frame)
    {
        clock_ = engine::DelayClock(delay);
        repeats_ = repeats;
        running_ = true;
        startedIn_ = frame;
        ++generation_;
    }
    void stop() { running_ = false; }
    bool isRunning() const { return running_; }

    // Steps frame number `frame` of `seconds`, calling call() whenever the
    // delay ends. The call may stop or restart this timer.
    template <class Call> void step(double seconds, std::uint64_t frame, Call&& call)
    {
        if (!running_ || startedIn_ >= frame)
            return;
        for (int repetition = 0; repetition < engine::maxRepetitionsPerStep; ++repetition) {
            double left = clock_.step(seconds);
            if (left < 0)
                return;
            // A single call is over before it runs, as the engine drops a
            // finished action after its step.
            if (!repeats_)
                running_ = false;
            std::uint64_t generation = generation_;
            call();
            if (!running_ || generation != generation_ || !repeats_)
                return;
            clock_.restart();
            if (!engine::repeatsWithinStep(left, seconds))
                return;
            seconds = left;
        }
    }

private:
    engine::DelayClock clock_;
    bool repeats_ = false;
    bool running_ = false;
    std::uint64_t startedIn_ = 0;
    std::uint64_t generation_ = 0;
};
