// The four headings on the play field. Their numbers are the ones the saved
// game and the driver's dump write: 0 up, 1 down, 2 left, 3 right.
#pragma once

#include <optional>

enum class Direction { up = 0, down = 1, left = 2, right = 3 };

// 0 and 1 are the vertical axis, 2 and 3 the horizontal one.
constexpr bool isVertical(Direction direction)
{
    return direction == Direction::up || direction == Direction::down;
}

// The same axis: a reversal, or the heading itself.
constexpr bool isSameAxis(Direction a, Direction b)
{
    return isVertical(a) == isVertical(b);
}

constexpr int directionNumber(Direction direction)
{
    return static_cast<int>(direction);
}

// The heading a stored number names, none for anything but 0 to 3.
constexpr std::optional<Direction> directionFromNumber(int number)
{
    if (number < 0 || number > 3)
        return std::nullopt;
    return static_cast<Direction>(number);
}

// One cell's step in a direction; row 0 is the bottom row.
struct CellStep {
    int rows;
    int columns;
};

constexpr CellStep cellStep(Direction direction)
{
    switch (direction) {
    case Direction::up:
        return { 1, 0 };
    case Direction::down:
        return { -1, 0 };
    case Direction::left:
        return { 0, -1 };
    case Direction::right:
        break;
    }
    return { 0, 1 };
}
