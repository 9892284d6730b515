// What a cell of the play field shows, as the rules see the field after a
// redraw and as the cells draw it.
#pragma once

namespace CellKind {
inline constexpr int nothing = -1;
inline constexpr int vertical = 0;
inline constexpr int horizontal = 1;
inline constexpr int corner = 2;
inline constexpr int head = 3;
// The front of the head entering the cell ahead of the head.
inline constexpr int nose = 4;
inline constexpr int tail = 5;
inline constexpr int food = 6;
inline constexpr int bonus = 7;
} // namespace CellKind
