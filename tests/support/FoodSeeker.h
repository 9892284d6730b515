// A simple player for tests and benchmarks: it steers toward the bonus
// target (when asked to) or the food, and turns away from a wall or its own
// body ahead when another way is free, so that its games last and eat.
#pragma once

#include "rules/Direction.h"
#include "rules/GameRules.h"
#include "rules/KeyCodes.h"

#include <cstdlib>
#include <optional>

namespace foodseeker {

inline int wrapped(int value, int count)
{
    return (value % count + count) % count;
}

// Steps from a to b on a ring of `count` cells, the shorter way round.
inline int ringDistance(int a, int b, int count)
{
    int forward = wrapped(b - a, count);
    return forward < count - forward ? forward : count - forward;
}

inline bool isTaken(const GameRules& rules, int row, int column)
{
    if (rules.isWall[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)])
        return true;
    // The tail's cell is left in the same step, but a careful player does not count on it.
    for (const auto& point : rules.snake->points)
        if (point->row == row && point->column == column)
            return true;
    return false;
}

} // namespace foodseeker

// The key to press now, or none to let the snake go on.
inline std::optional<int> seekFood(const GameRules& rules, bool chaseBonus)
{
    using namespace foodseeker;
    if (!rules.running || rules.gameOver)
        return std::nullopt;
    int targetRow = rules.foodRow;
    int targetColumn = rules.foodCol;
    if (chaseBonus && rules.hasBonus()) {
        targetRow = rules.bonusRow;
        targetColumn = rules.bonusCol;
    }
    const MPoint& head = *rules.snake->points.front();
    Direction heading = rules.snake->direction;
    auto cost = [&](Direction direction) {
        CellStep step = cellStep(direction);
        int row = wrapped(head.row + step.rows, GameRules::rowCount);
        int column = wrapped(head.column + step.columns, GameRules::columnCount);
        int total = isTaken(rules, row, column) ? 1000 : 0;
        if (targetRow >= 0)
            total += ringDistance(row, targetRow, GameRules::rowCount)
                + ringDistance(column, targetColumn, GameRules::columnCount);
        return total;
    };
    // Straight on unless a turn is strictly better.
    Direction best = heading;
    int bestCost = cost(heading);
    for (Direction direction : { Direction::up, Direction::down, Direction::left, Direction::right }) {
        if (isSameAxis(direction, heading))
            continue;
        if (int turnCost = cost(direction); turnCost < bestCost) {
            best = direction;
            bestCost = turnCost;
        }
    }
    if (best == heading)
        return std::nullopt;
    return KeyCodes::padCodeFor(best);
}
