// The game screen on a launched board: start-up, the tick clock and turns,
// keys, food and the score, drawing the snake into cells, and the mazes.
#include "GameScreenFixture.h"
#include "display/MenuScreen.h"
#include "engine/Director.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Checks the ordinary course of a game: a clock of six ticks per move, turns that come at once or
// wait, food and score, the shapes drawn for the snake, and the walls of each maze. A test writes
// level and game type into the settings, opens a screen, sets up snake or food, and then advances
// by ticks or key presses before reading state and cells. The order matters, because the settings
// must be there before the launch and a redraw sets the move clock back to zero. Tests with many
// cases rebuild the whole board for each one, except the drawing test, which redraws a single
// board. Cells are (row, column), with rows growing upward and the snake's points listed from the
// head.
constexpr Direction up = Direction::up;
constexpr Direction down = Direction::down;
constexpr Direction left = Direction::left;
constexpr Direction right = Direction::right;

class GameScreenTest : public GameScreenFixture { };

TEST_F(GameScreenTest, NewGamePlacesFoodAndDrawsTheFreshSnake)
{
    launchWith(4, 0);
    openGame(false);
    EXPECT_TRUE(state().running());
    EXPECT_EQ(state().foodCount(), 1);
    EXPECT_TRUE(game()->hasFood());
    // The last two points share a cell, so the fresh snake has three points but covers two cells;
    // its first move unfolds it without any growth.
    EXPECT_EQ(body(), (std::vector<Cell> { { 3, 4 }, { 3, 3 }, { 3, 3 } }));
    EXPECT_EQ(bodyCell(3, 4).kind, SNode::kindHead);
    EXPECT_EQ(bodyCell(3, 5).kind, SNode::kindNose);
    EXPECT_EQ(bodyCell(3, 3).kind, SNode::kindTail);
    // The doubled point gives 2 here. A tail on this cell whose neighbour is the separate point
    // (3, 4) faces 3, as in the first drawing case below.
    EXPECT_EQ(bodyCell(3, 3).facing, 2);
    EXPECT_EQ(state().scoreText()->text(), "0000");
}

TEST_F(GameScreenTest, FirstMoveComesOnTheSixthTick)
{
    launchWith(4, 0);
    openGame(false);
    double start = engine::Director::instance().time();
    ticks(5);
    EXPECT_EQ(head(), (Cell { 3, 4 }));
    // The animation step counts the ticks since the last move, so 5 is the last value before the
    // snake moves.
    EXPECT_EQ(state().snake()->animStep, 5);
    ticks(1);
    EXPECT_EQ(body(), (std::vector<Cell> { { 3, 5 }, { 3, 4 }, { 3, 3 } }));
    EXPECT_EQ(state().snake()->stepParity, 1);
    // 0.29164 s, in the frame that ends at 0.3 s.
    EXPECT_NEAR(engine::Director::instance().time() - start, 0.3, 1e-6);
}

TEST_F(GameScreenTest, EveryRedrawRestartsTheSixTickClock)
{
    launchWith(8, 0);
    openGame(false);
    // Food out of row 3 cannot be eaten, so each redraw here comes from a move alone.
    placeFood({ 0, 0 });
    for (int move = 1; move <= 3; ++move) {
        ticks(5);
        EXPECT_EQ(head(), (Cell { 3, 3 + move })) << "before move " << move;
        ticks(1);
        EXPECT_EQ(head(), (Cell { 3, 4 + move })) << "move " << move;
        // Even a cell far from the snake starts its animation again with every move.
        EXPECT_EQ(bodyCell(0, 0).animStep, 0);
    }
}

