/*
 * Checks that desktop keys and controller buttons act as fingers on the phone's controls. The
 * first fixture uses a bare scene whose listener writes down each touch, with a made-up lookup
 * from key code to position, so ids and places can be compared exactly. The second launches the
 * real game and judges the same controls by the menu selection, the stored setting and the sounds
 * played. Both need the desktop build.
 */
#ifdef SNAKE_HAVE_DESKTOP

#include "app/DesktopControls.h"

#include "display/ListView.h"
#include "display/MenuScreen.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "support/GameFixture.h"

#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

using engine::ControllerButton;
using engine::KeyCode;
using engine::Vec2;

// One touch as the listener saw it, copied so that it can be compared after the dispatch is over.
struct Seen {
    bool began;
    int id;
    Vec2 location;
};

// A running scene whose one listener records every touch, and controls that
// find a control for every code but 0: code c sits at (100 + c, 500 + c).
class DesktopControlsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The director is shared by the whole process, so it is reset before the test and again in
        // TearDown. The listener holds `this` and must not be called once the fixture is gone.
        auto& director = engine::Director::instance();
        director.reset();
        auto scene = engine::Scene::create();
        auto node = engine::Node::create();
        scene->addChild(node);
        auto listener = engine::TouchAllAtOnceListener::create();
        listener->onTouchesBegan = [this](const engine::TouchList& touches, engine::Event&) { record(true, touches); };
        listener->onTouchesEnded = [this](const engine::TouchList& touches, engine::Event&) { record(false, touches); };
        director.eventDispatcher().addListenerWithSceneGraphPriority(listener, node.get());
        director.runScene(scene);
    }
    void TearDown() override { engine::Director::instance().reset(); }

    void record(bool began, const engine::TouchList& touches)
    {
        for (auto* touch : touches)
            seen.push_back({ began, touch->id(), touch->location() });
    }
    static std::optional<Vec2> centreOf(int code)
    {
        if (code == 0)
            return std::nullopt;
        // Each code has its own point, so the location tells which control was touched: code -5
        // gives (95, 495).
        return Vec2 { 100.0f + code, 500.0f + code };
    }

    DesktopControls controls { centreOf };
    std::vector<Seen> seen;
};

TEST_F(DesktopControlsTest, EachKeyTouchesItsControlWhileHeld)
{
    // Enter and F1 share code -5, Backspace and F2 share -6; the other keys each have a code of
    // their own.
    const std::pair<KeyCode, int> table[] = {
        { KeyCode::Digit1, 1 },
        { KeyCode::Digit5, 5 },
        { KeyCode::Digit9, 9 },
        { KeyCode::Up, -1 },
        { KeyCode::Down, -2 },
        { KeyCode::Left, -3 },
        { KeyCode::Right, -4 },
        { KeyCode::Enter, -5 },
        { KeyCode::F1, -5 },
        { KeyCode::Backspace, -6 },
        { KeyCode::F2, -6 },
        { KeyCode::F3, -7 },
        { KeyCode::F4, -8 },
    };
    for (auto [key, code] : table) {
        SCOPED_TRACE(code);
        // Starts the record afresh, so that entry 0 is this key's press and entry 1 its release.
        seen.clear();
        controls.keyPressed(key);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_TRUE(seen[0].began);
        EXPECT_EQ(seen[0].location, (Vec2 { 100.0f + code, 500.0f + code }));
        EXPECT_GE(seen[0].id, DesktopControls::firstTouchId);
        controls.keyReleased(key);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_FALSE(seen[1].began);
        // A release must carry the id and place of its press, or the dispatcher could not match it
        // to the finger that is down.
        EXPECT_EQ(seen[1].id, seen[0].id);
        EXPECT_EQ(seen[1].location, seen[0].location);
    }
    EXPECT_EQ(engine::Director::instance().eventDispatcher().activeTouchCount(), 0u);
}

TEST_F(DesktopControlsTest, KeysWithoutAControlTouchNothing)
{
    // Digit0 has code 0, the one for which centreOf finds nothing.
    controls.keyPressed(KeyCode::Digit0);
    controls.keyReleased(KeyCode::Digit0);
    controls.keyReleased(KeyCode::F3) /* never pressed */;
    // F3 has a control in the fixture's lookup; here the lookup finds none for any code, so the
    // same key must stay without effect.
    DesktopControls none([](int) { return std::optional<Vec2>(); });
    none.keyPressed(KeyCode::F3);
    none.keyReleased(KeyCode::F3);
    EXPECT_TRUE(seen.empty());
}

