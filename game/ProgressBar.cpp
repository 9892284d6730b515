// The countdown bar's dots and its two patterns.
#include "game/ProgressBar.h"

#include "shell/Scale.h"

#include <cassert>
#include <cstddef>

// Builds a grid of dots once and afterwards shows the countdown by switching their visibility
// alone. init computes two fixed patterns, and drawBar picks one of them for each column according
// to remaining. The caller sets remaining first and then calls drawBar, as setting it draws
// nothing.
engine::RefPtr<ProgressBar> ProgressBar::create()
{
    return engine::createInitialized<ProgressBar>();
}

bool ProgressBar::init()
{
    if (!Layer::init())
        return false;
    remaining = fullCountdown;
    float pitch = scalef(4);
    setContentSize({ columnCount * pitch, rowCount * pitch });
    if (!createDotGrid(*this, barDots))
        return false;
    // The patterns must be filled before the first drawBar, which would otherwise hide every dot.
    generateData();
    drawBar();
    return true;
}

// The full part is a solid band with a ragged top; the empty part a sparse
// checker whose top row is sparser still.
void ProgressBar::generateData()
{
    // Row 0 is the bottom one. Column 1 is lit in all four rows when full, and in rows 1 and 3
    // when empty; column 3 differs only in its empty top row, since 3 % 4 is not 1.
    for (std::size_t column = 0; column < columnCount; ++column) {
        bool odd = column % 2 == 1;
        fullPattern[0][column] = 1;
        fullPattern[1][column] = column != 0;
        fullPattern[2][column] = 1;
        fullPattern[3][column] = odd;
        emptyPattern[0][column] = !odd;
        emptyPattern[1][column] = odd;
        emptyPattern[2][column] = !odd;
        emptyPattern[3][column] = column % 4 == 1;
    }
}

void ProgressBar::drawBar()
{
    assert(remaining >= 0 && remaining <= fullCountdown);
    // Column 0 belongs to the full part even at 0. With 20 remaining, columns 0 to 20 are full and
    // 21 to 45 empty; with 45 all 46 are full.
    auto fullColumns = static_cast<std::size_t>(remaining) + 1;
    for (std::size_t row = 0; row < barDots.size(); ++row)
        for (std::size_t column = 0; column < barDots[row].size(); ++column) {
            const Pattern& pattern = column < fullColumns ? fullPattern : emptyPattern;
            barDots[row][column]->setVisible(pattern[row][column] != 0);
        }
}

bool ProgressBar::isDotLit(int row, int column) const
{
    return barDots[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]->isVisible();
}