// Up while heading right: from clock 3 the turn is a step at once, before it
// the request waits for the tick that brings the clock to 3.
TEST_F(GameScreenTest, TurnIsCarriedOutAtOnceFromClockThreeAndDeferredBefore)
{
    for (int clock = 0; clock < 6; ++clock) {
        SCOPED_TRACE("clock " + std::to_string(clock));
        TearDown();
        SetUp();
        launchWith(4, 0);
        openGame(false);
        // The far corner keeps the food away from both the straight path and the turn.
        placeFood({ 0, 15 });
        ticks(clock);
        press(2);
        if (clock >= 3) {
            EXPECT_EQ(body(), (std::vector<Cell> { { 4, 4 }, { 3, 4 }, { 3, 3 } }));
            EXPECT_EQ(state().snake()->direction, up);
            EXPECT_EQ(state().snake()->stepParity, 1);
            EXPECT_EQ(bodyCell(0, 0).animStep, 0);
            // The next regular move is six ticks after the turn.
            ticks(5);
            // The turn has set the clock back to zero: after a press at clock 4, the old count
            // would have moved the snake two ticks later.
            EXPECT_EQ(head(), (Cell { 4, 4 }));
            ticks(1);
            EXPECT_EQ(head(), (Cell { 5, 4 }));
        } else {
            EXPECT_EQ(head(), (Cell { 3, 4 }));
            EXPECT_EQ(state().snake()->pendingTurn, up);
            // Brings the clock to 2, still one short. Pressed at clock 0 this runs two ticks,
            // pressed at clock 2 it runs none.
            ticks(2 - clock);
            EXPECT_EQ(head(), (Cell { 3, 4 }));
            ticks(1);
            EXPECT_EQ(head(), (Cell { 4, 4 }));
            EXPECT_EQ(state().snake()->pendingTurn, std::optional<Direction>());
        }
    }
}

TEST_F(GameScreenTest, LaterRequestOverwritesAPendingTurn)
{
    launchWith(4, 0);
    openGame(false);
    placeFood({ 0, 15 });
    ticks(1);
    press(2);
    ticks(1);
    // Down is measured against the heading, which is still right, and not against the waiting turn
    // up; so it is accepted and takes that turn's place.
    press(8);
    EXPECT_EQ(state().snake()->pendingTurn, down);
    ticks(1);
    EXPECT_EQ(head(), (Cell { 2, 4 }));
    EXPECT_EQ(state().snake()->direction, down);
}

// The digits work like a phone keypad: 2, 4, 6 and 8 are directions, and the corner keys 1, 3, 7
// and 9 turn the snake across its present axis. Key 1, upper left, therefore means up for a snake
// heading right and left for one heading up.
TEST_F(GameScreenTest, KeysSteerByTheTable)
{
    struct Case {
        Direction heading;
        int code;
        Direction direction;
    };
    const Case cases[] = {
        { right, 1, up },
        { right, 3, up },
        { right, 7, down },
        { right, 9, down },
        { up, 1, left },
        { up, 3, right },
        { up, 7, left },
        { up, 9, right },
        { right, 2, up },
        { right, -1, up },
        { right, 8, down },
        { right, -2, down },
        { up, 4, left },
        { up, -3, left },
        { up, 6, right },
        { up, -4, right },
        // Keys on the snake's own axis, and keys without a meaning here.
        { right, 6, right },
        { right, 4, right },
        { up, 8, up },
        { right, 5, right },
        { right, -5, right },
        { right, -7, right },
        { right, -8, right },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("heading " + std::to_string(directionNumber(c.heading)) + ", key " + std::to_string(c.code));
        TearDown();
        SetUp();
        launchWith(4, 0);
        openGame(false);
        placeFood({ 0, 15 });
        // The fresh snake heads right, so only the cases heading up need a new body.
        if (c.heading == up)
            placeSnake({ { 3, 4 }, { 2, 4 }, { 1, 4 } }, up);
        // Past clock 3 an accepted turn is carried out inside press, so the body can be compared
        // right after it.
        ticks(4);
        std::vector<Cell> before = body();
        press(c.code);
        EXPECT_EQ(state().snake()->direction, c.direction);
        // The body moves exactly when the heading changes. A key on the snake's own axis must not
        // buy an extra step.
        EXPECT_EQ(body() != before, c.direction != c.heading);
        EXPECT_EQ(state().snake()->pendingTurn, std::optional<Direction>());
        // None of these keys may leave the game screen.
        EXPECT_NE(screenAs<GameScreen>(), nullptr);
    }
}

