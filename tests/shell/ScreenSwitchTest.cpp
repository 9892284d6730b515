/*
 * Checks how the board exchanges screens, and what the back key and the application's background
 * events do to the one on display. A switch changes the current screen and the visibility at once,
 * while the outgoing screen stays attached until the next frame. Recording screens serve where
 * only the switch or the routing of keys matters; the later tests use the real menu, level and
 * game screens and read the outcome from the director, the settings and the host's record.
 */
#include "RecordingScreen.h"
#include "display/LevelScreen.h"
#include "display/MenuScreen.h"
#include "game/GameScreenAccess.h"
#include "shell/SettingsKeys.h"
#include "support/GameFixture.h"

#include <gtest/gtest.h>

namespace {

class ScreenSwitchTest : public GameFixture {
protected:
    bool isOnBoard(const engine::RefPtr<IScreen>& screen) const { return screen->parent() == board(); }
};

TEST_F(ScreenSwitchTest, twoSwitchesInOneFrameHideBothOutgoingScreensAtOnceAndRemoveThemAtTheNextUpdate)
{
    launch();
    frames(1);
    // Holding a reference keeps the menu alive, so that it can still be examined after the board
    // has removed it.
    engine::RefPtr<IScreen> menu = board()->currentScreen();
    auto second = RecordingScreen::create();
    auto third = RecordingScreen::create();
    board()->changeScreen(second);
    board()->changeScreen(third);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_FALSE(second->isVisible());
    EXPECT_TRUE(third->isVisible());
    EXPECT_TRUE(isOnBoard(menu) && isOnBoard(second));
    EXPECT_EQ(board()->currentScreen(), third);
    frames(1);
    EXPECT_FALSE(isOnBoard(menu));
    EXPECT_FALSE(isOnBoard(second));
    // Removal also empties the outgoing screen, even though this test still holds it.
    EXPECT_EQ(menu->childCount(), 0u);
    EXPECT_TRUE(isOnBoard(third));
}

TEST_F(ScreenSwitchTest, aScreenMayReplaceItselfFromItsOwnKeyHandler)
{
    launch();
    auto first = RecordingScreen::create();
    board()->changeScreen(first);
    auto next = RecordingScreen::create();
    bool stillOnBoardInsideHandler = false;
    // The handler runs inside the screen that is being replaced, so that screen and its children
    // have to stay in place until the handler returns.
    first->onKey = [&](int) {
        board()->changeScreen(next);
        stillOnBoardInsideHandler = isOnBoard(first) && first->childCount() > 0;
    };
    board()->onClickArrow(3);
    EXPECT_TRUE(stillOnBoardInsideHandler);
    board()->onClickArrow(3);
    // Arrow 3 arrives as key code -1. The first click goes to the first screen only and the second
    // to its replacement, so each has kept exactly one code.
    EXPECT_EQ(first->codes, std::vector<int> { -1 });
    EXPECT_EQ(next->codes, std::vector<int> { -1 });
}

TEST_F(ScreenSwitchTest, aScreenThatCouldNotBeBuiltLeavesTheCurrentOneOnDisplay)
{
    launch();
    engine::RefPtr<IScreen> menu = board()->currentScreen();
    board()->changeScreen(nullptr);
    frames(1);
    EXPECT_EQ(board()->currentScreen(), menu);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(isOnBoard(menu));
}

TEST_F(ScreenSwitchTest, wipingAScreenLeavesOnlyTheTintInBothLayouts)
{
    for (bool ios : { false, true }) {
        setIosLayout(ios);
        auto screen = RecordingScreen::create();
        // In the iOS layout a new screen has one child besides the tint. Wiping removes that child
        // as well as the added node, so both layouts end with a single child.
        EXPECT_EQ(screen->childCount(), ios ? 2u : 1u);
        screen->addChild(engine::Node::create());
        screen->removeAllChildren();
        ASSERT_EQ(screen->childCount(), 1u);
        auto* tint = dynamic_cast<engine::ColorLayer*>(screen->children()[0].get());
        ASSERT_NE(tint, nullptr);
        EXPECT_EQ(tint->color(), (engine::Color3B { 0, 0, 0 }));
        EXPECT_EQ(tint->opacity(), 20);
        EXPECT_EQ(tint->contentSize(), (engine::Size { 384, 268 }));
    }
}

TEST_F(ScreenSwitchTest, theBackKeyEndsTheAppOnlyFromTheMainMenu)
{
    launch();
    struct Case {
        const char* screen;
        // A function rather than a screen, so that each screen is built only when its turn comes.
        engine::RefPtr<IScreen> (*make)();
        bool ends;
    };
    // The menu has to come last: once the director has ended, the checks that expect it not to
    // have ended would fail.
    const Case cases[] = {
        { "level", [] { return engine::RefPtr<IScreen>(LevelScreen::create()); }, false },
        { "game", [] { return engine::RefPtr<IScreen>(GameScreen::create(false)); }, false },
        { "menu", [] { return engine::RefPtr<IScreen>(MenuScreen::create()); }, true },
    };
    for (const Case& c : cases) {
        board()->changeScreen(c.make());
        runtime().releaseKey(engine::KeyCode::Enter);
        EXPECT_FALSE(engine::Director::instance().hasEnded()) << "another key on the " << c.screen;
        runtime().releaseKey(engine::KeyCode::Back);
        EXPECT_EQ(engine::Director::instance().hasEnded(), c.ends) << "the back key on the " << c.screen;
    }
}

TEST_F(ScreenSwitchTest, goingToTheBackgroundMidGameSavesItAndShowsTheMenuWithoutAScore)
{
    launch();
    board()->changeScreen(GameScreen::create(false));
    frames(30);
    // Without a running game there would be nothing to save, and the checks below would say
    // nothing about saving.
    ASSERT_TRUE(GameScreenAccess(*screenAs<GameScreen>()).running());
    host().takeCalls();
    application().didEnterBackground();
    EXPECT_FALSE(engine::Director::instance().isFrameLoopRunning());
    EXPECT_NE(screenAs<MenuScreen>(), nullptr);
    EXPECT_TRUE(settings().getBool(SettingsKey::saved, false));
    EXPECT_TRUE(host().calls().empty()) << "no score goes to the host";
    EXPECT_EQ(board()->pendingScore(), 0);
    application().willEnterForeground();
    EXPECT_TRUE(engine::Director::instance().isFrameLoopRunning());
    frames(120);
    EXPECT_NE(screenAs<MenuScreen>(), nullptr) << "the game is not resumed by itself";
    EXPECT_TRUE(screenAs<MenuScreen>()->hasSavedGame);
}

TEST_F(ScreenSwitchTest, goingToTheBackgroundOnTheMenuOrTheLevelScreenOnlyStopsTheClock)
{
    launch();
    for (bool level : { false, true }) {
        if (level)
            board()->changeScreen(LevelScreen::create());
        IScreen* before = board()->currentScreen().get();
        double time = engine::Director::instance().time();
        application().didEnterBackground();
        // These frames are requested while the frame loop is stopped, so the time must stay
        // exactly equal.
        frames(10);
        EXPECT_EQ(board()->currentScreen().get(), before);
        EXPECT_EQ(engine::Director::instance().time(), time) << "no frame runs in the background";
        application().willEnterForeground();
        frames(1);
        EXPECT_GT(engine::Director::instance().time(), time);
    }
    // No game was under way, so the key must not exist at all, not even with the value false.
    EXPECT_FALSE(settings().has(SettingsKey::saved));
}

} // namespace
