// The rule that turns the snake's points into what the field's body cells
// show: a head with its nose, a tail facing the point before it, and body
// pieces chosen by the sides on which their two neighbours lie. The rules
// keep the kinds it gives (food and the bonus go only where nothing is
// drawn); the game screen draws the same walk into its cells.
#pragma once

#include "rules/CellKind.h"
#include "rules/Direction.h"
#include "rules/MPoint.h"
#include "rules/Snake.h"

#include <cstddef>
#include <optional>
#include <vector>

// What the walk sets on the cell under one point. kind nothing: the point
// has no piece of its own (it shares its cell with a neighbour, as a fresh
// snake's last two points do) and sets only the parity.
struct SnakeCell {
    int row;
    int column;
    int kind;
    // Head and nose: the snake's direction number; tail: the side of the
    // point before it (0 below, 1 above, 2 left, 3 right). Else unused.
    int facing;
    int parity;
    // Corners only.
    int variant;
    // Straight pieces and corners only.
    int reverse;
};

namespace snakelayout {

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

inline constexpr Direction above = Direction::up;
inline constexpr Direction below = Direction::down;
inline constexpr Direction left = Direction::left;
inline constexpr Direction right = Direction::right;

inline constexpr BodyPiece bodyPieces[] = {
    { above, below, CellKind::vertical, 0, 1 },
    { below, above, CellKind::vertical, 0, 0 },
    { left, right, CellKind::horizontal, 0, 1 },
    { right, left, CellKind::horizontal, 0, 0 },
    { above, left, CellKind::corner, 0, 0 },
    { left, above, CellKind::corner, 0, 1 },
    { below, left, CellKind::corner, 1, 0 },
    { left, below, CellKind::corner, 1, 1 },
    { above, right, CellKind::corner, 2, 1 },
    { right, above, CellKind::corner, 2, 0 },
    { below, right, CellKind::corner, 3, 0 },
    { right, below, CellKind::corner, 3, 1 },
};

// The tail's facing numbers for the side of the point before it.
constexpr int tailFacing(Direction side)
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

constexpr int wrapped(int value, int count)
{
    return (value + count) % count;
}

// Where `neighbour` lies as seen from `point`, across the field's edges;
// none when it is not beside it.
inline std::optional<Direction> sideOf(const MPoint& point, const MPoint& neighbour)
{
    for (Direction side : { below, above, left, right }) {
        CellStep step = cellStep(side);
        if (neighbour.row == wrapped(point.row + step.rows, MPoint::rowCount)
            && neighbour.column == wrapped(point.column + step.columns, MPoint::columnCount))
            return side;
    }
    return std::nullopt;
}

} // namespace snakelayout

// Calls visit(const SnakeCell&) for the head, its nose and every further
// point, head to tail. Where two points share a cell the later one decides,
// so a body point replaces the nose, and the tail the piece of a point it
// covers.
template <class Visit> void forEachSnakeCell(const Snake& snake, Visit&& visit)
{
    using namespace snakelayout;
    const std::vector<engine::RefPtr<MPoint>>& points = snake.points;
    const MPoint& head = *points.front();
    const int facing = directionNumber(snake.direction);
    visit(SnakeCell { head.row, head.column, CellKind::head, facing, snake.stepParity, 0, 0 });
    // A head on the edge, facing out, has no nose: the nose never wraps.
    CellStep ahead = cellStep(snake.direction);
    int noseRow = head.row + ahead.rows;
    int noseColumn = head.column + ahead.columns;
    if (noseRow >= 0 && noseRow < MPoint::rowCount && noseColumn >= 0 && noseColumn < MPoint::columnCount)
        visit(SnakeCell { noseRow, noseColumn, CellKind::nose, facing, snake.stepParity, 0, 0 });
    for (std::size_t i = 1; i < points.size(); ++i) {
        const MPoint& point = *points[i];
        SnakeCell cell { point.row, point.column, CellKind::nothing, 0,
            i % 2 == 0 ? snake.stepParity : 1 - snake.stepParity, 0, 0 };
        std::optional<Direction> headSide = sideOf(point, *points[i - 1]);
        if (i == points.size() - 1) {
            cell.kind = CellKind::tail;
            cell.facing = tailFacing(headSide.value_or(left));
        } else {
            std::optional<Direction> tailSide = sideOf(point, *points[i + 1]);
            for (const BodyPiece& piece : bodyPieces) {
                if (piece.headSide == headSide && piece.tailSide == tailSide) {
                    cell.kind = piece.kind;
                    cell.variant = piece.variant;
                    cell.reverse = piece.reverse;
                    break;
                }
            }
        }
        visit(cell);
    }
}
