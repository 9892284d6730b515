// What every host's loop does between its own events: real time turned
// into fixed frames of the director's frame interval, at the pace's speed;
// the application's background and foreground hooks run once per change;
// the focus; and time the game did not see (away in the background, held,
// the frame loop stopped) is not played afterwards. The window's loop, the
// embedded game and the headless driver each hold one, so every host steps
// and pauses the game the same way. Main thread only.
#pragma once

#include "engine/Application.h"
#include "engine/FixedStepClock.h"
#include "engine/FramePace.h"

#include <optional>

namespace engine {

class FrameRunner {
public:
    // The application must outlive the runner.
    explicit FrameRunner(Application& application);

    FrameRunner(const FrameRunner&) = delete;
    FrameRunner& operator=(const FrameRunner&) = delete;

    // Runs the frames due after `elapsedSeconds` of real time: none while
    // the frame loop is stopped or the pace holds, and then the time is
    // dropped; at most FixedStepClock::maximumStepsAtOnce after a stall.
    void advance(double elapsedSeconds);
    // Runs exactly `count` frames, whatever the real time (a forced clock),
    // the pace handed each one first; stops when the director ends.
    void runFrames(int count);
    // Real time until the next frame is due; none while the frame loop is
    // stopped or the pace holds.
    std::optional<double> secondsUntilNextFrame() const;
    // The time gathered so far is not played (the loop slept with nothing
    // scheduled).
    void forgetElapsedTime() { clock_.reset(); }

    // Each runs its hook only when the state changes: the background twice
    // saves a game once, a foreground with no background before it does
    // nothing. The time away is not played.
    void enterBackground();
    void enterForeground();
    bool isInBackground() const { return inBackground_; }
    // A focus lost while in the background means nothing; the time until
    // the focus came back is not played.
    void loseFocus();
    void gainFocus();

    // Null: frames come with the real time. The pace must outlive the runner.
    void setPace(FramePace* pace) { pace_ = pace; }

private:
    double speed() const;
    // Hands the frame to the pace; answers whether it still runs.
    bool prepareFrame();

    Application& application_;
    FramePace* pace_ = nullptr; // not owned
    FixedStepClock clock_;
    bool inBackground_ = false;
};

} // namespace engine
