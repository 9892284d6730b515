// The speed level as a bar of dots: a rounded outline, filled further to the
// right the higher the level.
#pragma once

#include "display/DotGrid.h"
#include "engine/Layer.h"
#include "engine/Ref.h"
#include "engine/Sprite.h"

#include <array>

class LevelBar : public engine::Layer {
public:
    static constexpr int rowCount = 13;
    static constexpr int columnCount = 84;
    static constexpr int lowestLevel = 1;
    static constexpr int highestLevel = 8;

    // Shows level 3 until told otherwise; null when the dot image cannot be loaded.
    static engine::RefPtr<LevelBar> create();
    bool init() override;

    // Redraws the fill for `level`; a level outside 1 to 8 is drawn as 1.
    void refresh();

    // The last fill column of the middle rows' inner part for `level`.
    static int endColumn(int level);

    int level = 3;
    // [row][column], row 0 at the bottom. Created once and owned as children
    // too; a refresh only changes their visibility.
    DotGrid<rowCount, columnCount> dots;
    // 1 = lit: the outline, set once, and the fill of the current level.
    std::array<std::array<int, columnCount>, rowCount> cells {};

private:
    bool createGrid();
    void drawOutline();
    void drawFill();
};
