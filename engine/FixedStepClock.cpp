#include "engine/FixedStepClock.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace engine {

namespace {

// 1/60 s has no exact binary form, so time gathered in pieces can land a
// hair below a whole number of steps; that little is counted as a whole step.
constexpr double stepTolerance = 1e-6;

} // namespace

int FixedStepClock::advance(double elapsedSeconds, double stepSeconds)
{
    assert(stepSeconds > 0);
    pending_ += std::max(0.0, elapsedSeconds);
    double due = std::floor(pending_ / stepSeconds + stepTolerance);
    if (due > maximumStepsAtOnce) {
        pending_ = std::fmod(pending_, stepSeconds);
        return maximumStepsAtOnce;
    }
    pending_ = std::max(0.0, pending_ - due * stepSeconds);
    return static_cast<int>(due);
}

double FixedStepClock::secondsUntilNextStep(double stepSeconds) const
{
    return std::max(0.0, stepSeconds - pending_);
}

} // namespace engine
