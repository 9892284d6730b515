// Glyph nodes: how many columns a key advances, how many dots it draws and
// where a few of them sit.
#include "display/SText.h"

#include "DisplayFixture.h"
#include "engine/Sprite.h"
#include "shell/Scale.h"

#include <utility>
#include <vector>

namespace {

// The key is the character, with a "b" appended for the bold font: "0" is the plain zero and "0b"
// the bold one.
struct GlyphCase {
    const char* key;
    int columns;
    int dotCount;
    // Cells that must be lit, (row, column) with row 0 at the bottom.
    std::vector<std::pair<int, int>> litCells;
};

// A key without a glyph still takes 11 columns, as wide as the bold "m", while a space takes 3 in
// either font.
const std::vector<GlyphCase> glyphCases = {
    { "0", 6, 20, { { 10, 1 }, { 9, 0 }, { 2, 3 } } },
    { "1", 6, 15, { { 10, 2 }, { 2, 0 }, { 2, 4 } } },
    { "0b", 7, 36, { { 10, 1 }, { 9, 0 }, { 9, 1 }, { 2, 4 } } },
    { "1b", 6, 22, { { 10, 2 }, { 10, 3 }, { 2, 1 }, { 2, 4 } } },
    { "mb", 11, 43, { { 8, 0 }, { 8, 8 }, { 2, 9 } } },
    { "wb", 11, 40, { { 8, 0 }, { 3, 1 }, { 3, 8 }, { 2, 6 } } },
    // Descenders reach row 0, below the baseline row 2.
    { "gb", 7, 35, { { 0, 1 }, { 0, 4 }, { 1, 4 } } },
    { "pb", 7, 33, { { 0, 0 }, { 0, 1 } } },
    { "yb", 7, 29, { { 0, 0 }, { 0, 1 }, { 1, 2 } } },
    // Spaces and keys that neither font holds draw nothing.
    { " ", 3, 0, {} },
    { " b", 3, 0, {} },
    { "A", 11, 0, {} },
    { "qb", 11, 0, {} },
    { "ab b", 11, 0, {} },
};

} // namespace

class STextTest : public DisplayFixture { };

TEST_F(STextTest, eachKeyAdvancesItsColumnsAndDrawsOneDotPerLitCell)
{
    for (const auto& glyphCase : glyphCases) {
        SCOPED_TRACE(glyphCase.key);
        auto glyph = SText::create(glyphCase.key);
        ASSERT_TRUE(glyph);
        EXPECT_EQ(glyph->getNumRow(), 11);
        EXPECT_EQ(glyph->getNumCol(), glyphCase.columns);
        EXPECT_EQ(static_cast<int>(glyph->childCount()), glyphCase.dotCount);
        // Cells hold 0 or 1, so their sum is the number of lit ones. Equal to the child count, it
        // leaves no room for a missing dot or a doubled one.
        int litCount = 0;
        for (auto& row : glyph->cells) {
            for (int cell : row)
                litCount += cell;
        }
        EXPECT_EQ(litCount, glyphCase.dotCount);
        for (auto [row, column] : glyphCase.litCells)
            EXPECT_EQ(glyph->cells[row][column], 1) << "row " << row << ", column " << column;
    }
}

TEST_F(STextTest, dotsSitOnTheirCellsCornerFirstWithinTheGlyphColumns)
{
    auto glyph = SText::create("gb");
    const float pitch = scalef(4);
    for (auto& child : glyph->children()) {
        auto* dot = dynamic_cast<engine::Sprite*>(child.get());
        ASSERT_TRUE(dot);
        // With the anchor in the corner, a dot's position is its cell's lower left corner, so
        // position divided by pitch gives row and column directly.
        EXPECT_EQ(dot->anchorPoint(), (engine::Vec2 { 0, 0 }));
        // Adding a half before the cut rounds to the nearest cell: a quotient of 1.9999 gives 2
        // and not 1. The two comparisons below then make sure that rounding has not hidden a dot
        // lying between cells.
        const int column = static_cast<int>(dot->positionX() / pitch + 0.5f);
        const int row = static_cast<int>(dot->positionY() / pitch + 0.5f);
        EXPECT_FLOAT_EQ(dot->positionX(), static_cast<float>(column) * pitch);
        EXPECT_FLOAT_EQ(dot->positionY(), static_cast<float>(row) * pitch);
        // A dot at or past this column would run into the next glyph of a sentence.
        EXPECT_LT(column, glyph->getNumCol());
        EXPECT_EQ(glyph->cells[row][column], 1);
    }
    // Bottom row first: the descender's dots come before the rest.
    ASSERT_GT(glyph->childCount(), 0U);
    // "g" has lit cells in row 0, so its first dot must be at height 0.
    EXPECT_FLOAT_EQ(glyph->children().front()->positionY(), 0);
}

TEST_F(STextTest, plainAndBoldGlyphsOfOneCharacterDiffer)
{
    auto plain = SText::create("8");
    auto bold = SText::create("8b");
    EXPECT_EQ(plain->getNumCol(), 6);
    EXPECT_EQ(bold->getNumCol(), 7);
    EXPECT_NE(plain->cells, bold->cells);
}

TEST_F(STextTest, titleLettersAreDrawnInThePlainFont)
{
    // The letters of "Snake Tavrin". A missing glyph would draw no dots and be 11 columns wide, so
    // both checks tell a real letter from a gap.
    for (const char* key : { "S", "n", "a", "k", "e", "T", "v", "r", "i" }) {
        SCOPED_TRACE(key);
        auto glyph = SText::create(key);
        EXPECT_GT(glyph->childCount(), 0U);
        EXPECT_LT(glyph->getNumCol(), 11);
    }
}
