// The fixed dot pictures of a play-field cell: the snake's body pieces, head,
// nose and tail, the food and the quarters of the bonus target.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

// The 6 x 6 dots of one cell, 1 lit and 0 dark. frame[i][j] is row i counted
// from the TOP (row 0 is the top row, row 5 the bottom one) and column j
// counted from the left. This is the other way up from the field's own rows
// and from glyphs, which count from the bottom; the cell turns row i into its
// dot at height 6 - i when it draws.
using CellFrame = std::array<std::array<std::uint8_t, 6>, 6>;

// A (row, column) position inside a cell, in the same top-first terms.
using CellDot = std::pair<int, int>;

// A straight piece or corner of the body: its lit dots, and for each of the six
// sub-steps between two moves the one lit dot that goes dark, so that the dark
// dot runs from one joined side of the cell to the other.
struct BodyShape {
    CellFrame pattern;
    std::array<CellDot, 6> hideOrder;
};

// kind 0: vertical piece, chosen by parity (0 or 1); kind 1: horizontal piece,
// by parity; kind 2: corner, by variant (0 joins the top and left sides, 1 the
// bottom and left, 2 the top and right, 3 the bottom and right). The argument
// the kind does not use is ignored.
BodyShape bodyShape(int kind, int parity, int variant);

// The six frames, one per sub-step, of the head and of the nose (the front of
// the head entering the cell ahead) for a snake moving in `facing` (0 up,
// 1 down, 2 left, 3 right) with the mirror image chosen by parity (0 or 1).
std::array<CellFrame, 6> headFrames(int facing, int parity);
std::array<CellFrame, 6> noseFrames(int facing, int parity);

// The tail shrinking over six sub-steps toward the side of the next body point:
// facing 0 below, 1 above, 2 left, 3 right; parity 0 or 1 as for the head.
std::array<CellFrame, 6> tailFrames(int facing, int parity);

// The two pictures that food blinks between: a small cross and a larger blob.
std::array<CellFrame, 2> foodFrames();

// The two blink pictures of one quarter of the 2 x 2-cell bonus target:
// variant 0 the top-left quarter, 1 the bottom-left, 2 the top-right and
// 3 the bottom-right.
std::array<CellFrame, 2> bonusFrames(int variant);
