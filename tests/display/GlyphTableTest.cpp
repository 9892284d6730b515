// The two dot fonts: which keys they hold, how far each glyph advances and
// which of its cells are lit.
#include "display/GlyphTable.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Every key the fonts hold, as the glyph table lists them, plus the title's
// letters that the plain font draws for itself.
constexpr std::string_view plainCharacters = " 0123456789LelvSTaiknr";
// A bold key is one of these characters followed by "b". Neither list holds "q" or a lower-case
// "b", so "qb" and a bare "b" can stand for unknown keys in the tests below.
constexpr std::string_view boldCharacters = "0123456789ABCGHILMNOPRSTYacdeghiklmnoprstuvwxyz.:() ";

// Builds the keys in the form the glyph functions take: "0" for the plain digit, "0b" for the bold
// one. A character in both lists gives two separate keys.
std::vector<std::string> allKeys()
{
    std::vector<std::string> keys;
    for (char character : plainCharacters)
        keys.push_back(std::string(1, character));
    for (char character : boldCharacters)
        keys.push_back(std::string(1, character) + "b");
    return keys;
}

// The lowest and highest rows that hold a lit cell, or -1 for a blank glyph.
int lowestLitRow(std::string_view key)
{
    // Scans up to the widest glyph's width, not the key's own, so a cell lit past the glyph's
    // advance would also be found. An unknown key gives -1 just as a blank glyph does; callers
    // that care must ask findGlyph.
    for (int row = 0; row < glyphRowCount; ++row)
        for (int column = 0; column < glyphMaxColumnCount; ++column)
            if (isGlyphCellLit(key, row, column))
                return row;
    return -1;
}

int highestLitRow(std::string_view key)
{
    // Row numbers grow upwards, so this starts at the top and the first lit cell ends the search.
    for (int row = glyphRowCount - 1; row >= 0; --row)
        for (int column = 0; column < glyphMaxColumnCount; ++column)
            if (isGlyphCellLit(key, row, column))
                return row;
    return -1;
}

// True when at least one cell of the column is lit; the spacing and title-letter tests use it to
// find where a glyph's ink begins and ends.
bool isColumnLit(std::string_view key, int column)
{
    for (int row = 0; row < glyphRowCount; ++row)
        if (isGlyphCellLit(key, row, column))
            return true;
    return false;
}

// The plain-font text as it shows on the display, top row first.
std::string pictureOf(std::string_view text)
{
    std::string picture;
    // Counts down because row 0 is the bottom of a glyph while text is printed from the top.
    for (int row = glyphRowCount - 1; row >= 0; --row) {
        for (char character : text) {
            const std::string key(1, character);
            // Takes each glyph's own advance, so the letters sit next to each other as on the
            // display. An unknown character would add eleven blank columns.
            for (int column = 0; column < glyphColumnCount(key); ++column)
                picture += isGlyphCellLit(key, row, column) ? '#' : '.';
        }
        picture += '\n';
    }
    return picture;
}

