// The snake's steps, growth, turns and collisions on the wrapping 8 x 16 field.
#include "rules/Snake.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A plain value to compare points by position, so that expectations do not depend on which MPoint
// object holds the cell.
struct Cell {
    int row;
    int column;
    bool operator==(const Cell&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Cell. Failures then print (3, 4) instead of raw bytes.
void PrintTo(const Cell& cell, std::ostream* out)
{
    *out << "(" << cell.row << ", " << cell.column << ")";
}

Cell cellOf(const MPoint& point)
{
    return { point.row, point.column };
}

// Keeps the order of the list, which for a body runs from the head at the front to the tail at the
// back.
std::vector<Cell> cellsOf(const std::vector<engine::RefPtr<MPoint>>& list)
{
    std::vector<Cell> cells;
    for (const engine::RefPtr<MPoint>& point : list)
        cells.push_back(cellOf(*point));
    return cells;
}

// The points go through MPoint::create and are therefore wrapped onto the field: a cell outside it
// would come back changed. The returned list holds the references that keep the points alive.
std::vector<engine::RefPtr<MPoint>> pointsAt(const std::vector<Cell>& cells)
{
    std::vector<engine::RefPtr<MPoint>> list;
    for (Cell cell : cells)
        list.push_back(MPoint::create(cell.row, cell.column));
    return list;
}

// Builds a snake in a chosen position without stepping it. The body at (3, 4) is only a
// placeholder that setListPoint replaces, and the direction is written directly because a call
// such as up() would either wait or take a step. The clock stays at 0, so a test that wants a turn
// to run at once must set animStep itself.
engine::RefPtr<Snake> snakeWithBody(const std::vector<Cell>& body, Direction direction)
{
    engine::RefPtr<Snake> snake = Snake::create(3, 4);
    snake->setListPoint(pointsAt(body));
    snake->direction = direction;
    return snake;
}

// The border of the field, as the box maze walls it in: 44 cells.
std::vector<engine::RefPtr<MPoint>> boxWalls()
{
    std::vector<engine::RefPtr<MPoint>> walls;
    for (int column = 0; column < 16; ++column) {
        walls.push_back(MPoint::create(0, column));
        walls.push_back(MPoint::create(7, column));
    }
    // The corners were added with the rows, so the sides cover rows 1 to 6 only: 2 x 16 + 2 x 6 =
    // 44. A repeated corner would raise the wall count and with it change the snake's length
    // limit.
    for (int row = 1; row < 7; ++row) {
        walls.push_back(MPoint::create(row, 0));
        walls.push_back(MPoint::create(row, 15));
    }
    return walls;
}

// The snake gets bare pointers and takes no reference, so the caller must keep the list alive for
// as long as the snake steps.
void lendWalls(Snake& snake, const std::vector<engine::RefPtr<MPoint>>& walls)
{
    for (const engine::RefPtr<MPoint>& wall : walls)
        snake.walls.push_back(wall.get());
}

// Keeps the calls in the order they arrive, so a test can check the sequence of death and turn as
// well as their number.
struct RecordingListener : SnakeListener {
    std::vector<std::string> events;
    void onDie() override { events.push_back("die"); }
    void onTurn() override { events.push_back("turn"); }
};

using Turn = bool (Snake::*)();

} // namespace

// The new body has three points on two cells, the last two sharing (3, 3). The first step moves
// each point onto the cell of the one before it, so the tail stays on (3, 3) while the head goes
// to (3, 5), and three cells are covered without any growth.
TEST(Snake, FreshSnakeCoversTwoCellsAndStretchesOnItsFirstStep)
{
    engine::RefPtr<Snake> snake = Snake::create(3, 4);
    RecordingListener listener;
    snake->listener = &listener;

    EXPECT_EQ(cellsOf(snake->points), (std::vector<Cell> { { 3, 4 }, { 3, 3 }, { 3, 3 } }));
    EXPECT_EQ(snake->direction, Direction::right);
    EXPECT_EQ(snake->stepParity, 0);
    EXPECT_EQ(snake->animStep, 0);
    EXPECT_EQ(snake->pendingTurn, std::optional<Direction>());
    EXPECT_TRUE(snake->walls.empty());
    EXPECT_TRUE(snake->swallowed.empty());

    std::vector<MPoint*> objects;
    // Plain pointers are enough for the identity check below, as the test needs to know only
    // whether the same objects are still in place.
    for (const engine::RefPtr<MPoint>& point : snake->points)
        objects.push_back(point.get());

    snake->nextMove();

    EXPECT_EQ(cellsOf(snake->points), (std::vector<Cell> { { 3, 5 }, { 3, 4 }, { 3, 3 } }));
    EXPECT_EQ(snake->stepParity, 1);
    EXPECT_TRUE(listener.events.empty());
    // The cells read the body by index, so a step keeps the same objects in place.
    for (std::size_t i = 0; i < objects.size(); ++i)
        EXPECT_EQ(snake->points[i].get(), objects[i]) << "point " << i;
}

// The body starts one column left of the head, and 0 - 1 = -1 wraps to 15.
TEST(Snake, FreshSnakeAtTheLeftEdgeHasItsBodyOnTheRightEdge)
{
    engine::RefPtr<Snake> snake = Snake::create(5, 0);
    EXPECT_EQ(cellsOf(snake->points), (std::vector<Cell> { { 5, 0 }, { 5, 15 }, { 5, 15 } }));
}

// Wrapping puts a coordinate past one edge on the opposite edge, however far past it is; it is not
// a remainder. Row 9 becomes 0 and not 1, row -3 becomes 7 and not 5, and column 20 becomes 0 and
// not 4. Rows and columns are handled independently, so (-1, 16) becomes (7, 0).
TEST(Snake, EveryPointItMakesIsWrappedOntoTheFieldOnce)
{
    struct Case {
        Cell given;
        Cell expected;
    };
    const Case cases[] = {
        { { 0, 0 }, { 0, 0 } },
        { { 7, 15 }, { 7, 15 } },
        { { -1, 4 }, { 7, 4 } },
        { { 8, 4 }, { 0, 4 } },
        { { 9, 4 }, { 0, 4 } },
        { { -3, 4 }, { 7, 4 } },
        { { 3, -1 }, { 3, 15 } },
        { { 3, 16 }, { 3, 0 } },
        { { 3, 20 }, { 3, 0 } },
        { { 3, -7 }, { 3, 15 } },
        { { -1, 16 }, { 7, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.given));
        EXPECT_EQ(cellOf(*MPoint::create(c.given.row, c.given.column)), c.expected);

        engine::RefPtr<Snake> snake = Snake::create(3, 4);
        snake->addPoint(c.given.row, c.given.column);
        EXPECT_EQ(cellOf(*snake->points.back()), c.expected) << "addPoint";
        snake->eat(c.given.row, c.given.column);
        EXPECT_EQ(cellOf(*snake->swallowed.back()), c.expected) << "eat";

        // A point whose fields were written past the edge after its creation.
        engine::RefPtr<MPoint> stray = MPoint::create(0, 0);
        // Writing the fields directly goes round the wrapping in create, so only setListPoint can
        // bring this point back onto the field.
        stray->row = c.given.row;
        stray->column = c.given.column;
        snake->setListPoint({ MPoint::create(2, 2), stray });
        EXPECT_EQ(cellsOf(snake->points), (std::vector<Cell> { { 2, 2 }, c.expected })) << "setListPoint";
    }
}

// Up raises the row number and down lowers it, so up leaves the field at row 7 and down at row 0.
// Regular steps and turns are both covered at all four edges.
TEST(Snake, HeadStepsPastAnEdgeOntoTheOppositeEdge)
{
    struct Case {
        const char* name;
        Cell head;
        Direction heading;
        Turn turn; // null for a regular step in the heading
        Cell expected;
    };
    const Case cases[] = {
        { "right from column 15", { 3, 15 }, Direction::right, nullptr, { 3, 0 } },
        { "left from column 0", { 3, 0 }, Direction::left, nullptr, { 3, 15 } },
        { "up from row 7", { 7, 5 }, Direction::up, nullptr, { 0, 5 } },
        { "down from row 0", { 0, 5 }, Direction::down, nullptr, { 7, 5 } },
        { "turn up from row 7", { 7, 5 }, Direction::right, &Snake::up, { 0, 5 } },
        { "turn down from row 0", { 0, 5 }, Direction::left, &Snake::down, { 7, 5 } },
        { "turn left from column 0", { 3, 0 }, Direction::up, &Snake::left, { 3, 15 } },
        { "turn right from column 15", { 3, 15 }, Direction::down, &Snake::right, { 3, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With a body of one cell the head is the whole snake, so the list after the step is just
        // the expected cell.
        engine::RefPtr<Snake> snake = snakeWithBody({ c.head }, c.heading);
        if (c.turn) {
            // At the clock's starting value of 0 the turn would only be stored; from 3 on it runs
            // inside the call.
            snake->animStep = 3;
            // The outer parentheses are required: a function call binds tighter than the .*
            // operator.
            EXPECT_TRUE(((*snake).*c.turn)());
        } else {
            snake->nextMove();
        }
        EXPECT_EQ(cellsOf(snake->points), (std::vector<Cell> { c.expected }));
    }
}

// A request along the current axis, whether the same way or the reverse, must leave no trace: no
// step, no event, and no change to a turn that is already waiting. Ignoring the reverse also keeps
// the head from stepping back onto its own neck.
TEST(Snake, RequestOnTheCurrentAxisIsIgnoredAtAnyClock)
{
    struct Case {
        Direction heading;
        Turn turn;
    };
    const Case cases[] = {
        { Direction::right, &Snake::left },
        { Direction::right, &Snake::right },
        { Direction::left, &Snake::left },
        { Direction::left, &Snake::right },
        { Direction::up, &Snake::up },
        { Direction::up, &Snake::down },
        { Direction::down, &Snake::up },
        { Direction::down, &Snake::down },
    };
    for (const Case& c : cases) {
        // Clock 1 is where a valid turn would be stored and clock 4 where it would run at once, so
        // both paths are shown to be closed.
        for (int clock : { 1, 4 }) {
            // A waiting turn must survive an ignored request, and an empty slot must stay empty.
            for (std::optional<Direction> pending : { std::optional<Direction>(), std::optional(Direction::down) }) {
                SCOPED_TRACE("heading " + std::to_string(directionNumber(c.heading)) + ", clock "
                    + std::to_string(clock) + ", pending " + std::to_string(pending ? directionNumber(*pending) : -1));
                engine::RefPtr<Snake> snake = Snake::create(3, 4);
                RecordingListener listener;
                snake->listener = &listener;
                snake->direction = c.heading;
                snake->animStep = clock;
                snake->pendingTurn = pending;

                EXPECT_FALSE(((*snake).*c.turn)());
                EXPECT_EQ(snake->pendingTurn, pending);
                EXPECT_EQ(snake->direction, c.heading);
                EXPECT_EQ(snake->stepParity, 0);
                EXPECT_EQ(cellsOf(snake->points), (std::vector<Cell> { { 3, 4 }, { 3, 3 }, { 3, 3 } }));
                EXPECT_TRUE(listener.events.empty());
            }
        }
    }
}

// A turn method returns true only if it took the step itself. Below clock 3 it stores the
// direction in pendingTurn and leaves the body alone; from 3 on it moves the head at once, here
// from (3, 4) to (4, 4), and reports the turn.
TEST(Snake, TurnWaitsUntilClockStepThreeAndRunsAtOnceFromThen)
{
    for (int clock = 0; clock <= 5; ++clock) {
        SCOPED_TRACE("clock " + std::to_string(clock));
        engine::RefPtr<Snake> snake = Snake::create(3, 4);
        RecordingListener listener;
        snake->listener = &listener;
        snake->animStep = clock;

        const bool runsNow = clock >= 3;
        EXPECT_EQ(snake->up(), runsNow);
        EXPECT_EQ(snake->pendingTurn, runsNow ? std::optional<Direction>() : std::optional(Direction::up));
        EXPECT_EQ(cellOf(*snake->points.front()), (runsNow ? Cell { 4, 4 } : Cell { 3, 4 }));
        EXPECT_EQ(listener.events.size(), runsNow ? 1u : 0u);
    }
}

// There is a single slot for a waiting turn, not a queue, so the last request wins. Storing it
// changes neither the direction nor the body, which is why down is still judged against the
// heading right and accepted.
TEST(Snake, LaterRequestReplacesTheWaitingOne)
{
    engine::RefPtr<Snake> snake = Snake::create(3, 4);
    snake->animStep = 1;
    EXPECT_FALSE(snake->up());
    snake->animStep = 2;
    EXPECT_FALSE(snake->down());
    EXPECT_EQ(snake->pendingTurn, Direction::down);
    EXPECT_EQ(snake->direction, Direction::right);
    EXPECT_EQ(cellsOf(snake->points), (std::vector<Cell> { { 3, 4 }, { 3, 3 }, { 3, 3 } }));

    // The game loop replays it when its clock reaches 3.
    snake->animStep = 3;
    // The test stands in for the game loop here: it makes the same request again, and this time
    // the clock lets it run.
    EXPECT_TRUE(snake->down());
    EXPECT_EQ(snake->direction, Direction::down);
    EXPECT_EQ(cellOf(*snake->points.front()), (Cell { 2, 4 }));
}

// A turn that runs is a full step and not just a change of heading: the body follows the head by
// one cell and stepParity flips from 0 to 1, as nextMove does too.
TEST(Snake, TurnAtClockFourIsAStepInTheNewDirection)
{
    engine::RefPtr<Snake> snake = Snake::create(3, 4);
    RecordingListener listener;
    snake->listener = &listener;
    snake->animStep = 4;

    EXPECT_TRUE(snake->up());

    EXPECT_EQ(cellsOf(snake->points), (std::vector<Cell> { { 4, 4 }, { 3, 4 }, { 3, 3 } }));
    EXPECT_EQ(snake->direction, Direction::up);
    EXPECT_EQ(snake->stepParity, 1);
    EXPECT_EQ(snake->pendingTurn, std::optional<Direction>());
    EXPECT_EQ(listener.events, (std::vector<std::string> { "turn" }));
}

// A meal lengthens the snake only when its tail gets there. After the first step the body lies on
// columns 5, 4 and 3. Two more steps bring it to 7, 6 and 5, with the tail on the meal at (3, 5),
// and the step after that leaves a new tail point on that cell.
TEST(Snake, GrowsOnTheStepAtWhoseStartTheTailStandsOnTheMeal)
{
    for (bool byTurn : { false, true }) {
        SCOPED_TRACE(byTurn ? "turn step" : "regular step");
        engine::RefPtr<Snake> snake = Snake::create(3, 4);
        snake->nextMove();
        snake->eat(0, 0); // a meal the tail never reaches stays pending ahead of the one it does
        snake->eat(3, 5);

        snake->nextMove();
        snake->nextMove();
        EXPECT_EQ(snake->points.size(), 3u) << "the tail has not reached the meal yet";
        EXPECT_EQ(cellOf(*snake->points.back()), (Cell { 3, 5 }));

        // Both kinds of step must grow the snake in the same way; only the new head's cell
        // differs, (4, 7) for the turn and (3, 8) for the regular step.
        if (byTurn) {
            snake->animStep = 3;
            EXPECT_TRUE(snake->up());
            EXPECT_EQ(cellsOf(snake->points), (std::vector<Cell> { { 4, 7 }, { 3, 7 }, { 3, 6 }, { 3, 5 } }));
        } else {
            snake->nextMove();
            EXPECT_EQ(cellsOf(snake->points), (std::vector<Cell> { { 3, 8 }, { 3, 7 }, { 3, 6 }, { 3, 5 } }));
        }
        // Only the meal that was reached is removed; the one ahead of it in the list neither
        // blocks it nor is lost.
        EXPECT_EQ(cellsOf(snake->swallowed), (std::vector<Cell> { { 0, 0 } }));
    }
}

// One step uses up one meal at most. The tail starts on (3, 3), so the first step grows the body
// to 4 with its new tail on that same cell, where the second meal is then found and makes it 5.
// The third step finds nothing left.
TEST(Snake, TwoMealsOnOneCellGrowItOnTwoSteps)
{
    engine::RefPtr<Snake> snake = Snake::create(3, 4);
    snake->eat(3, 3);
    snake->eat(3, 3);

    snake->nextMove();
    EXPECT_EQ(snake->points.size(), 4u);
    EXPECT_EQ(snake->swallowed.size(), 1u);
    snake->nextMove();
    EXPECT_EQ(snake->points.size(), 5u);
    snake->nextMove();
    EXPECT_EQ(snake->points.size(), 5u);
    EXPECT_TRUE(snake->swallowed.empty());
}

// The limit on a regular step is 105 less the number of walls, for example 105 - 44 = 61 in the
// box: a body of 60 still grows to 61, and one of 61 stays as it is. A turn does not look at the
// limit, so there 61 becomes 62.
TEST(Snake, RegularStepsStopGrowingAtTheWallLimitWhileTurnsDoNot)
{
    struct Case {
        const char* name;
        std::size_t wallCount;
        std::size_t length;
        bool byTurn;
        std::size_t expectedLength;
    };
    const Case cases[] = {
        { "box: step to the limit", 44, 60, false, 61 },
        { "box: step at the limit", 44, 61, false, 61 },
        { "box: turn at the limit", 44, 61, true, 62 },
        { "open field: step to the limit", 0, 104, false, 105 },
        { "open field: step at the limit", 0, 105, false, 105 },
        // The limit is unsigned: more walls than 105 wrap it round to no limit.
        { "more walls than the limit", 106, 200, false, 201 },
    };
    const std::vector<engine::RefPtr<MPoint>> box = boxWalls();
    ASSERT_EQ(box.size(), 44u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole body on one cell inside the box, so the head's step is free.
        engine::RefPtr<Snake> snake = snakeWithBody(std::vector<Cell>(c.length, Cell { 3, 3 }), Direction::right);
        RecordingListener listener;
        snake->listener = &listener;
        // The count of entries is what sets the limit, so the 44 box cells are repeated when a
        // case asks for 106. The points themselves stay owned by box.
        for (std::size_t i = 0; i < c.wallCount; ++i)
            snake->walls.push_back(box[i % box.size()].get());
        // The tail already stands on this cell, so the very next step tries to grow.
        snake->eat(3, 3);

        if (c.byTurn) {
            snake->animStep = 3;
            EXPECT_TRUE(snake->up());
        } else {
            snake->nextMove();
        }
        EXPECT_EQ(snake->points.size(), c.expectedLength);
        EXPECT_TRUE(snake->swallowed.empty()) << "a grow point over the limit is dropped, not kept";
        // Only deaths are counted, because the case that turns also records a turn event.
        EXPECT_EQ(std::count(listener.events.begin(), listener.events.end(), "die"), 0);
    }
}

// Collisions are judged after the whole body has moved. In the ring the head steps left from (3,
// 4) to (3, 3) while the tail goes from there to (4, 3), so nothing is hit. A meal on (3, 3)
// leaves a new tail point on that cell and the same step is fatal.
TEST(Snake, HeadDiesOnBodyOrWallButNotOnTheCellTheTailLeaves)
{
    struct Case {
        const char* name;
        std::vector<Cell> body;
        Direction heading;
        std::vector<Cell> walls;
        std::optional<Cell> meal;
        int expectedDeaths;
    };
    // A ring of four: heading left, the head steps onto the tail's cell.
    const std::vector<Cell> ring { { 3, 4 }, { 4, 4 }, { 4, 3 }, { 3, 3 } };
    // The fifth point follows onto (3, 3) in the step in which the head enters it, so the cell is
    // never free.
    const std::vector<Cell> ringWithTail { { 3, 4 }, { 4, 4 }, { 4, 3 }, { 3, 3 }, { 2, 3 } };
    const std::vector<Cell> fresh { { 3, 4 }, { 3, 3 }, { 3, 3 } };
    const Case cases[] = {
        { "onto the cell the tail leaves", ring, Direction::left, {}, std::nullopt, 0 },
        { "onto the tail's cell refilled by growth", ring, Direction::left, {}, Cell { 3, 3 }, 1 },
        { "onto a body cell", ringWithTail, Direction::left, {}, std::nullopt, 1 },
        { "onto a wall", fresh, Direction::right, { { 3, 5 } }, std::nullopt, 1 },
        { "onto a body cell that is also a wall", ringWithTail, Direction::left, { { 3, 3 } }, std::nullopt, 1 },
        { "beside walls", fresh, Direction::right, { { 4, 5 }, { 2, 5 }, { 3, 6 } }, std::nullopt, 0 },
        { "across the edge onto a wall", { { 3, 15 }, { 3, 14 } }, Direction::right, { { 3, 0 } }, std::nullopt, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::RefPtr<Snake> snake = snakeWithBody(c.body, c.heading);
        RecordingListener listener;
        snake->listener = &listener;
        const std::vector<engine::RefPtr<MPoint>> walls = pointsAt(c.walls);
        lendWalls(*snake, walls);
        if (c.meal)
            snake->eat(c.meal->row, c.meal->column);

        snake->nextMove();

        // Comparing the whole list catches more than a missing death: a cell that is both body and
        // wall must report one death and not two, and a regular step must not report a turn.
        EXPECT_EQ(listener.events, std::vector<std::string>(c.expectedDeaths, "die"));
    }
}

// The collision is reported from within the step and the turn after it, so a listener hears of the
// death first. The fatal turn still returns true because the step was taken.
TEST(Snake, TurnIntoAWallReportsTheDeathAndThenTheTurn)
{
    engine::RefPtr<Snake> snake = Snake::create(3, 4);
    RecordingListener listener;
    snake->listener = &listener;
    const std::vector<engine::RefPtr<MPoint>> walls = pointsAt({ { 4, 4 } });
    lendWalls(*snake, walls);
    snake->animStep = 3;

    EXPECT_TRUE(snake->up());
    EXPECT_EQ(listener.events, (std::vector<std::string> { "die", "turn" }));
}

// Both steps end on a wall, (3, 5) and then (4, 5). The listener is optional, and a death is only
// a report: the snake itself goes on moving, so stopping the game is up to whoever listens.
TEST(Snake, WithoutAListenerItDiesAndTurnsSilently)
{
    engine::RefPtr<Snake> snake = Snake::create(3, 4);
    const std::vector<engine::RefPtr<MPoint>> walls = pointsAt({ { 3, 5 }, { 4, 5 } });
    lendWalls(*snake, walls);

    snake->nextMove();
    snake->animStep = 3;
    EXPECT_TRUE(snake->up());
    EXPECT_EQ(cellOf(*snake->points.front()), (Cell { 4, 5 }));
}

TEST(Snake, SetListPointReplacesTheBodyWithCopies)
{
    engine::RefPtr<Snake> snake = Snake::create(3, 4);
    // This extra reference keeps the old head alive past the replacement, so that its count can be
    // read: 1 means the test is its last holder.
    engine::RefPtr<MPoint> oldHead = snake->points.front();
    const std::vector<engine::RefPtr<MPoint>> saved = pointsAt({ { 3, 5 }, { 3, 4 }, { 3, 3 }, { 2, 3 } });

    snake->setListPoint(saved);

    EXPECT_EQ(cellsOf(snake->points), cellsOf(saved));
    EXPECT_EQ(oldHead->referenceCount(), 1) << "the old body is released";
    for (std::size_t i = 0; i < saved.size(); ++i) {
        // Shared points would let the snake's steps, which move its points in place, change the
        // caller's saved list.
        EXPECT_NE(snake->points[i].get(), saved[i].get()) << "point " << i << " is shared, not copied";
        EXPECT_EQ(saved[i]->referenceCount(), 1);
    }

    // Handing the snake its own body gives the same cells in new points.
    snake->setListPoint(snake->points);
    EXPECT_EQ(cellsOf(snake->points), cellsOf(saved));
}

// The snake holds references to its body and its swallowed meals but only borrows its walls. The
// test keeps a reference of its own to each object it checks, so a count of 1 after the snake is
// gone means that nothing was leaked.
TEST(Snake, DroppingTheSnakeReleasesItsBodyButNotItsWalls)
{
    engine::RefPtr<Snake> snake = Snake::create(3, 4);
    const std::vector<engine::RefPtr<MPoint>> walls = boxWalls();
    lendWalls(*snake, walls);
    // Without a meal the swallowed list would be empty and front() below would be undefined.
    snake->eat(3, 4);
    engine::RefPtr<MPoint> head = snake->points.front();
    engine::RefPtr<MPoint> meal = snake->swallowed.front();

    snake = nullptr;

    EXPECT_EQ(head->referenceCount(), 1);
    EXPECT_EQ(meal->referenceCount(), 1);
    for (const engine::RefPtr<MPoint>& wall : walls)
        EXPECT_EQ(wall->referenceCount(), 1);
}
