// Death, the game-over display and the way back to the menu, and what going
// to the background does in each of these states.
#include "GameScreenFixture.h"
#include "display/MenuScreen.h"
#include "display/SSentense.h"
#include "engine/Layer.h"

#include <gtest/gtest.h>

namespace {

// Drives a game into a collision with the snake's own body, then moves time on and checks what the
// screen, host, sounds and settings hold at each stage. Each test starts from dieOnTheNextMove(),
// so its time zero is the tick of the fatal move: the score display follows at 1.5 s and the menu
// at 4.5 s. Two tests go to the background during one of these waits, then run on long enough to
// show that the interrupted steps do not arrive later.
class GameOverTest : public GameScreenFixture {
protected:
    // A game of type 2 whose next regular move runs the head into its body.
    void dieOnTheNextMove()
    {
        launchWith(4, 2);
        openGame(false);
        // Preset to true, so that a false read after the collision proves that death cleared it.
        settings().setBool("saved", true);
        placeFood({ 6, 7 });
        // The head at (3, 4) steps right onto (3, 5), the sixth of seven points. The move gives up
        // just the last point, (3, 6), so (3, 5) is still occupied.
        placeSnake({ { 3, 4 }, { 3, 3 }, { 4, 3 }, { 4, 4 }, { 4, 5 }, { 3, 5 }, { 3, 6 } }, Direction::right);
        state().score() = 12;
        game()->updateScore();
        ticks(6);
    }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> lines;
        for (auto& child : board()->currentScreen()->children())
            if (auto* line = dynamic_cast<SSentense*>(child.get()))
                lines.push_back(line->text());
        return lines;
    }
};

TEST_F(GameOverTest, DeathReportsToTheHostFirstAndFreezesTheField)
{
    dieOnTheNextMove();
    GameScreen* screen = game();
    EXPECT_TRUE(GameScreenAccess(*screen).gameOver());
    EXPECT_FALSE(GameScreenAccess(*screen).running());
    EXPECT_EQ(host().takeCalls(), (std::vector<HostCall> { { "submitScore", { 2, 12 } } }));
    EXPECT_EQ(sounds().takePlayed(), (std::vector<std::string> { "sound_die.ogg" }));
    // With a default of true, a missing key fails here just like one that was not cleared.
    EXPECT_FALSE(settings().getBool("saved", true));
    ASSERT_TRUE(GameScreenAccess(*screen).deadHead());
    EXPECT_EQ(GameScreenAccess(*screen).deadHead()->kind, SNode::kindHead);
    EXPECT_EQ(GameScreenAccess(*screen).deadHead()->facing, directionNumber(Direction::right));
    EXPECT_EQ(GameScreenAccess(*screen).deadHead()->position(), bodyCell(3, 5).position());
    EXPECT_EQ(screen->children().back().get(), GameScreenAccess(*screen).deadHead().get());
    // The loop has stopped and keys do nothing.
    std::vector<Cell> deadBody = body();
    press(2);
    press(-6);
    // Ends 0.1 s before the field gives way to the score display.
    advance(1.4);
    EXPECT_EQ(game(), screen);
    EXPECT_EQ(body(), deadBody);
}

TEST_F(GameOverTest, ScoreShowsAfterOneAndAHalfSecondsAndTheMenuThreeSecondsLater)
{
    dieOnTheNextMove();
    advance(1.45);
    EXPECT_EQ(texts(), (std::vector<std::string> { "0012" }));
    advance(0.1);
    EXPECT_EQ(texts(), (std::vector<std::string> { "Your score", "12" }));
    GameScreen* screen = game();
    // The wiped screen's tint, a second tint, and the two lines.
    ASSERT_EQ(screen->childCount(), 4u);
    float p = scalef(4);
    auto* number = dynamic_cast<SSentense*>(screen->children()[3].get());
    EXPECT_EQ(screen->children()[2]->position(), (engine::Vec2 { 20 * p, 40 * p }));
    // Half the number's width is taken off 48, so a score of any length is centred on dot 48.
    EXPECT_EQ(number->position(), (engine::Vec2 { static_cast<float>(48 - number->widthInDots / 2) * p, 15 * p }));
    advance(2.9);
    EXPECT_EQ(game(), screen);
    // The score reaches the board together with the menu, so at about 4.45 s it is still 0.
    EXPECT_EQ(board()->pendingScore(), 0);
    advance(0.15);
    auto* menu = screenAs<MenuScreen>();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->hasSavedGame);
    EXPECT_EQ(board()->pendingScore(), 12);
}

TEST_F(GameOverTest, BackgroundWhileDyingLeavesForTheMenuWithoutSubmitting)
{
    dieOnTheNextMove();
    advance(0.5);
    application().didEnterBackground();
    application().willEnterForeground();
    auto* menu = screenAs<MenuScreen>();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->hasSavedGame);
    EXPECT_FALSE(settings().getBool("saved", true));
    // Five seconds outlast the whole 4.5 s sequence, so a delayed step still running would show up
    // as a pending score of 12.
    advance(5);
    EXPECT_EQ(board()->pendingScore(), 0);
    EXPECT_NE(screenAs<MenuScreen>(), nullptr);
}

TEST_F(GameOverTest, BackgroundOnTheScoreDisplayLeavesWithoutSubmitting)
{
    dieOnTheNextMove();
    advance(2);
    ASSERT_EQ(texts().front(), "Your score");
    application().didEnterBackground();
    application().willEnterForeground();
    ASSERT_NE(screenAs<MenuScreen>(), nullptr);
    advance(5);
    EXPECT_EQ(board()->pendingScore(), 0);
}

} // namespace
