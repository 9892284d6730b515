// The bonus target: when and where it comes, its two timers, what it is worth,
// eating it and taking it off the field.
#include "GameScreenFixture.h"
#include "engine/Director.h"

#include <gtest/gtest.h>

namespace {

// Follows the two-by-two bonus target on a launched game screen, from its arrival with a food to
// its end by being eaten, replaced or timed out. Each test opens a new game, then either calls the
// rules directly with no frame run, or lets frames pass and reads the state afterwards. The eating
// tests freeze the bar with placeStillTarget, so the score does not depend on how long the snake
// takes to arrive. The countdown test leaves both timers running and moves the clock with
// runUntil. Sounds already played are taken out first, so a check hears only the step under test.
class BonusTargetTest : public GameScreenFixture {
protected:
    // A target at a given place whose bar stands still at `remaining`.
    void placeStillTarget(Cell origin, int remaining)
    {
        game()->nextBigTarget(origin.row, origin.column, remaining);
        // With the timers running, the six ticks to the next move at level 4 (0.29 s) would cost
        // the bar three columns of 0.095 s each.
        state().rules().stopBonusTimers();
        sounds().takePlayed();
    }

    // Takes an absolute director time and stops at the first frame end at or past it, so it can
    // overshoot by part of a frame. The 1e-9 keeps rounding in the clock from adding one frame
    // more.
    void runUntil(double seconds)
    {
        while (engine::Director::instance().time() < seconds - 1e-9)
            frames(1);
    }
};

TEST_F(BonusTargetTest, SixthFoodBringsATargetWithAFullBarAndItsSound)
{
    launchWith(4, 0);
    openGame(false);
    state().foodCount() = 5;
    state().rules().nextTarget();
    EXPECT_EQ(state().foodCount(), 6);
    ASSERT_TRUE(game()->hasBonus());
    EXPECT_EQ(sounds().takePlayed(), (std::vector<std::string> { "sound_hat_to_xuat_hien.ogg" }));
    EXPECT_TRUE(state().bonusBar()->isVisible());
    EXPECT_EQ(state().bonusBar()->remaining, 45);
    int a = state().bonusRow();
    int b = state().bonusCol();
    struct Quarter {
        Cell cell;
        int variant;
    };
    // Rows grow upward, so (a, b) is the lower-left quarter. The variants run down the left half
    // and then down the right: 0 upper left, 1 lower left, 2 upper right, 3 lower right.
    for (Quarter quarter : { Quarter { { a, b }, 1 }, Quarter { { a + 1, b }, 0 }, Quarter { { a, b + 1 }, 3 },
             Quarter { { a + 1, b + 1 }, 2 } }) {
        const SNode& cell = itemCell(quarter.cell.row, quarter.cell.column);
        EXPECT_EQ(cell.kind, SNode::kindBonus);
        EXPECT_EQ(cell.variant, quarter.variant);
    }
    // The 7th to 10th food bring none, the 11th another.
    for (int count = 7; count <= 10; ++count) {
        state().rules().nextTarget();
        EXPECT_TRUE(sounds().takePlayed().empty()) << "food " << count;
    }
    state().rules().nextTarget();
    EXPECT_EQ(sounds().takePlayed(), (std::vector<std::string> { "sound_hat_to_xuat_hien.ogg" }));
}

TEST_F(BonusTargetTest, WithNoRoomForATargetNoneAppearsAndNothingSounds)
{
    launchWith(4, 0);
    openGame(false);
    // Game type 0 has no walls, so they are marked straight in the rules' grid. No frame runs
    // after this, so the snake does not move among them.
    for (auto& row : state().rules().isWall)
        row.fill(true);
    sounds().takePlayed();
    state().foodCount() = 5;
    state().rules().nextTarget();
    // The food is counted even though its target found no room.
    EXPECT_EQ(state().foodCount(), 6);
    EXPECT_FALSE(game()->hasBonus());
    EXPECT_FALSE(state().bonusBar()->isVisible());
    EXPECT_TRUE(sounds().takePlayed().empty());
}

TEST_F(BonusTargetTest, TargetFitsOnFreeCellsAwayFromTheTopRowAndRightColumn)
{
    launchWith(4, 2);
    openGame(false);
    for (int placement = 0; placement < 300; ++placement) {
        // With -1 for every argument the game picks the place itself, hence the many repetitions.
        game()->nextBigTarget(-1, -1, -1);
        ASSERT_TRUE(game()->hasBonus());
        int a = state().bonusRow();
        int b = state().bonusCol();
        // The limits hold for the origin only. On a field of 8 rows and 16 columns an origin at
        // (6, 14) still has its upper-right quarter at (7, 15).
        EXPECT_LE(a, 6);
        EXPECT_LE(b, 14);
        for (Cell cell : { Cell { a, b }, Cell { a + 1, b }, Cell { a, b + 1 }, Cell { a + 1, b + 1 } }) {
            EXPECT_FALSE(bodyCell(cell.row, cell.column).isWall);
            EXPECT_EQ(bodyCell(cell.row, cell.column).kind, SNode::kindNothing);
        }
    }
}

// T = tickInterval x 15 x 6; the bar loses one column every T / 46.
TEST_F(BonusTargetTest, BarCountsDownAndTheTargetLeavesAfterItsLifetime)
{
    struct Case {
        int level;
        double lifetime;
        double step;
    };
    for (Case c : { Case { 4, 4.3746, 0.0951 }, Case { 1, 6.24, 0.1357 } }) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        // The framework has already run SetUp once, so each case tears that board down before
        // building its own.
        TearDown();
        SetUp();
        launchWith(c.level, 0);
        openGame(false);
        // Keeps the food off row 3, where the snake circles during the wait, and out from under
        // the target.
        placeFood({ 0, 0 });
        double placed = engine::Director::instance().time();
        game()->nextBigTarget(6, 0, ProgressBar::fullCountdown);
        runUntil(placed + 10 * c.step + 0.001);
        EXPECT_EQ(state().bonusBar()->remaining, 35);
        EXPECT_FALSE(state().bonusBar()->isDotLit(0, 41));
        EXPECT_TRUE(state().bonusBar()->isDotLit(0, 35));
        // At level 4 the 45th step comes at 45 x 0.0951 = 4.28 s and empties the bar, but the
        // target stays for one step more, until 4.3746 s.
        runUntil(placed + c.lifetime - 0.02);
        EXPECT_TRUE(game()->hasBonus());
        EXPECT_EQ(state().bonusBar()->remaining, 0);
        runUntil(placed + c.lifetime + 0.02);
        EXPECT_FALSE(game()->hasBonus());
        EXPECT_EQ(state().bonusRow(), GameScreen::bonusRemoved);
        EXPECT_FALSE(state().bonusBar()->isVisible());
        EXPECT_EQ(itemCell(6, 0).kind, SNode::kindNothing);
    }
}