TEST(GlyphTableTest, KeysAdvanceByTheirColumnCount)
{
    struct Case {
        std::string_view key;
        int columns;
    };
    // Widths include the blank spacing column, so "l" with one lit column advances by 2. The keys
    // from "A" on are not in the fonts and fall back to 11, among them an empty key, a doubled
    // suffix and a wrong suffix.
    const Case cases[] = {
        { "0", 6 },
        { "5", 6 },
        { "9", 6 },
        { "L", 6 },
        { "l", 2 },
        { "e", 6 },
        { "0b", 7 },
        { "1b", 6 },
        { "2b", 7 },
        { "9b", 7 },
        { "Ib", 3 },
        { "Mb", 8 },
        { "mb", 11 },
        { "wb", 11 },
        { "rb", 5 },
        { "(b", 4 },
        { ".b", 3 },
        { " ", 3 },
        { " b", 3 },
        { "S", 6 },
        { "i", 2 },
        { "A", 11 },
        { "qb", 11 },
        { "b", 11 },
        { "", 11 },
        { "0bb", 11 },
        { "0c", 11 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(glyphColumnCount(c.key), c.columns) << "key \"" << c.key << "\"";
}

TEST(GlyphTableTest, FontsHoldExactlyTheirListedCharacters)
{
    // Tries each one-byte character in both fonts, so a glyph added to or dropped from the table
    // without changing the lists above fails here. For "b" (code 98) neither "b" nor "bb" may be
    // found. Code 0 must be missing too, as a string_view made from a literal leaves out the
    // terminator.
    for (int code = 0; code < 256; ++code) {
        const char character = static_cast<char>(code);
        const std::string plainKey(1, character);
        const std::string boldKey = plainKey + "b";
        EXPECT_EQ(findGlyph(plainKey) != nullptr, plainCharacters.find(character) != std::string_view::npos)
            << "plain character " << code;
        EXPECT_EQ(findGlyph(boldKey) != nullptr, boldCharacters.find(character) != std::string_view::npos)
            << "bold character " << code;
    }
}

TEST(GlyphTableTest, UnknownKeysAndSpacesLightNoCell)
{
    for (std::string_view key : { "A", "qb", "", "0bb", " ", " b" })
        EXPECT_EQ(lowestLitRow(key), -1) << "key \"" << key << "\"";
    // A blank result alone can't tell a space from an unknown key, so the two spaces must also be
    // present in the table.
    ASSERT_NE(findGlyph(" "), nullptr);
    ASSERT_NE(findGlyph(" b"), nullptr);
}

TEST(GlyphTableTest, CellsAreLitAsDrawn)
{
    struct Case {
        std::string_view key;
        int row;
        int column;
        bool isLit;
    };
    // Pairs of lit and unlit neighbours pin down the edges of strokes, so a glyph shifted by one
    // row or column fails. The last four cases lie just outside the grid or the glyph, at row -1,
    // row 11, column -1 and column 11, and must read as unlit.
    const Case cases[] = {
        { "0", 10, 1, true },
        { "0", 10, 0, false },
        { "0", 3, 0, true },
        { "0", 2, 0, false },
        { "L", 2, 4, true },
        { "L", 3, 1, false },
        { "l", 10, 0, true },
        { "l", 2, 1, false },
        { "0b", 10, 1, true },
        { "0b", 9, 0, true },
        { "0b", 9, 2, false },
        { "1b", 8, 0, true },
        { "1b", 8, 1, false },
        { "Mb", 10, 0, false },
        { "Mb", 9, 0, true },
        { "Mb", 9, 6, true },
        { "mb", 8, 8, true },
        { "mb", 8, 9, false },
        { "wb", 2, 7, true },
        { "wb", 2, 8, false },
        { "gb", 0, 1, true },
        { "gb", 0, 0, false },
        { "pb", 1, 0, true },
        { "yb", 0, 0, true },
        { ":b", 6, 0, true },
        { ":b", 4, 0, false },
        { "0", -1, 1, false },
        { "0", 11, 1, false },
        { "0", 3, -1, false },
        { "mb", 8, 11, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(isGlyphCellLit(c.key, c.row, c.column), c.isLit)
            << "key \"" << c.key << "\" row " << c.row << " column " << c.column;
}

// The baseline is row 2, which leaves rows 0 and 1 for descenders.
TEST(GlyphTableTest, OnlyBoldGPAndYDescendBelowTheBaseline)
{
    for (const std::string& key : allKeys()) {
        const bool hasDescender = key == "gb" || key == "pb" || key == "yb";
        if (hasDescender) {
            EXPECT_EQ(lowestLitRow(key), 0) << key;
            // A lit row 0 alone would allow a descender cut off from its letter, so row 1 must
            // hold a lit cell as well.
            bool isRowOneLit = false;
            for (int column = 0; column < glyphMaxColumnCount; ++column)
                isRowOneLit = isRowOneLit || isGlyphCellLit(key, 1, column);
            EXPECT_TRUE(isRowOneLit) << key;
        } else if (lowestLitRow(key) != -1) {
            // The two spaces have no lit row and are passed over by the condition above; the
            // remaining glyphs must stand exactly on the baseline.
            EXPECT_EQ(lowestLitRow(key), 2) << "key \"" << key << "\"";
        }
    }
}

TEST(GlyphTableTest, GlyphsEndInABlankSpacingColumn)
{
    for (const std::string& key : allKeys()) {
        const int columns = glyphColumnCount(key);
        // Starts at the last column of the advance, which keeps neighbouring letters apart. For
        // "0", six columns wide, columns 5 and up must be dark; ink beyond the advance would run
        // into the next letter.
        for (int column = columns - 1; column < glyphMaxColumnCount; ++column)
            EXPECT_FALSE(isColumnLit(key, column)) << "key \"" << key << "\" column " << column;
    }
}

TEST(GlyphTableTest, PlainAndBoldGlyphsOfACharacterDiffer)
{
    for (char character : plainCharacters) {
        const std::string plainKey(1, character);
        const GlyphBitmap* bold = findGlyph(plainKey + "b");
        // A space is blank and three columns wide in both fonts, so its two glyphs have nothing to
        // tell them apart.
        if (character == ' ' || !bold)
            continue;
        const GlyphBitmap* plain = findGlyph(plainKey);
        ASSERT_NE(plain, nullptr);
        // Either a different width or different cells will do, since some letters may share one of
        // the two.
        EXPECT_TRUE(plain->columns != bold->columns || plain->rows != bold->rows) << "character " << character;
    }
    EXPECT_EQ(glyphColumnCount("0"), 6);
    EXPECT_EQ(glyphColumnCount("0b"), 7);
}

TEST(GlyphTableTest, TitleLettersFollowThePlainFontsStyle)
{
    struct Case {
        char letter;
        int columns;
        int highestRow;
    };
    // Capitals and the ascender of "k" reach row 10, as does the dot of "i";
    // the other lower-case letters stop at row 8.
    const Case cases[] = {
        { 'S', 6, 10 },
        { 'n', 6, 8 },
        { 'a', 6, 8 },
        { 'k', 6, 10 },
        { 'e', 6, 8 },
        { 'T', 6, 10 },
        { 'v', 6, 8 },
        { 'r', 6, 8 },
        { 'i', 2, 10 },
    };
    // The text contains each letter of the cases and is drawn just for the failure messages, so a
    // wrong glyph can be seen in its surroundings.
    const std::string picture = pictureOf("Snake Tavrin");
    for (const Case& c : cases) {
        const std::string key(1, c.letter);
        EXPECT_EQ(glyphColumnCount(key), c.columns) << key << "\n" << picture;
        EXPECT_EQ(lowestLitRow(key), 2) << key << "\n" << picture;
        EXPECT_EQ(highestLitRow(key), c.highestRow) << key << "\n" << picture;
        EXPECT_TRUE(isColumnLit(key, 0)) << key << "\n" << picture;
        // The last inked column is the one before the spacing column: column 4 for a width of 6.
        // For "i", two columns wide, this is column 0 again.
        EXPECT_TRUE(isColumnLit(key, c.columns - 2)) << key << "\n" << picture;
    }
    // The dot is on row 10 and row 9 must stay dark, otherwise the dot would merge with the stem.
    EXPECT_FALSE(isGlyphCellLit("i", 9, 0)) << "the dot of the i stands apart\n" << picture;
}

} // namespace
