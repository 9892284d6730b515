// The rule from the snake's points to the shapes of the body cells.
#include "game/SnakeCells.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace {

// A body point between two others, by the sides on which its head-side and
// tail-side neighbours lie. `reverse` makes the dark dot of every piece run
// from the tail-side edge of the cell to the head-side edge, so a ripple runs
// along the body toward the head between two moves.
struct BodyPiece {
    Direction headSide;
    Direction tailSide;
    int kind;
    int variant;
    int reverse;
};

constexpr Direction above = Direction::up;
constexpr Direction below = Direction::down;
constexpr Direction left = Direction::left;
constexpr Direction right = Direction::right;

constexpr BodyPiece bodyPieces[] = {
    { above, below, SNode::kindVertical, 0, 1 },
    { below, above, SNode::kindVertical, 0, 0 },
    { left, right, SNode::kindHorizontal, 0, 1 },
    { right, left, SNode::kindHorizontal, 0, 0 },
    { above, left, SNode::kindCorner, 0, 0 },
    { left, above, SNode::kindCorner, 0, 1 },
    { below, left, SNode::kindCorner, 1, 0 },
    { left, below, SNode::kindCorner, 1, 1 },
    { above, right, SNode::kindCorner, 2, 1 },
    { right, above, SNode::kindCorner, 2, 0 },
    { below, right, SNode::kindCorner, 3, 0 },
    { right, below, SNode::kindCorner, 3, 1 },
};

// The tail's facing numbers for the side of the point before it: 0 below,
// 1 above, 2 left, 3 right.
int tailFacing(Direction side)
{
    switch (side) {
    case below:
        return 0;
    case above:
        return 1;
    case left:
        return 2;
    case right:
        break;
    }
    return 3;
}

std::size_t index(int value)
{
    return static_cast<std::size_t>(value);
}

int wrapped(int value, int count)
{
    return (value + count) % count;
}

// Where `neighbour` lies as seen from `point`, across the field's edges;
// none when it is not beside it.
std::optional<Direction> sideOf(const MPoint& point, const MPoint& neighbour)
{
    for (Direction side : { below, above, left, right }) {
        CellStep step = cellStep(side);
        if (neighbour.row == wrapped(point.row + step.rows, MPoint::rowCount)
            && neighbour.column == wrapped(point.column + step.columns, MPoint::columnCount))
            return side;
    }
    return std::nullopt;
}

} // namespace

// Head to tail; where two points share a cell the later one decides, so a
// body point replaces the nose, and the tail the piece of a point it covers.
void drawSnake(const Snake& snake, CellGrid& bodyCells)
{
    const std::vector<engine::RefPtr<MPoint>>& points = snake.points;
    const MPoint& head = *points.front();
    SNode& headCell = *bodyCells[index(head.row)][index(head.column)];
    headCell.facing = directionNumber(snake.direction);
    headCell.parity = snake.stepParity;
    headCell.changeKind(SNode::kindHead);
    // A head on the edge, facing out, has no nose: the nose never wraps.
    CellStep ahead = cellStep(snake.direction);
    int noseRow = head.row + ahead.rows;
    int noseColumn = head.column + ahead.columns;
    if (noseRow >= 0 && noseRow < MPoint::rowCount && noseColumn >= 0 && noseColumn < MPoint::columnCount) {
        SNode& nose = *bodyCells[index(noseRow)][index(noseColumn)];
        nose.facing = directionNumber(snake.direction);
        nose.parity = snake.stepParity;
        nose.changeKind(SNode::kindNose);
    }
    for (std::size_t i = 1; i < points.size(); ++i) {
        const MPoint& point = *points[i];
        SNode& cell = *bodyCells[index(point.row)][index(point.column)];
        cell.parity = i % 2 == 0 ? snake.stepParity : 1 - snake.stepParity;
        std::optional<Direction> headSide = sideOf(point, *points[i - 1]);
        if (i == points.size() - 1) {
            cell.facing = tailFacing(headSide.value_or(left));
            cell.changeKind(SNode::kindTail);
            continue;
        }
        std::optional<Direction> tailSide = sideOf(point, *points[i + 1]);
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