TEST_F(GameScreenTest, FoodEatenOnARegularStepScoresTheLevelWithItsSound)
{
    launchWith(7, 0);
    openGame(false);
    placeFood({ 3, 5 });
    ticks(6);
    EXPECT_EQ(head(), (Cell { 3, 5 }));
    EXPECT_EQ(state().score(), 7);
    EXPECT_EQ(state().scoreText()->text(), "0007");
    EXPECT_EQ(state().foodCount(), 2);
    EXPECT_TRUE(game()->hasFood());
    // The head now stands on (3, 5), so the new food has to lie elsewhere.
    EXPECT_FALSE(state().foodRow() == 3 && state().foodCol() == 5);
    ASSERT_EQ(state().snake()->swallowed.size(), 1u);
    EXPECT_EQ(state().snake()->swallowed[0]->column, 5);
    // This is only the second food, which brings no bonus target, so no other sound may mix in.
    EXPECT_EQ(sounds().takePlayed(), (std::vector<std::string> { "sound_an_hat_nho.ogg" }));
}

TEST_F(GameScreenTest, FoodEatenWithATurnStepScoresSilently)
{
    launchWith(4, 0);
    openGame(false);
    placeFood({ 4, 4 });
    // Clock 4 lets the key press make the step, and food eaten that way plays no sound, unlike
    // food eaten on a tick.
    ticks(4);
    press(2);
    EXPECT_EQ(head(), (Cell { 4, 4 }));
    EXPECT_EQ(state().score(), 4);
    EXPECT_EQ(state().foodCount(), 2);
    EXPECT_TRUE(sounds().takePlayed().empty());
}

TEST_F(GameScreenTest, ScoreLineHasAtLeastFourDigits)
{
    launchWith(4, 0);
    openGame(false);
    // Zero comes after 12345 so that a digit left over from the longer text would show.
    for (auto [score, text] : { std::pair { 7, "0007" }, { 12345, "12345" }, { 0, "0000" } }) {
        state().score() = score;
        game()->updateScore();
        EXPECT_EQ(state().scoreText()->text(), text);
    }
}

TEST_F(GameScreenTest, FoodGoesOnlyToFreeCellsOutsideTheBonusRowAndColumn)
{
    launchWith(4, 1);
    openGame(false);
    // No frame runs in this test, so the target cannot time out while the food is being placed
    // again and again.
    game()->nextBigTarget(2, 5, ProgressBar::fullCountdown);
    for (int placement = 0; placement < 300; ++placement) {
        // Also counts a food each time, so some of these calls bring a new target and the food is
        // checked against changing origins.
        state().rules().nextTarget();
        ASSERT_TRUE(game()->hasFood());
        const SNode& under = bodyCell(state().foodRow(), state().foodCol());
        EXPECT_FALSE(under.isWall);
        EXPECT_EQ(under.kind, SNode::kindNothing);
        if (game()->hasBonus()) {
            // Only the origin's row and column are barred. Food at (row + 1, column + 1), under
            // the upper-right quarter, would pass both checks.
            EXPECT_NE(state().foodRow(), state().bonusRow());
            EXPECT_NE(state().foodCol(), state().bonusCol());
        }
    }
}

// Nothing left to choose from: no food and no bonus, and the game goes on.
TEST_F(GameScreenTest, FullFieldLeavesTheGameWithoutFoodOrBonus)
{
    launchWith(4, 0);
    openGame(false);
    // Fills only the rules' record of taken cells. The snake's own points stay as they were, so it
    // can still move.
    fillField();
    state().rules().nextTarget();
    EXPECT_FALSE(game()->hasFood());
    game()->nextBigTarget(-1, -1, -1);
    EXPECT_FALSE(game()->hasBonus());
    EXPECT_FALSE(state().bonusBar()->isVisible());
    // Two moves, from (3, 4) to (3, 6): a missing food must not stop the clock or end the game.
    ticks(12);
    EXPECT_TRUE(state().running());
    EXPECT_EQ(head(), (Cell { 3, 6 }));
}

