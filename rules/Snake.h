// The snake on the play field: its body, heading, pending growth and the turn
// window tied to the rules' animation clock. It keeps no time itself;
// the game's rules step it and copies its clock into animStep on every tick.
#pragma once

#include "engine/Ref.h"
#include "rules/Direction.h"
#include "rules/MPoint.h"
#include "rules/SnakeListener.h"

#include <cstddef>
#include <optional>
#include <vector>

class Snake : public engine::Ref {
public:
    // Heading right with the head at (row, column) and two points on the cell
    // to its left, so the snake covers two cells and stretches to three on its
    // first step.
    static engine::RefPtr<Snake> create(int row, int column);

    // Appends a new point at the tail end.
    void addPoint(int row, int column);
    // Replaces the body with wrapped copies of the given points, head first;
    // the old points are released. The list must not be empty.
    void setListPoint(const std::vector<engine::RefPtr<MPoint>>& list);
    // Records a meal at (row, column); the snake grows by one point on the first
    // step at whose start its tail stands on that cell.
    void eat(int row, int column);

    // One regular step: body, then head, then the collision test.
    void nextMove();
    // The body half of a step, with no length limit on growth.
    void doFoward();
    // Calls the listener's onDie once when the head shares a cell with the
    // body behind it or with a wall.
    void doCheck();

    // Turn requests. A request on the current axis is ignored; before clock
    // step 3 it waits in pendingTurn, from then on it is carried out at once as
    // a step and reported through onTurn. True only when carried out.
    bool up();
    bool down();
    bool left();
    bool right();
    // The turn request towards `towards`, as up, down, left or right makes it.
    bool turn(Direction towards);

    Direction direction = Direction::right;
    // Flipped on every step; the cells use it as the phase of the body's dots.
    int stepParity = 0;
    SnakeListener* listener = nullptr; // not owned, may be null
    // Borrowed from the rules' wall list, which outlives the snake.
    std::vector<MPoint*> walls;
    // Head first, tail last; never empty. Steps move coordinates between the
    // points and never reorder or replace the objects.
    std::vector<engine::RefPtr<MPoint>> points;
    // Meals not yet grown from, oldest first.
    std::vector<engine::RefPtr<MPoint>> swallowed;
    int animStep = 0;
    // A turn waiting for clock step 3; the dump writes none as -1.
    std::optional<Direction> pendingTurn;

private:
    Snake() = default;

    void moveBody(std::size_t lengthLimit);
    engine::RefPtr<MPoint> takeGrowPoint();
    void moveHead(Direction towards);
};
