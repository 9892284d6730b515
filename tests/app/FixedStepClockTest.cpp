/*
 * Checks how FixedStepClock turns uneven real time into whole steps: advance returns the steps now
 * due and carries the remainder over to the next call.
 */
#ifdef SNAKE_HAVE_DESKTOP

#include "engine/FixedStepClock.h"

#include <gtest/gtest.h>

namespace {

using engine::FixedStepClock;

TEST(FixedStepClockTest, RealTimeBecomesWholeSteps)
{
    const double step = 1.0 / 60;
    FixedStepClock clock;
    EXPECT_EQ(clock.advance(step / 2, step), 0);
    EXPECT_NEAR(clock.secondsUntilNextStep(step), step / 2, 1e-9);
    EXPECT_EQ(clock.advance(step / 2, step), 1);
    // Two and a half steps give 2 and leave a half, which the next half completes to 1.
    EXPECT_EQ(clock.advance(2.5 * step, step), 2);
    EXPECT_EQ(clock.advance(0.5 * step, step), 1);
}

TEST(FixedStepClockTest, PiecesOfTimeAddUpToEveryStep)
{
    // A second in uneven pieces, as the loop's wake-ups give it.
    const double step = 1.0 / 60;
    FixedStepClock clock;
    int steps = 0;
    // The offsets cancel in pairs, so sixty pieces last exactly sixty steps.
    const double pieces[] = { step + 0.0005, step - 0.0005, step + 0.001, step - 0.001 };
    for (int i = 0; i < 60; ++i)
        steps += clock.advance(pieces[i % 4], step);
    EXPECT_EQ(steps, 60);
    EXPECT_EQ(clock.advance(0, step), 0);
}

TEST(FixedStepClockTest, StallRunsAFewStepsAndDropsTheRest)
{
    const double step = 1.0 / 60;
    FixedStepClock clock;
    EXPECT_EQ(clock.advance(2.0, step), FixedStepClock::maximumStepsAtOnce);
    EXPECT_EQ(clock.advance(0, step), 0) << "the lost seconds are not made up later";
    // After the drop the wait for the next step is again at most one step long.
    EXPECT_GT(clock.secondsUntilNextStep(step), 0);
    EXPECT_LE(clock.secondsUntilNextStep(step), step);
}

TEST(FixedStepClockTest, BackwardTimeAndResetGiveNoSteps)
{
    const double step = 1.0 / 60;
    FixedStepClock clock;
    EXPECT_EQ(clock.advance(-1.0, step), 0);
    EXPECT_EQ(clock.advance(step * 0.9, step), 0);
    // Without the reset, the 0.9 of a step carried over and the 0.5 below would make 1.4 and give
    // a step.
    clock.reset();
    EXPECT_EQ(clock.advance(step * 0.5, step), 0);
    EXPECT_NEAR(clock.secondsUntilNextStep(step), step / 2, 1e-9);
}

} // namespace

#endif
