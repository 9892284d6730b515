// The key codes the board hands to the current screen's onKeyDown, and that
// the game's rules steer by: the digits 1 to 9 are their own codes, the other
// keys are negative. 0 is never sent; the hardware back key has no code.
#pragma once

#include "rules/Direction.h"

#include <array>
#include <optional>

namespace KeyCodes {
inline constexpr int up = -1;
inline constexpr int down = -2;
inline constexpr int left = -3;
inline constexpr int right = -4;
inline constexpr int leftSoftKey = -5;
inline constexpr int rightSoftKey = -6;
inline constexpr int settingsKey = -7;
inline constexpr int leaderboardKey = -8;

// The direction pad's code for each heading, by the heading's number.
inline constexpr std::array<int, 4> padCodes { up, down, left, right };

constexpr int padCodeFor(Direction direction)
{
    return padCodes[static_cast<std::size_t>(directionNumber(direction))];
}

// The heading a code of the direction pad names; none for every other code.
constexpr std::optional<Direction> padDirection(int code)
{
    for (Direction direction : { Direction::up, Direction::down, Direction::left, Direction::right })
        if (padCodeFor(direction) == code)
            return direction;
    return std::nullopt;
}
} // namespace KeyCodes
