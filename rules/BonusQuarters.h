// The four cells of the 2 x 2 bonus target and the quarter of its picture
// each shows.
#pragma once

#include <array>

struct BonusQuarter {
    int row;
    int column;
    // 0 top-left, 1 bottom-left, 2 top-right, 3 bottom-right.
    int variant;
};

// From the target's lower-left origin, in the order in which they blink:
// the origin, above it, right of it, above-right.
constexpr std::array<BonusQuarter, 4> quartersOf(int row, int column)
{
    return { { { row, column, 1 }, { row + 1, column, 0 }, { row, column + 1, 3 }, { row + 1, column + 1, 2 } } };
}
