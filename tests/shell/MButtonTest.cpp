/*
 * Drives one key button with simulated touches and checks when it reports a click, which image it
 * shows and how far its touch rectangle reaches. The fixture puts the button on a layer next to
 * the board and makes a recorder its listener, so a test sends touches through the runtime and
 * then reads the recorder and the button's texture. The bounding box is taken once, at set-up, so
 * points worked out from it still describe the button as it was before a test changes its scale or
 * insets.
 */
#include "shell/MButton.h"

#include "support/GameFixture.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

class ClickRecorder final : public OnClickListener {
public:
    void onClick(engine::Node* node) override { clicked.push_back(node); }
    std::vector<engine::Node*> clicked;
};

// One key on a layer of its own at (100, 100).
class MButtonTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        launch();
        holder = engine::Layer::create();
        board()->parent()->addChild(holder, 1);
        button = MButton::create("key_5_n.png", "key_5.png");
        // A failed load gives an empty pointer, and the next line would dereference it.
        ASSERT_TRUE(button);
        button->setPosition(100, 100);
        button->setOnClickListener(&recorder);
        holder->addChild(button);
        box = button->boundingBox();
    }

    // The normal image's name, key_5_n.png, does not contain key_5.png, so a substring search
    // tells the two images apart whatever directory precedes them.
    bool isPressedLook() const { return button->texture()->path().find("key_5.png") != std::string::npos; }
    engine::Vec2 middle() const { return { box.minX() + box.size.width / 2, box.minY() + box.size.height / 2 }; }

    engine::RefPtr<engine::Layer> holder;
    engine::RefPtr<MButton> button;
    engine::Rect box;
    ClickRecorder recorder;
};

TEST_F(MButtonTest, aMissingNormalImageMakesNoButton)
{
    EXPECT_FALSE(MButton::create("no-such-key.png", "key_5.png"));
}

TEST_F(MButtonTest, thePressIsReportedAtTouchDownAndLiftingReportsNothing)
{
    runtime().touchDown({ middle() });
    EXPECT_EQ(recorder.clicked, std::vector<engine::Node*> { button.get() });
    EXPECT_TRUE(isPressedLook());
    runtime().touchUp({ { 600, 1200 } });
    EXPECT_EQ(recorder.clicked.size(), 1u);
    EXPECT_FALSE(isPressedLook());
}

TEST_F(MButtonTest, insetsWidenTheTouchRectangleOnTheirSideOnly)
{
    button->hitInsetLeft = 10;
    button->hitInsetTop = 20;
    struct Case {
        engine::Vec2 point;
        bool presses;
    };
    // Both limits are inclusive: with a left inset of 10, minX - 10 still presses and minX - 11
    // misses. The right and bottom sides have no inset, so one unit beyond them is already a miss.
    const Case cases[] = {
        { { box.minX() - 10, middle().y }, true },
        { { box.minX() - 11, middle().y }, false },
        { { box.maxX() + 1, middle().y }, false },
        { { middle().x, box.maxY() + 20 }, true },
        { { middle().x, box.maxY() + 21 }, false },
        { { middle().x, box.minY() - 1 }, false },
    };
    for (const Case& c : cases) {
        recorder.clicked.clear();
        runtime().tap(c.point);
        EXPECT_EQ(recorder.clicked.size(), c.presses ? 1u : 0u) << c.point.x << ", " << c.point.y;
    }
}

TEST_F(MButtonTest, theTouchRectangleFollowsTheButtonsScale)
{
    button->setScale(2);
    runtime().tap({ box.maxX() + box.size.width / 4, middle().y });
    EXPECT_EQ(recorder.clicked.size(), 1u);
}

TEST_F(MButtonTest, aHiddenButtonTakesNoTouch)
{
    button->setVisible(false);
    runtime().tap(middle());
    EXPECT_TRUE(recorder.clicked.empty());
    EXPECT_FALSE(isPressedLook());
}

TEST_F(MButtonTest, onAHiddenParentTheKeySwallowsTheTouchButReportsNoPressAndStaysPressed)
{
    // Counts the touches that get past the key to a listener on the board. Zero shows that the key
    // took the touch although it reported nothing.
    int heardBehind = 0;
    auto behind = engine::TouchAllAtOnceListener::create();
    behind->onTouchesBegan = [&](const engine::TouchList&, engine::Event&) { ++heardBehind; };
    engine::Director::instance().eventDispatcher().addListenerWithSceneGraphPriority(behind, board());
    holder->setVisible(false);
    runtime().tap(middle());
    EXPECT_TRUE(recorder.clicked.empty());
    EXPECT_EQ(heardBehind, 0);
    EXPECT_TRUE(isPressedLook());
    holder->setVisible(true);
    runtime().touchUp({ { 0, 0 } });
    EXPECT_FALSE(isPressedLook());
}

} // namespace
