// The rule from the snake's points to the shapes of the body cells.
#include "game/SnakeCells.h"

#include <cstddef>
#include <vector>

namespace {

// Sides of a neighbouring point, in the tail's facing numbers.
constexpr int sideBelow = 0;
constexpr int sideAbove = 1;
constexpr int sideLeft = 2;
constexpr int sideRight = 3;
constexpr int sideNone = -1;

// A body point between two others, by the sides on which its head-side and
// tail-side neighbours lie. `reverse` makes the dark dot of every piece run
// from the tail-side edge of the cell to the head-side edge, so a ripple runs
// along the body toward the head between two moves.
struct BodyPiece {
    int headSide;
    int tailSide;
    int kind;
    int variant;
    int reverse;
};

constexpr BodyPiece bodyPieces[] = {
    { sideAbove, sideBelow, SNode::kindVertical, 0, 1 },
    { sideBelow, sideAbove, SNode::kindVertical, 0, 0 },
    { sideLeft, sideRight, SNode::kindHorizontal, 0, 1 },
    { sideRight, sideLeft, SNode::kindHorizontal, 0, 0 },
    { sideAbove, sideLeft, SNode::kindCorner, 0, 0 },
    { sideLeft, sideAbove, SNode::kindCorner, 0, 1 },
    { sideBelow, sideLeft, SNode::kindCorner, 1, 0 },
    { sideLeft, sideBelow, SNode::kindCorner, 1, 1 },
    { sideAbove, sideRight, SNode::kindCorner, 2, 1 },
    { sideRight, sideAbove, SNode::kindCorner, 2, 0 },
    { sideBelow, sideRight, SNode::kindCorner, 3, 0 },
    { sideRight, sideBelow, SNode::kindCorner, 3, 1 },
};

std::size_t index(int value)
{
    return static_cast<std::size_t>(value);
}

int wrapped(int value, int count)
{
    return (value + count) % count;
}

// Where `neighbour` lies as seen from `point`, across the field's edges.
int sideOf(const MPoint& point, const MPoint& neighbour)
{
    if (point.row == neighbour.row) {
        if (neighbour.column == wrapped(point.column - 1, MPoint::columnCount))
            return sideLeft;
        if (neighbour.column == wrapped(point.column + 1, MPoint::columnCount))
            return sideRight;
    }
    if (point.column == neighbour.column) {
        if (neighbour.row == wrapped(point.row - 1, MPoint::rowCount))
            return sideBelow;
        if (neighbour.row == wrapped(point.row + 1, MPoint::rowCount))
            return sideAbove;
    }
    return sideNone;
}

// The cell ahead of a head at (row, column) heading `direction`, when it lies
// inside the field without wrapping.
bool cellAhead(int direction, int& row, int& column)
{
    switch (direction) {
    case Snake::directionUp:
        ++row;
        break;
    case Snake::directionDown:
        --row;
        break;
    case Snake::directionLeft:
        --column;
        break;
    default:
        ++column;
        break;
    }
    return row >= 0 && row < MPoint::rowCount && column >= 0 && column < MPoint::columnCount;
}

} // namespace

// Head to tail; where two points share a cell the later one decides, so a
// body point replaces the nose, and the tail the piece of a point it covers.
void drawSnake(const Snake& snake, CellGrid& bodyCells)
{
    const std::vector<engine::RefPtr<MPoint>>& points = snake.points;
    const MPoint& head = *points.front();
    SNode& headCell = *bodyCells[index(head.row)][index(head.column)];
    headCell.facing = snake.direction;
    headCell.parity = snake.stepParity;
    headCell.changeKind(SNode::kindHead);
    int noseRow = head.row;
    int noseColumn = head.column;
    if (cellAhead(snake.direction, noseRow, noseColumn)) {
        SNode& nose = *bodyCells[index(noseRow)][index(noseColumn)];
        nose.facing = snake.direction;
        nose.parity = snake.stepParity;
        nose.changeKind(SNode::kindNose);
    }
    for (std::size_t i = 1; i < points.size(); ++i) {
        const MPoint& point = *points[i];
        SNode& cell = *bodyCells[index(point.row)][index(point.column)];
        cell.parity = i % 2 == 0 ? snake.stepParity : 1 - snake.stepParity;
        int headSide = sideOf(point, *points[i - 1]);
        if (i == points.size() - 1) {
            cell.facing = headSide == sideNone ? sideLeft : headSide;
            cell.changeKind(SNode::kindTail);
            continue;
        }
        int tailSide = sideOf(point, *points[i + 1]);
        // A point that shares its cell with a neighbour, as a fresh snake's
        // last two do, has no piece of its own; the later point draws the cell.
        for (const BodyPiece& piece : bodyPieces) {
            if (piece.headSide == headSide && piece.tailSide == tailSide) {
                cell.variant = piece.variant;
                cell.reverse = piece.reverse;
                cell.changeKind(piece.kind);
                break;
            }
        }
    }
}
