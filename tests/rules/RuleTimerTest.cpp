// The rules' timers against the engine's own actions: the same calls in the
// same frames, whatever the frames' lengths, for repeated and single calls
// and for a timer started while a frame is stepped.
#include "rules/RuleTimer.h"

#include "engine/Action.h"
#include "engine/EngineFixture.h"
#include "engine/Node.h"

#include <functional>
#include <random>
#include <vector>

namespace {

engine::RefPtr<engine::Action> callAfter(double delay, bool repeats, std::function<void()> call)
{
    auto once = engine::Sequence::create(engine::Delay::create(delay), engine::CallBack::create(std::move(call)));
    if (!repeats)
        return once;
    return engine::RepeatForever::create(once);
}

// Frames of the fixed step, and frames of every length a host may step.
std::vector<double> frameLengths(bool mixed)
{
    std::vector<double> lengths(900, 1.0 / 60);
    if (mixed) {
        std::mt19937 random(7);
        const double choices[] = { 1.0 / 60, 1.0 / 30, 0.001, 0.25, 0.020833, 3.0 };
        for (double& length : lengths)
            length = choices[random() % 6];
    }
    return lengths;
}

} // namespace

class RuleTimerTest : public EngineFixture {
protected:
    engine::RefPtr<engine::Node> runningNode()
    {
        if (!scene_)
            scene_ = runScene();
        auto node = engine::Node::create();
        scene_->addChild(node);
        return node;
    }
    engine::RefPtr<engine::Scene> scene_;
};

TEST_F(RuleTimerTest, CallsInTheFramesTheEnginesActionsCallIn)
{
    // The tick of levels 8, 4 and 1, the bonus countdown's step at level 4,
    // a bonus lifetime, and a delay of no time at all.
    const float delays[] = { 0.03125f / 1.5f, 0.07291f / 1.5f, 0.104f / 1.5f, 0.0951f, 4.3746f, 0 };
    for (float delay : delays) {
        for (bool repeats : { true, false }) {
            for (bool mixed : { false, true }) {
                SCOPED_TRACE("delay " + std::to_string(delay) + (repeats ? ", repeated" : ", once")
                    + (mixed ? ", frames of every length" : ", fixed frames"));
                TearDown();
                SetUp();
                scene_ = nullptr;
                auto node = runningNode();
                int engineCalls = 0;
                int ruleCalls = 0;
                node->runAction(callAfter(delay, repeats, [&] { ++engineCalls; }));
                RuleTimer timer;
                timer.start(delay, repeats, 0);
                std::uint64_t frame = 0;
                for (double length : frameLengths(mixed)) {
                    frames(1, length);
                    timer.step(length, ++frame, [&] { ++ruleCalls; });
                    ASSERT_EQ(ruleCalls, engineCalls) << "frame " << frame;
                }
                EXPECT_GT(engineCalls, 0);
            }
        }
    }
}

TEST_F(RuleTimerTest, ATimerStartedWhileAFrameIsSteppedWaitsForTheNextFrame)
{
    auto node = runningNode();
    auto later = runningNode();
    std::vector<std::uint64_t> engineCalls;
    std::vector<std::uint64_t> ruleCalls;
    std::uint64_t frame = 0;
    // The first timer starts the second one from its call, once.
    node->runAction(callAfter(
        0.05, false, [&] { later->runAction(callAfter(0.01, true, [&] { engineCalls.push_back(frame); })); }));
    RuleTimer first;
    RuleTimer second;
    first.start(0.05, false, 0);
    for (int i = 0; i < 60; ++i) {
        ++frame;
        frames(1);
        first.step(1.0 / 60, frame, [&] { second.start(0.01, true, frame); });
        second.step(1.0 / 60, frame, [&] { ruleCalls.push_back(frame); });
    }
    ASSERT_FALSE(engineCalls.empty());
    EXPECT_EQ(ruleCalls, engineCalls);
}

TEST_F(RuleTimerTest, AStoppedTimerCallsNoMoreAndARestartedOneCountsFromItsStart)
{
    RuleTimer timer;
    int calls = 0;
    timer.start(0.05, true, 0);
    std::uint64_t frame = 0;
    for (int i = 0; i < 3; ++i)
        timer.step(1.0 / 60, ++frame, [&] { ++calls; });
    EXPECT_EQ(calls, 1); // 3/60 = 0.05
    timer.stop();
    timer.step(1.0, ++frame, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    timer.start(0.05, true, frame);
    timer.step(1.0 / 60, ++frame, [&] { ++calls; });
    timer.step(1.0 / 60, ++frame, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    timer.step(1.0 / 60, ++frame, [&] { ++calls; });
    EXPECT_EQ(calls, 2);
}