TEST_F(BonusTargetTest, FoodUnderTheTargetComesBackWhenTheTargetLeaves)
{
    launchWith(4, 0);
    openGame(false);
    // The target covers (6, 0), (6, 1), (7, 0) and (7, 1), so this food lies beneath its
    // lower-right quarter.
    placeFood({ 6, 1 });
    placeStillTarget({ 6, 0 }, ProgressBar::fullCountdown);
    EXPECT_EQ(itemCell(6, 1).kind, SNode::kindBonus);
    state().rules().removeBigTarget();
    EXPECT_EQ(itemCell(6, 1).kind, SNode::kindFood);
    EXPECT_EQ(itemCell(6, 0).kind, SNode::kindNothing);
    EXPECT_TRUE(game()->hasFood());
}

TEST_F(BonusTargetTest, EnteringAnyQuarterScoresButGrowthWaitsForTheOrigin)
{
    launchWith(4, 0);
    openGame(false);
    placeFood({ 0, 0 });
    // The head (3, 4) moves into the upper-right quarter (3, 5).
    placeStillTarget({ 2, 4 }, 30);
    ticks(6);
    EXPECT_EQ(head(), (Cell { 3, 5 }));
    // A full bar of 45 is worth 220 at this level, and 220 x 30 / 45 = 146.67 is cut to 146.
    EXPECT_EQ(state().score(), 146);
    EXPECT_FALSE(game()->hasBonus());
    EXPECT_FALSE(state().bonusBar()->isVisible());
    ASSERT_EQ(state().snake()->swallowed.size(), 1u);
    // The swallowed point is the target's origin, not the quarter (3, 5) that the head entered.
    EXPECT_EQ(state().snake()->swallowed[0]->row, 2);
    EXPECT_EQ(state().snake()->swallowed[0]->column, 4);
    EXPECT_EQ(sounds().takePlayed(), (std::vector<std::string> { "sound_an_hat_to.ogg" }));
    // The tail never passes (2, 4) going right along row 3.
    ticks(6 * 4);
    EXPECT_EQ(state().snake()->points.size(), 3u);
}

