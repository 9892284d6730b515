// The key codes the board hands to the current screen's onKeyDown, and that
// the game's rules steer by: the digits 1 to 9 are their own codes, the other
// keys are negative. 0 is never sent; the hardware back key has no code.
#pragma once

namespace KeyCodes {
inline constexpr int up = -1;
inline constexpr int down = -2;
inline constexpr int left = -3;
inline constexpr int right = -4;
inline constexpr int leftSoftKey = -5;
inline constexpr int rightSoftKey = -6;
inline constexpr int settingsKey = -7;
inline constexpr int leaderboardKey = -8;
} // namespace KeyCodes