// One pose of the snake, head first, with the cells to look at once it is drawn. Cells that are
// not listed go unchecked.
struct DrawingCase {
    const char* name;
    std::vector<Cell> body;
    Direction direction;
    // Each cell's expected kind, variant (corners only), reverse (pieces only)
    // or facing (head and tail); -1 where it does not apply.
    struct Expected {
        Cell cell;
        int kind;
        int variant;
        int reverse;
        int facing;
    };
    std::vector<Expected> cells;
};

// A corner's variant tells which two sides it joins, and reverse which way the snake passes
// through. In the first pose (3, 5) joins left and above and is entered from the left: variant 0,
// reverse 0. In the second, (2, 0) joins the same sides, with left reached across the wrap, but is
// entered from above: variant 0, reverse 1. In the fourth, (1, 14) joins right and above, which is
// variant 2.
TEST_F(GameScreenTest, SnakePointsBecomeCellShapes)
{
    const int none = -1;
    const DrawingCase cases[] = {
        { "corner from below into a turn right", { { 4, 5 }, { 3, 5 }, { 3, 4 }, { 3, 3 } }, up,
            { { { 4, 5 }, SNode::kindHead, none, none, directionNumber(up) },
                { { 5, 5 }, SNode::kindNose, none, none, directionNumber(up) },
                { { 3, 5 }, SNode::kindCorner, 0, 0, none }, { { 3, 4 }, SNode::kindHorizontal, none, 0, none },
                { { 3, 3 }, SNode::kindTail, none, none, 3 } } },
        { "heading left and down across the wrap", { { 2, 15 }, { 2, 0 }, { 3, 0 }, { 4, 0 } }, left,
            { { { 2, 15 }, SNode::kindHead, none, none, directionNumber(left) },
                { { 2, 14 }, SNode::kindNose, none, none, directionNumber(left) },
                { { 2, 0 }, SNode::kindCorner, 0, 1, none }, { { 3, 0 }, SNode::kindVertical, none, 0, none },
                { { 4, 0 }, SNode::kindTail, none, none, 0 } } },
        { "head at the top edge has no nose", { { 7, 8 }, { 6, 8 }, { 5, 8 } }, up,
            { { { 7, 8 }, SNode::kindHead, none, none, directionNumber(up) },
                { { 0, 8 }, SNode::kindNothing, none, none, none }, { { 6, 8 }, SNode::kindVertical, none, 1, none },
                { { 5, 8 }, SNode::kindTail, none, none, 1 } } },
        { "head at the right edge has no nose", { { 1, 15 }, { 1, 14 }, { 2, 14 } }, right,
            { { { 1, 15 }, SNode::kindHead, none, none, directionNumber(right) },
                { { 1, 0 }, SNode::kindNothing, none, none, none }, { { 1, 14 }, SNode::kindCorner, 2, 0, none },
                { { 2, 14 }, SNode::kindTail, none, none, 0 } } },
        { "a body point on the nose cell replaces the nose", { { 3, 4 }, { 2, 4 }, { 2, 5 }, { 3, 5 }, { 4, 5 } },
            right,
            { { { 3, 4 }, SNode::kindHead, none, none, directionNumber(right) },
                { { 3, 5 }, SNode::kindVertical, none, 0, none } } },
    };
    launchWith(4, 0);
    openGame(false);
    placeFood({ 0, 0 });
    for (const DrawingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Redraws the field for this pose, so a shape left from the pose before would show up in a
        // cell expected to hold something else.
        placeSnake(c.body, c.direction);
        for (const auto& expected : c.cells) {
            SCOPED_TRACE(testing::PrintToString(expected.cell));
            const SNode& cell = bodyCell(expected.cell.row, expected.cell.column);
            EXPECT_EQ(cell.kind, expected.kind);
            if (expected.variant != none) {
                EXPECT_EQ(cell.variant, expected.variant);
            }
            if (expected.reverse != none) {
                EXPECT_EQ(cell.reverse, expected.reverse);
            }
            if (expected.facing != none) {
                EXPECT_EQ(cell.facing, expected.facing);
            }
        }
    }
}

