// One glyph of the display: a character of the plain or the bold font, drawn
// as one dot sprite per lit cell of its 11 x 11 grid.
#pragma once

#include "engine/Layer.h"
#include "engine/Ref.h"

#include <array>
#include <string>

class SText : public engine::Layer {
public:
    static constexpr int rowCount = 11;
    static constexpr int maxColumnCount = 11;

    // `key` is the bare character for the plain font or the character and
    // "b" for the bold one; a key neither font holds makes an empty glyph.
    static engine::RefPtr<SText> create(const std::string& key);

    // Lights the cells the font lists for `key`; false when it lists none.
    bool parseGridValue();
    // Replaces every child by one dot per lit cell, bottom row first.
    void updateUi();
    void addDotAt(int row, int column);

    int getNumRow() const { return rowCount; }
    // The columns the glyph advances, its blank spacing included.
    int getNumCol() const;

    std::string key;
    // [row][column], row 0 at the bottom; 1 = lit.
    std::array<std::array<int, maxColumnCount>, rowCount> cells {};
};
