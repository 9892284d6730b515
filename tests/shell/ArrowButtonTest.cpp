/*
 * Checks how a direction pad turns touches into arms. The hit test is asked directly through
 * check(), with offsets from the pad's centre, while presses go through the touch dispatcher, so
 * that the arm's picture, the click and the listener's calls can be seen together. SetUp has to
 * launch the game first, because the pad under test hangs on the parent of the running board.
 * Tests that look at sounds empty the record before they press.
 */
#include "shell/ArrowButton.h"

#include "support/GameFixture.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Keeps the reported directions in order, so that a repeated report shows as clearly as a missing
// one.
class DirectionRecorder final : public ArrowButtonListener {
public:
    void onClickArrow(int direction) override { directions.push_back(direction); }
    std::vector<int> directions;
};

// A pad of its own on a layer at the origin, centred at (360, 484).
class ArrowButtonTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        launch();
        pad = ArrowButton::create();
        pad->setPosition(centre);
        pad->setListener(&recorder);
        // Above the board, so that the board's own pad is not in the way.
        board()->parent()->addChild(pad, 1);
    }

    // A positive dy lies towards the up arm. The touch goes straight to the pad, past the
    // dispatcher, so no press has to be released between two cases.
    int check(float dx, float dy) const
    {
        auto touch = engine::Touch::create(0, centre + engine::Vec2 { dx, dy });
        return pad->check(*touch);
    }

    engine::Vec2 centre { 360, 484 };
    DirectionRecorder recorder;
    engine::RefPtr<ArrowButton> pad;
};

TEST_F(ArrowButtonTest, theHitTestPicksTheArmByTheTouchsAngle)
{
    struct Case {
        float dx;
        float dy;
        int direction;
    };
    // The arm follows from the sine, dy over the distance from the centre. At (10, 80) it is 80 /
    // 80.6 = 0.99, hence up; at the corner (124, 84) it is 84 / 149.8 = 0.56, still above the
    // threshold, so up wins although the touch lies further out sideways.
    const Case cases[] = {
        { 100, 10, ArrowButton::Right },
        { 10, 80, ArrowButton::Up },
        { -50, -50, ArrowButton::Down },
        { -100, 10, ArrowButton::Left },
        { 10, -80, ArrowButton::Down },
        // Off the pad's 248 x 168 rectangle; its edges belong to it.
        { 125, 0, ArrowButton::None },
        { 0, 85, ArrowButton::None },
        { -124.5f, 0, ArrowButton::None },
        { 0, -84.5f, ArrowButton::None },
        { 124, 0, ArrowButton::Right },
        { -124, 0, ArrowButton::Left },
        { 0, 84, ArrowButton::Up },
        { 0, -84, ArrowButton::Down },
        { 124, 84, ArrowButton::Up },
        { -124, -84, ArrowButton::Down },
        // The exact centre has no angle and answers left.
        { 0, 0, ArrowButton::Left },
        // Straight above and below the centre: the vertical arms.
        { 0, 1, ArrowButton::Up },
        { 0, -1, ArrowButton::Down },
        // A sine of 0.5004, between the right threshold (0.49977) and the
        // left one (0.50115): the horizontal arm on the left, not on the right.
        { 100, 57.8f, ArrowButton::Up },
        { -100, 57.8f, ArrowButton::Left },
        { 100, -57.8f, ArrowButton::Down },
        { -100, -57.8f, ArrowButton::Left },
        // A sine of 0.4991, below both.
        { 100, 57.6f, ArrowButton::Right },
        { -100, 57.6f, ArrowButton::Left },
    };
    for (const Case& c : cases)
        EXPECT_EQ(check(c.dx, c.dy), c.direction) << "dx " << c.dx << ", dy " << c.dy;
}

TEST_F(ArrowButtonTest, thePadsRectangleScalesWithTheScreen)
{
    // Set after the pad was built, so the rectangle has to be worked out when the touch is
    // checked. At half size it is 124 x 84, which reaches 62 points sideways and 42 up or down
    // from the centre.
    engine::Director::instance().setContentScaleFactor(2); // a screen 640 points high
    EXPECT_EQ(check(62, 5), ArrowButton::Right);
    EXPECT_EQ(check(62.5f, 0), ArrowButton::None);
    EXPECT_EQ(check(0, 42), ArrowButton::Up);
    EXPECT_EQ(check(0, 42.5f), ArrowButton::None);
}

TEST_F(ArrowButtonTest, aPressShowsTheArmPressedClicksOnceAndReportsIt)
{
    sounds().takePlayed();
    runtime().touchDown({ centre + engine::Vec2 { 60, 0 } });
    advance(1);
    EXPECT_EQ(recorder.directions, std::vector<int> { ArrowButton::Right }) << "holding does not repeat";
    EXPECT_EQ(sounds().takePlayed(), std::vector<std::string> { "tack.ogg" });
    // The name "key_right.png" does not occur within "key_right_n.png", so this search tells the
    // pressed picture from the normal one.
    EXPECT_NE(pad->rightArm->texture()->path().find("key_right.png"), std::string::npos);
    runtime().touchUp({ centre + engine::Vec2 { 60, 0 } });
    EXPECT_NE(pad->rightArm->texture()->path().find("key_right_n.png"), std::string::npos);
    EXPECT_EQ(recorder.directions.size(), 1u) << "releasing reports nothing";
}

TEST_F(ArrowButtonTest, onlyTheFirstTouchOfAnEventCounts)
{
    sounds().takePlayed();
    // The second touch alone would press the up arm, but the first one lies off the pad and
    // decides for the whole event.
    runtime().touchDown({ { 20, 20 }, centre + engine::Vec2 { 0, 60 } });
    EXPECT_TRUE(recorder.directions.empty());
    EXPECT_TRUE(sounds().takePlayed().empty());
    EXPECT_EQ(pad->activeDirection, ArrowButton::None);
}

TEST_F(ArrowButtonTest, aSecondFingerOffThePadLeavesTheHeldArmPressedUntilThePadIsPressedAgain)
{
    auto& dispatcher = engine::Director::instance().eventDispatcher();
    dispatcher.handleTouchesBegan({ { 1, centre + engine::Vec2 { 0, 60 } } });
    dispatcher.handleTouchesBegan({ { 2, { 20, 20 } } });
    dispatcher.handleTouchesEnded({ { 1, centre + engine::Vec2 { 0, 60 } } });
    dispatcher.handleTouchesEnded({ { 2, { 20, 20 } } });
    // Both fingers are up by now and the pressed picture is still there. The tap below presses the
    // same arm afresh, and its release brings back the normal picture.
    EXPECT_NE(pad->upArm->texture()->path().find("key_up.png"), std::string::npos);
    runtime().tap(centre + engine::Vec2 { 0, 60 });
    EXPECT_NE(pad->upArm->texture()->path().find("key_up_n.png"), std::string::npos);
    EXPECT_EQ(recorder.directions, (std::vector<int> { ArrowButton::Up, ArrowButton::Up }));
}

TEST_F(ArrowButtonTest, theArmsMeetAtThePadsCentre)
{
    EXPECT_EQ(pad->leftArm->boundingBox().maxX(), 0);
    EXPECT_EQ(pad->rightArm->boundingBox().minX(), 0);
    EXPECT_EQ(pad->upArm->boundingBox().minY(), 0);
    EXPECT_EQ(pad->downArm->boundingBox().maxY(), 0);
}

} // namespace