TEST_F(GameScreenTest, BodyPartsAlternateParityFromTheHead)
{
    launchWith(4, 0);
    openGame(false);
    placeFood({ 0, 0 });
    placeSnake({ { 3, 6 }, { 3, 5 }, { 3, 4 }, { 3, 3 } }, right);
    state().snake()->stepParity = 1;
    // placeSnake has already drawn the field with the old parity, so the new value needs a second
    // redraw to reach the cells.
    game()->updateUi();
    EXPECT_EQ(bodyCell(3, 6).parity, 1);
    // The nose belongs to the head and shares its parity; the alternation starts with the first
    // body cell behind the head.
    EXPECT_EQ(bodyCell(3, 7).parity, 1);
    EXPECT_EQ(bodyCell(3, 5).parity, 0);
    EXPECT_EQ(bodyCell(3, 4).parity, 1);
    EXPECT_EQ(bodyCell(3, 3).parity, 0);
}

TEST_F(GameScreenTest, MazeSetsWallsStartCellAndGrowthLimit)
{
    struct Case {
        int gameType;
        std::size_t walls;
        Cell start;
    };
    // The last two types, 6 and -1, have no maze of their own and give the open field of type 0.
    // Type 3 alone starts the snake in row 2.
    const Case cases[] = { { 0, 0, { 3, 4 } }, { 1, 44, { 3, 4 } }, { 2, 36, { 3, 4 } }, { 3, 21, { 2, 4 } },
        { 4, 60, { 3, 4 } }, { 5, 46, { 3, 4 } }, { 6, 0, { 3, 4 } }, { -1, 0, { 3, 4 } } };
    for (const Case& c : cases) {
        SCOPED_TRACE("game type " + std::to_string(c.gameType));
        TearDown();
        SetUp();
        launchWith(4, c.gameType);
        openGame(false);
        EXPECT_EQ(state().wallPoints().size(), c.walls);
        EXPECT_EQ(state().snake()->walls.size(), c.walls);
        EXPECT_EQ(head(), c.start);
        // Counts the drawn walls apart from the list. Two wall points on the same cell would make
        // this count smaller than the list.
        std::size_t litWalls = 0;
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 16; ++column)
                litWalls += bodyCell(row, column).isWall;
        EXPECT_EQ(litWalls, c.walls);
        for (auto& wall : state().wallPoints())
            EXPECT_TRUE(bodyCell(wall->row, wall->column).isDotLit(0, 0));
    }
}

// Heading right from the start cell: how many moves the snake makes alive, and
// whether the next one kills it.
TEST_F(GameScreenTest, WallsStopTheSnakeAndOpenEdgesWrap)
{
    struct Case {
        int gameType;
        int safeMoves;
        Cell lastSafeCell;
        bool diesNext;
    };
    // The moves are columns counted from the start at column 4. Type 1 gets to column 14 after 10
    // moves and dies on entering column 15. On types 0 and 4 the 12th move goes from column 15
    // round to column 0. Type 3 runs along row 2 and meets its wall at column 10.
    const Case cases[] = {
        { 1, 10, { 3, 14 }, true },
        { 0, 12, { 3, 0 }, false },
        { 4, 12, { 3, 0 }, false },
        { 3, 5, { 2, 9 }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("game type " + std::to_string(c.gameType));
        TearDown();
        SetUp();
        launchWith(8, c.gameType);
        openGame(false);
        ticks(6 * c.safeMoves);
        EXPECT_EQ(head(), c.lastSafeCell);
        EXPECT_FALSE(state().gameOver());
        // One move more, which either hits the wall or shows that the snake goes on living after
        // the wrap.
        ticks(6);
        EXPECT_EQ(state().gameOver(), c.diesNext);
    }
}

} // namespace
