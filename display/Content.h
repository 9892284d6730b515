// One row of a list: a grid of 14 x 93 dots on which a line of bold text is
// drawn, lit on unlit, or cut out of a lit band when the row is highlighted.
#pragma once

#include "display/DotGrid.h"
#include "engine/Layer.h"
#include "engine/Ref.h"
#include "engine/Sprite.h"

#include <array>
#include <string>

class Content : public engine::Layer {
public:
    static constexpr int rowCount = 14;
    static constexpr int columnCount = 93;

    // Null when the dot image cannot be loaded.
    static engine::RefPtr<Content> create();
    bool init() override;

    // Redraws the whole row. Text starts at row 1 and column 1; glyph columns
    // past the last column of the row are cut off.
    void setText(const std::string& text, bool highlighted);

    // [row][column], row 0 at the bottom. Created once, all visible, and
    // owned as children too; a redraw only changes their visibility.
    DotGrid<rowCount, columnCount> dots;

private:
    bool createGrid();
};
