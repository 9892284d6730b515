// The snake's points drawn into the body cells, by the walk the rules share.
#include "game/SnakeCells.h"

#include "rules/SnakeLayout.h"

#include <cstddef>

void drawSnake(const Snake& snake, CellGrid& bodyCells)
{
    forEachSnakeCell(snake, [&bodyCells](const SnakeCell& shape) {
        // Neither index is checked: each point of the snake must lie inside the grid, and its cell
        // must already hold a node.
        SNode& cell = *bodyCells[static_cast<std::size_t>(shape.row)][static_cast<std::size_t>(shape.column)];
        cell.parity = shape.parity;
        // `nothing` returns from the lambda, so that cell keeps its kind though its parity is
        // already written.
        switch (shape.kind) {
        case CellKind::nothing:
            return;
        case CellKind::head:
        case CellKind::nose:
        case CellKind::tail:
            cell.facing = shape.facing;
            break;
        default:
            cell.variant = shape.variant;
            cell.reverse = shape.reverse;
            break;
        }
        cell.changeKind(shape.kind);
    });
}
