/*
 * Runs actions through Director frames and checks when their call-backs fire. Most tests take a
 * node in a running scene from runningNode, give it a Delay followed by a CallBack, often
 * repeated, and advance time with frames, which steps 1/60 second unless told otherwise. Time
 * moves only in those steps, so each expected count follows from frames times step length divided
 * by the delay. The call-backs write to locals captured by reference, which must outlive the last
 * frame that can fire them.
 */
#include "engine/Action.h"

#include "EngineFixture.h"
#include "engine/Layer.h"

#include <thread>

using namespace engine;

class ActionTest : public EngineFixture {
protected:
    RefPtr<Node> runningNode()
    {
        scene_ = runScene();
        auto node = Node::create();
        scene_->addChild(node);
        return node;
    }
    // The delay comes first in each round, so the first call is due after one delay and not at the
    // start.
    RefPtr<Action> repeatedCall(double delay, std::function<void()> call)
    {
        return RepeatForever::create(Sequence::create(Delay::create(delay), CallBack::create(std::move(call))));
    }
    RefPtr<Scene> scene_;
};

TEST_F(ActionTest, RepeatedDelayDoesNotDriftOverAMinuteOfFrames)
{
    auto node = runningNode();
    int fired = 0;
    node->runAction(repeatedCall(0.048607, [&] { ++fired; }));
    frames(60 * 60);
    // 60 / 0.048607 = 1234.4
    EXPECT_NEAR(fired, 1234, 1);
}

TEST_F(ActionTest, LongFrameCatchesUpEveryIntervalThatFits)
{
    auto node = runningNode();
    std::vector<double> firedAt;
    node->runAction(repeatedCall(0.048607, [&] { firedAt.push_back(Director::instance().time()); }));
    // Ten rounds use 0.48607 of the 0.5 and the remaining 0.01393 must carry over. With the next
    // 0.05 that makes 0.06393, enough for one more round.
    frames(1, 0.5);
    EXPECT_EQ(firedAt.size(), 10u); // 0.5 / 0.048607 = 10.3
    frames(1, 0.05);
    EXPECT_EQ(firedAt.size(), 11u); // 0.55 / 0.048607 = 11.3
    frames(1, 0.03);
    EXPECT_EQ(firedAt.size(), 11u); // 0.58 / 0.048607 = 11.9
    frames(1, 0.01);
    EXPECT_EQ(firedAt.size(), 12u); // the twelfth at 0.5833
}

TEST_F(ActionTest, DelayThenCallBackFiresOnceAtItsFrame)
{
    auto node = runningNode();
    int fired = 0;
    node->runAction(Sequence::create(Delay::create(0.1), CallBack::create([&] { ++fired; })));
    // 5/60 = 0.083 is still short of the delay.
    frames(5);
    EXPECT_EQ(fired, 0);
    frames(1); // 6/60 = 0.1
    EXPECT_EQ(fired, 1);
    frames(30);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(node->runningActionCount(), 0u);
}

TEST_F(ActionTest, StoppingAllActionsFromOwnCallBackIsSafe)
{
    auto node = runningNode();
    int fired = 0;
    int otherFired = 0;
    node->runAction(repeatedCall(0.01, [&] {
        ++fired;
        node->stopAllActions();
    }));
    node->runAction(repeatedCall(0.01, [&] { ++otherFired; }));
    // Ten rounds of 0.01 fit in this one frame, so a catch-up that ignored the stop would show as
    // a higher count.
    frames(1, 0.1);
    EXPECT_EQ(fired, 1); // stopped at once, no catch-up after the stop
    EXPECT_EQ(otherFired, 0); // stopped before its turn in the same update
    frames(10);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(node->runningActionCount(), 0u);
}

TEST_F(ActionTest, RemovingNodeOrParentFromOwnCallBackIsSafe)
{
    scene_ = runScene();
    auto parent = Node::create();
    scene_->addChild(parent);
    // A raw pointer, so the test keeps no reference to the child once made goes out of scope.
    Node* child = nullptr;
    {
        auto made = Node::create();
        child = made.get();
        parent->addChild(made);
    }
    int fired = 0;
    child->runAction(Sequence::create(Delay::create(0.01), CallBack::create([&] {
        ++fired;
        parent->removeFromParent();
        parent = nullptr; // the last outside reference: only the running action keeps them now
        child->setTag(7); // still alive until the call-back returns
    })));
    frames(3);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(scene_->childCount(), 0u);
}

TEST_F(ActionTest, ActionsOfNodesOutsideTheSceneWaitAndDieWithTheNode)
{
    scene_ = runScene();
    int fired = 0;
    {
        auto detached = Node::create();
        detached->runAction(repeatedCall(0.01, [&] { ++fired; }));
        frames(10);
        EXPECT_EQ(fired, 0);
        scene_->addChild(detached);
        // One frame of 0.0167 holds a single round. Had the ten detached frames counted, about
        // sixteen more calls would arrive here.
        frames(1);
        EXPECT_EQ(fired, 1);
        detached->removeFromParent();
    }
    frames(10);
    EXPECT_EQ(fired, 1);
}

TEST_F(ActionTest, ZeroDelayRepetitionRunsOnceAFrameInsteadOfHanging)
{
    auto node = runningNode();
    int fired = 0;
    // A zero delay fits into a frame without end, so the catch-up must stop after one round.
    node->runAction(repeatedCall(0, [&] { ++fired; }));
    frames(3);
    EXPECT_EQ(fired, 3);
}

TEST_F(ActionTest, StoppedFrameLoopFreezesTimeAndActions)
{
    auto node = runningNode();
    int fired = 0;
    node->runAction(repeatedCall(0.05, [&] { ++fired; }));
    Director::instance().stopFrameLoop();
    frames(60);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(Director::instance().time(), 0);
    Director::instance().startFrameLoop();
    // 3/60 = 0.05 is just one round, which shows that the 60 stopped frames left no time to catch
    // up.
    frames(3);
    EXPECT_EQ(fired, 1);
}

TEST_F(ActionTest, SchedulerSaysWhenAFrameWouldDoNothingAndQueuedTasksWakeIt)
{
    auto& director = Director::instance();
    auto node = runningNode();
    EXPECT_FALSE(director.hasScheduledWork());
    node->runAction(Sequence::create(Delay::create(0.05), CallBack::create([] {})));
    EXPECT_TRUE(director.hasScheduledWork());
    frames(4);
    EXPECT_FALSE(director.hasScheduledWork());

    int wakeUps = 0;
    director.setTaskWakeUp([&] { ++wakeUps; });
    bool ran = false;
    // The join puts the worker's writes before the reads below. Queueing wakes the loop, but the
    // task itself waits for the next frame.
    std::thread([&] { director.runOnMainThread([&] { ran = true; }); }).join();
    EXPECT_EQ(wakeUps, 1);
    EXPECT_TRUE(director.hasScheduledWork());
    EXPECT_FALSE(ran);
    frames(1);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(director.hasScheduledWork());
}
