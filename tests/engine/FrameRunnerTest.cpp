/*
 * Feeds a FrameRunner made-up spans of elapsed time and reads the Director's frame count to see
 * how many fixed steps ran. The runner calls the hooks of an application that counts them and
 * stops or starts the Director's frame loop in turn, so pausing passes through the application. A
 * scripted pace, handed over by pointer, scales the time or holds it from a chosen frame.
 */
#include "engine/FrameRunner.h"

#include "EngineFixture.h"

#include <vector>

using namespace engine;

namespace {

constexpr double frame = 1.0 / 60;

// Counts the hooks; the focus pauses the frame loop, as the game's does
// while a game runs.
class CountingApplication : public Application {
public:
    bool didFinishLaunching() override { return true; }
    void didEnterBackground() override
    {
        ++backgrounds;
        Director::instance().stopFrameLoop();
    }
    void willEnterForeground() override
    {
        ++foregrounds;
        Director::instance().startFrameLoop();
    }
    void didLoseFocus() override
    {
        ++focusLosses;
        Director::instance().stopFrameLoop();
    }
    void didGainFocus() override { Director::instance().startFrameLoop(); }

    int backgrounds = 0;
    int foregrounds = 0;
    int focusLosses = 0;
};

// A replay's pace: a speed, and the frames it was asked about; it holds
// from the frame `holdAt` on.
class ScriptedPace : public FramePace {
public:
    double speed() const override { return held ? 0 : pace; }
    void beforeFrame() override
    {
        // asked counts from 1, so the default holdAt of -1 is not reached by counting up.
        if (++asked == holdAt)
            held = true;
    }

    double pace = 1;
    int asked = 0;
    int holdAt = -1;
    bool held = false;
};

} // namespace

class FrameRunnerTest : public EngineFixture {
protected:
    std::uint64_t framesRun() const { return Director::instance().frameCount(); }

    // Declared before the runner, since members are built in this order and the runner is built
    // from it.
    CountingApplication application_;
    FrameRunner runner_ { application_ };
};

TEST_F(FrameRunnerTest, BackgroundAndForegroundRunTheirHooksOncePerChange)
{
    runner_.enterForeground();
    EXPECT_EQ(application_.foregrounds, 0);
    runner_.enterBackground();
    runner_.enterBackground();
    EXPECT_EQ(application_.backgrounds, 1);
    EXPECT_TRUE(runner_.isInBackground());
    // Away, the focus means nothing.
    runner_.loseFocus();
    EXPECT_EQ(application_.focusLosses, 0);
    runner_.enterForeground();
    runner_.enterForeground();
    EXPECT_EQ(application_.foregrounds, 1);
    runner_.loseFocus();
    EXPECT_EQ(application_.focusLosses, 1);
}

TEST_F(FrameRunnerTest, TimeTheGameDidNotSeeIsNotPlayed)
{
    runner_.advance(frame / 2);
    runner_.enterBackground();
    runner_.advance(10);
    EXPECT_EQ(framesRun(), 0u);
    EXPECT_FALSE(runner_.secondsUntilNextFrame());
    runner_.enterForeground();
    // The half frame gathered before is gone with the time away.
    runner_.advance(frame / 2);
    EXPECT_EQ(framesRun(), 0u);
    EXPECT_NEAR(*runner_.secondsUntilNextFrame(), frame / 2, 1e-9);

    runner_.loseFocus();
    runner_.advance(1);
    runner_.gainFocus();
    // The half frame from before the focus was lost and the second spent without it are both
    // dropped; had either been kept, this half would complete a frame.
    runner_.advance(frame / 2);
    EXPECT_EQ(framesRun(), 0u);
    runner_.advance(frame / 2);
    EXPECT_EQ(framesRun(), 1u);
}

TEST_F(FrameRunnerTest, StallRunsAFewFramesAndDropsTheRest)
{
    runner_.advance(5);
    EXPECT_EQ(framesRun(), std::uint64_t(FixedStepClock::maximumStepsAtOnce));
    // Five seconds make 300 frames due. One more frame of time runs one more frame, so no backlog
    // is left.
    runner_.advance(frame);
    EXPECT_EQ(framesRun(), std::uint64_t(FixedStepClock::maximumStepsAtOnce + 1));
}

TEST_F(FrameRunnerTest, PaceSetsTheSpeedAndMayHoldFromAnyFrame)
{
    ScriptedPace pace;
    runner_.setPace(&pace);
    pace.pace = 2;
    runner_.advance(frame);
    EXPECT_EQ(framesRun(), 2u);
    EXPECT_EQ(pace.asked, 2);
    // At speed 2 a step takes half a frame of real time.
    EXPECT_NEAR(*runner_.secondsUntilNextFrame(), frame / 2, 1e-9);

    // Held at the second of three frames due: the first runs, the time is
    // not kept for later.
    pace.pace = 1;
    // asked is 2 here, so holdAt is 4: the first due frame asks as 3 and runs, the second asks as
    // 4 and holds.
    pace.holdAt = pace.asked + 2;
    runner_.advance(3 * frame);
    EXPECT_EQ(framesRun(), 3u);
    EXPECT_FALSE(runner_.secondsUntilNextFrame());
    runner_.advance(frame);
    EXPECT_EQ(framesRun(), 3u);
    pace.held = false;
    // Any whole frame left from the held advance would run now.
    runner_.advance(frame / 2);
    EXPECT_EQ(framesRun(), 3u);
}

TEST_F(FrameRunnerTest, ForcedFramesRunWhateverTheClockAndAskThePaceEachTime)
{
    ScriptedPace pace;
    runner_.setPace(&pace);
    runner_.runFrames(5);
    EXPECT_EQ(framesRun(), 5u);
    EXPECT_EQ(pace.asked, 5);
    EXPECT_NEAR(Director::instance().time(), 5 * frame, 1e-9);

    Director::instance().end();
    runner_.runFrames(5);
    EXPECT_EQ(framesRun(), 5u);
}
