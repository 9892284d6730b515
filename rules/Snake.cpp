// Stepping, growing, turning and the collision test of the snake.
#include "rules/Snake.h"

#include <cassert>
#include <limits>

// The longest a regular step lets the snake grow on a field without walls;
// every wall cell takes one off. The subtraction is unsigned, so a wall list
// of more than 105 cells (no maze has one) wraps it and lifts the limit.
static constexpr std::size_t growthLimitWithoutWalls = 105;

static bool isSameCell(const MPoint& a, const MPoint& b)
{
    return a.row == b.row && a.column == b.column;
}

engine::RefPtr<Snake> Snake::create(int row, int column)
{
    engine::RefPtr<Snake> snake = engine::adopt(new Snake());
    snake->addPoint(row, column);
    snake->addPoint(row, column - 1);
    snake->addPoint(row, column - 1);
    return snake;
}

void Snake::addPoint(int row, int column)
{
    points.push_back(MPoint::create(row, column));
}

void Snake::setListPoint(const std::vector<engine::RefPtr<MPoint>>& list)
{
    assert(!list.empty());
    // Built aside first so that a list which shares points with the body reads
    // them before they are released.
    std::vector<engine::RefPtr<MPoint>> body;
    body.reserve(list.size());
    for (const engine::RefPtr<MPoint>& point : list)
        body.push_back(MPoint::create(point->row, point->column));
    points = std::move(body);
}

void Snake::eat(int row, int column)
{
    swallowed.push_back(MPoint::create(row, column));
}

void Snake::nextMove()
{
    moveBody(growthLimitWithoutWalls - walls.size());
    moveHead(direction);
    stepParity = 1 - stepParity;
    doCheck();
}

void Snake::doFoward()
{
    moveBody(std::numeric_limits<std::size_t>::max());
}

void Snake::doCheck()
{
    const MPoint& head = *points.front();
    bool hit = false;
    for (std::size_t i = 1; i < points.size() && !hit; ++i)
        hit = isSameCell(head, *points[i]);
    for (std::size_t i = 0; i < walls.size() && !hit; ++i)
        hit = isSameCell(head, *walls[i]);
    if (hit && listener)
        listener->onDie();
}

bool Snake::up()
{
    return turn(Direction::up);
}
bool Snake::down()
{
    return turn(Direction::down);
}
bool Snake::left()
{
    return turn(Direction::left);
}
bool Snake::right()
{
    return turn(Direction::right);
}

// Every point behind the head takes the cell of the one before it, so the tail
// leaves its cell; a grow point found on that cell refills it as the new tail
// while the length before growth is below lengthLimit.
void Snake::moveBody(std::size_t lengthLimit)
{
    engine::RefPtr<MPoint> growPoint = takeGrowPoint();
    for (std::size_t i = points.size() - 1; i > 0; --i)
        points[i]->moveTo(points[i - 1]->row, points[i - 1]->column);
    if (growPoint && points.size() < lengthLimit)
        points.push_back(std::move(growPoint));
}

// The oldest meal on the tail's cell, taken out of swallowed; at most one per
// step, so two meals on one cell grow the snake on two steps.
engine::RefPtr<MPoint> Snake::takeGrowPoint()
{
    const MPoint& tail = *points.back();
    for (auto it = swallowed.begin(); it != swallowed.end(); ++it) {
        if (isSameCell(**it, tail)) {
            engine::RefPtr<MPoint> growPoint = std::move(*it);
            swallowed.erase(it);
            return growPoint;
        }
    }
    return nullptr;
}

void Snake::moveHead(Direction towards)
{
    MPoint& head = *points.front();
    CellStep step = cellStep(towards);
    head.moveTo(head.row + step.rows, head.column + step.columns);
}

// A reversal and a turn into the current heading are both on the same axis.
bool Snake::turn(Direction towards)
{
    if (isSameAxis(direction, towards))
        return false;
    if (animStep <= 2) {
        pendingTurn = towards;
        return false;
    }
    doFoward();
    moveHead(towards);
    direction = towards;
    stepParity = 1 - stepParity;
    doCheck();
    if (listener)
        listener->onTurn();
    return true;
}