TEST_F(BonusTargetTest, TargetEatenWithATurnStepScoresSilently)
{
    launchWith(4, 0);
    openGame(false);
    placeFood({ 0, 0 });
    placeStillTarget({ 4, 4 }, ProgressBar::fullCountdown);
    // From the third tick on, a turn key makes the step itself, so the target is eaten inside
    // press and not on a tick.
    ticks(4);
    press(2);
    EXPECT_EQ(head(), (Cell { 4, 4 }));
    EXPECT_EQ(state().score(), 220);
    EXPECT_FALSE(game()->hasBonus());
    EXPECT_TRUE(sounds().takePlayed().empty());
}

TEST_F(BonusTargetTest, FoodUnderTheTargetIsEatenFirstThenTheTarget)
{
    launchWith(4, 0);
    openGame(false);
    placeFood({ 3, 5 });
    placeStillTarget({ 2, 5 }, ProgressBar::fullCountdown);
    ticks(6);
    // The food gives the level, 4, and the target its full 220, both in the one step onto (3, 5).
    EXPECT_EQ(state().score(), 4 + 220);
    ASSERT_EQ(state().snake()->swallowed.size(), 2u);
    EXPECT_EQ(state().snake()->swallowed[1]->row, 2);
    EXPECT_EQ(sounds().takePlayed(), (std::vector<std::string> { "sound_an_hat_nho.ogg", "sound_an_hat_to.ogg" }));
}

// The fifth food's replacement brings a new target, which cannot lie under
// the head, before the target check.
TEST_F(BonusTargetTest, NewTargetFromTheEatenFoodTakesTheOldOnesPlace)
{
    launchWith(4, 0);
    openGame(false);
    placeFood({ 3, 5 });
    placeStillTarget({ 2, 5 }, ProgressBar::fullCountdown);
    // The food at (3, 5) thus becomes the sixth when it is replaced, which is the count that
    // brings a target.
    state().foodCount() = 5;
    ticks(6);
    // Only the food has scored: the old target was gone before the head could be checked against
    // it.
    EXPECT_EQ(state().score(), 4);
    ASSERT_TRUE(game()->hasBonus());
    // An origin in row 2 or 3 and column 4 or 5 would put one quarter on the head at (3, 5);
    // origin (2, 4), for example, reaches it with its upper-right quarter.
    bool underHead
        = (state().bonusRow() == 3 || state().bonusRow() == 2) && (state().bonusCol() == 5 || state().bonusCol() == 4);
    EXPECT_FALSE(underHead);
    EXPECT_EQ(state().bonusBar()->remaining, 45);
}

} // namespace
