// The two dot-matrix fonts of the phone's display: for every glyph key, the
// cells of its 11 x 11 grid that are lit and how many columns it advances.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// Every glyph is 11 cells high and at most 11 wide, row 2 being the baseline.
inline constexpr int glyphRowCount = 11;
inline constexpr int glyphMaxColumnCount = 11;

// The cells of one glyph. rows[0] is the bottom row; bit c of a row is column
// c, column 0 the leftmost. Only the first `columns` columns can be lit; they
// include the blank spacing column(s) at the right, so glyphs set side by side
// need no gap between them.
struct GlyphBitmap {
    int columns;
    std::array<std::uint16_t, glyphRowCount> rows;
};

// A key is one character for the plain font ("0", "L", " ") or the character
// followed by "b" for the bold font ("0b", "ab", " b"). Answers null for a key
// that neither font holds. The bitmap is static data that lives for the whole
// run; the lookup is a single table index, cheap enough for every glyph of
// every menu redraw.
const GlyphBitmap* findGlyph(std::string_view key);

// The columns the key advances: its own count, or 11 for a key the fonts
// lack, so an unknown character leaves an empty glyph-wide gap.
int glyphColumnCount(std::string_view key);

// False for an unknown key and for a cell outside the 11 x 11 grid.
bool isGlyphCellLit(std::string_view key, int row, int column);
