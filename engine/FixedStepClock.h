// Turns the real time that passes between two turns of a host's loop
// into whole steps of the frame interval, so that the game always advances
// in the same fixed steps, however unevenly the machine wakes the loop.
#pragma once

namespace engine {

class FixedStepClock {
public:
    // After a stall (the window dragged, the machine suspended, a debugger)
    // at most this many steps run at once and the rest of the lost time is
    // dropped: the game slows down for a moment instead of racing through
    // seconds of play, and one loop never costs more than a few steps.
    static constexpr int maximumStepsAtOnce = 4;

    // Adds `elapsedSeconds` of real time and answers how many steps of
    // `stepSeconds` are due now, at most maximumStepsAtOnce.
    int advance(double elapsedSeconds, double stepSeconds);
    // Real time left until the next step is due.
    double secondsUntilNextStep(double stepSeconds) const;
    // Forgets the time gathered so far (the game was paused).
    void reset() { pending_ = 0; }

private:
    double pending_ = 0;
};

} // namespace engine