TEST_F(DesktopControlsTest, TwoKeysOfOneControlAreTwoFingersAndAHeldKeyDoesNotPressAgain)
{
    controls.keyPressed(KeyCode::Enter);
    controls.keyPressed(KeyCode::F1);
    // Enter is still down, so this repeat adds no touch: three presses leave two entries.
    controls.keyPressed(KeyCode::Enter);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].id, seen[1].id);
    EXPECT_EQ(engine::Director::instance().eventDispatcher().activeTouchCount(), 2u);
    // Each release ends the finger of its own key, even though F1 went down last and goes up
    // first.
    controls.keyReleased(KeyCode::F1);
    controls.keyReleased(KeyCode::Enter);
    EXPECT_EQ(engine::Director::instance().eventDispatcher().activeTouchCount(), 0u);
}

TEST_F(DesktopControlsTest, ControllerSoftButtonsTouchTheSoftKeys)
{
    controls.controllerButtonPressed(ControllerButton::A);
    controls.controllerButtonPressed(ControllerButton::B);
    controls.controllerButtonReleased(ControllerButton::A);
    controls.controllerButtonReleased(ControllerButton::B);
    ASSERT_EQ(seen.size(), 4u);
    // A touches the control of code -5 at (100 - 5, 500 - 5), and B that of -6.
    EXPECT_EQ(seen[0].location, (Vec2 { 95, 495 }));
    EXPECT_EQ(seen[1].location, (Vec2 { 94, 494 }));
    EXPECT_NE(seen[0].id, seen[1].id);
    // A key and a controller button may be held together on one control, so their touches need
    // different ids.
    for (auto key : { KeyCode::Enter, KeyCode::F1, KeyCode::Backspace, KeyCode::F4 }) {
        EXPECT_NE(DesktopControls::touchIdForKey(key), seen[0].id);
        EXPECT_NE(DesktopControls::touchIdForKey(key), seen[1].id);
    }
}

// The same controls on the real board of a launched game.
class DesktopControlsOnBoardTest : public GameFixture {
protected:
    MenuScreen* menu() const { return screenAs<MenuScreen>(); }
    DesktopControls controls;
};

TEST_F(DesktopControlsOnBoardTest, SettingsKeyThenEnterTogglesSoundWithTwoClicks)
{
    launch();
    // Throws away what the launch itself played, so that just the clicks of the keys are counted
    // below.
    sounds().takePlayed();
    controls.keyPressed(KeyCode::F3);
    controls.keyReleased(KeyCode::F3);
    controls.keyPressed(KeyCode::Enter);
    controls.keyReleased(KeyCode::Enter);
    // The fallback is true, so this passes only if false was really stored.
    EXPECT_FALSE(settings().getBool("sound", true));
    EXPECT_EQ(sounds().takePlayed(), (std::vector<std::string> { "tack.ogg", "tack.ogg" }));
}

TEST_F(DesktopControlsOnBoardTest, ArrowKeysPressThePadAndTheControllerPadIsSilent)
{
    launch();
    ASSERT_NE(menu(), nullptr);
    sounds().takePlayed();
    controls.keyPressed(KeyCode::Down);
    controls.keyReleased(KeyCode::Down);
    // The click on the pad moves the selection down one row, from 0 to 1.
    EXPECT_EQ(menu()->mainList->selected, 1);
    EXPECT_EQ(sounds().takePlayed(), (std::vector<std::string> { "tack.ogg" }));

    // The controller goes on from row 1: Down leads to 2, then Up back to 1, already at the press
    // and before any release.
    controls.controllerButtonPressed(ControllerButton::Down);
    controls.controllerButtonReleased(ControllerButton::Down);
    EXPECT_EQ(menu()->mainList->selected, 2);
    controls.controllerButtonPressed(ControllerButton::Up);
    EXPECT_EQ(menu()->mainList->selected, 1);
    EXPECT_TRUE(sounds().takePlayed().empty()) << "the game-pad operations send codes without a click";
}

TEST_F(DesktopControlsOnBoardTest, IosLayoutArrowKeysPressTheIosButtons)
{
    // Must come before the launch, because the layout is chosen once at start-up.
    setIosLayout(true);
    launch();
    ASSERT_NE(menu(), nullptr);
    controls.keyPressed(KeyCode::Down);
    controls.keyReleased(KeyCode::Down);
    controls.keyPressed(KeyCode::Down);
    controls.keyReleased(KeyCode::Down);
    controls.keyPressed(KeyCode::Up);
    // Two Downs and one Up go 1, 2, 1. The last key is still held, so the press alone has moved
    // the selection.
    EXPECT_EQ(menu()->mainList->selected, 1);
}

} // namespace

#endif
