#include "display/LevelBar.h"

namespace {

struct CellSpan {
    int row;
    int firstColumn;
    int lastColumn;
};

// Lights `first` to `last` of one row, both included.
void lightSpan(std::array<std::array<int, LevelBar::columnCount>, LevelBar::rowCount>& cells, CellSpan span)
{
    for (int column = span.firstColumn; column <= span.lastColumn; ++column)
        cells[span.row][column] = 1;
}

// The inside of the outline, which the fill owns.
constexpr int fillFirstRow = 2;
constexpr int fillLastRow = 10;
constexpr int fillFirstColumn = 2;
constexpr int fillLastColumn = 81;

} // namespace

engine::RefPtr<LevelBar> LevelBar::create()
{
    return engine::createInitialized<LevelBar>();
}

bool LevelBar::init()
{
    if (!Layer::init())
        return false;
    level = 3;
    if (!createGrid())
        return false;
    for (auto& row : cells)
        row.fill(0);
    drawOutline();
    refresh();
    return true;
}

bool LevelBar::createGrid()
{
    return createDotGrid(*this, dots);
}

void LevelBar::drawOutline()
{
    // The outline's corners are cut off in three steps, so it reads as round.
    for (int row : { 0, 12 })
        lightSpan(cells, { row, 3, 80 });
    for (int row : { 1, 11 }) {
        cells[row][2] = 1;
        cells[row][81] = 1;
    }
    for (int row : { 2, 3, 9, 10 }) {
        cells[row][1] = 1;
        cells[row][82] = 1;
    }
    for (int row = 4; row <= 8; ++row) {
        cells[row][0] = 1;
        cells[row][83] = 1;
    }
}

int LevelBar::endColumn(int level)
{
    static constexpr std::array<int, highestLevel> endColumns { 7, 17, 28, 38, 49, 59, 70, 80 };
    if (level < lowestLevel || level > highestLevel)
        level = lowestLevel;
    return endColumns[static_cast<std::size_t>(level - lowestLevel)];
}

void LevelBar::drawFill()
{
    for (int row = fillFirstRow; row <= fillLastRow; ++row) {
        for (int column = fillFirstColumn; column <= fillLastColumn; ++column)
            cells[row][column] = 0;
    }
    // The fill's right end is rounded like the outline: the middle rows reach
    // furthest, the top and bottom rows least far.
    const int end = endColumn(level);
    for (int row : { 5, 6, 7 })
        lightSpan(cells, { row, 2, end + 1 });
    for (int row : { 3, 4, 8, 9 })
        lightSpan(cells, { row, 3, end });
    for (int row : { 2, 10 })
        lightSpan(cells, { row, 4, end - 1 });
}

void LevelBar::refresh()
{
    drawFill();
    for (int row = 0; row < rowCount; ++row) {
        for (int column = 0; column < columnCount; ++column)
            dots[row][column]->setVisible(cells[row][column] == 1);
    }
}
