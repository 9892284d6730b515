/*
 * Builds one glyph in two passes: the key's font bitmap is unpacked into the cell grid, then each
 * lit cell becomes a dot sprite. The parse must come first, since drawing reads only the grid.
 */
#include "display/SText.h"

#include "display/GlyphTable.h"
#include "engine/Sprite.h"
#include "shell/Scale.h"

static_assert(SText::rowCount == glyphRowCount && SText::maxColumnCount == glyphMaxColumnCount);

engine::RefPtr<SText> SText::create(const std::string& key)
{
    auto glyph = engine::adopt(new SText());
    glyph->key = key;
    if (!glyph->init())
        return nullptr;
    // The result is ignored on purpose: without a bitmap the grid stays zero and updateUi adds no
    // dots.
    glyph->parseGridValue();
    glyph->updateUi();
    return glyph;
}

bool SText::parseGridValue()
{
    const GlyphBitmap* bitmap = findGlyph(key);
    if (!bitmap)
        return false;
    bool anyLit = false;
    for (int row = 0; row < rowCount; ++row) {
        for (int column = 0; column < bitmap->columns; ++column) {
            // Bit 0 is the leftmost column: a row value of 5 lights columns 0 and 2.
            if ((bitmap->rows[static_cast<std::size_t>(row)] >> column) & 1U) {
                cells[row][column] = 1;
                anyLit = true;
            }
        }
    }
    return anyLit;
}

void SText::updateUi()
{
    removeAllChildren();
    for (int row = 0; row < rowCount; ++row) {
        for (int column = 0; column < maxColumnCount; ++column) {
            if (cells[row][column] == 1)
                addDotAt(row, column);
        }
    }
}

void SText::addDotAt(int row, int column)
{
    auto dot = engine::Sprite::create("dot.png");
    if (!dot)
        return;
    const float pitch = scalef(4);
    // Anchored at its lower left, dot (0, 0) sits exactly on the glyph's origin.
    dot->setAnchorPoint({ 0, 0 });
    dot->setPosition(static_cast<float>(column) * pitch, static_cast<float>(row) * pitch);
    addChild(dot);
}

int SText::getNumCol() const
{
    return glyphColumnCount(key);
}
