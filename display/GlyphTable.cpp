// The glyph bitmaps, kept in the text form they are drawn in and turned into
// bit rows when the program is compiled.
#include "display/GlyphTable.h"

#include <cstddef>

namespace {

// One glyph as drawn: its key, its column count and its 11 rows from the top
// (row 10) down to the bottom (row 0), separated by single spaces, each row
// `columns` characters from column 0 rightwards, '#' lit and '.' unlit.
struct GlyphText {
    // The lookup character, followed by 'b' in the bold table. indexFont enforces that form, so an
    // entry placed in the wrong table stops the build instead of becoming unreachable.
    std::string_view key;
    int columns;
    // Holds 11 * (columns + 1) - 1 characters, since every row but the last is followed by one
    // space. A glyph 6 columns wide therefore takes 76.
    std::string_view rows;
};

// clang-format off
constexpr GlyphText plainGlyphs[] = {
    { " ", 3, "... ... ... ... ... ... ... ... ... ... ..." },
    { "0", 6, ".###.. #...#. #...#. #...#. #...#. #...#. #...#. #...#. .###.. ...... ......" },
    { "1", 6, "..#... .##... #.#... ..#... ..#... ..#... ..#... ..#... #####. ...... ......" },
    { "2", 6, ".###.. #...#. ....#. ....#. ...#.. ..#... .#.... #..... #####. ...... ......" },
    { "3", 6, ".###.. #...#. ....#. ....#. .###.. ....#. ....#. #...#. .###.. ...... ......" },
    { "4", 6, "...#.. ..##.. .#.#.. .#.#.. #..#.. #..#.. #####. ...#.. ...#.. ...... ......" },
    { "5", 6, "#####. #..... #..... ####.. ....#. ....#. ....#. #...#. .###.. ...... ......" },
    { "6", 6, "..##.. .#.... #..... #..... ####.. #...#. #...#. #...#. .###.. ...... ......" },
    { "7", 6, "#####. ....#. ...#.. ...#.. ..#... ..#... .#.... .#.... .#.... ...... ......" },
    { "8", 6, ".###.. #...#. #...#. #...#. .###.. #...#. #...#. #...#. .###.. ...... ......" },
    { "9", 6, ".###.. #...#. #...#. #...#. .####. ....#. ....#. ....#. .###.. ...... ......" },
    { "L", 6, "#..... #..... #..... #..... #..... #..... #..... #..... #####. ...... ......" },
    { "e", 6, "...... ...... .###.. #...#. #...#. #####. #..... #..... .####. ...... ......" },
    { "l", 2, "#. #. #. #. #. #. #. #. #. .. .." },
    { "v", 6, "...... ...... #...#. #...#. #...#. .#.#.. .#.#.. ..#... ..#... ...... ......" },
    // Drawn for the title "Snake Tavrin" in the style of the glyphs above.
    { "S", 6, ".###.. #...#. #..... #..... .###.. ....#. ....#. #...#. .###.. ...... ......" },
    { "T", 6, "#####. ..#... ..#... ..#... ..#... ..#... ..#... ..#... ..#... ...... ......" },
    { "a", 6, "...... ...... .###.. ....#. ....#. .####. #...#. #...#. .####. ...... ......" },
    { "i", 2, "#. .. #. #. #. #. #. #. #. .. .." },
    { "k", 6, "#..... #..... #...#. #..#.. #.#... ##.... #.#... #..#.. #...#. ...... ......" },
    { "n", 6, "...... ...... #.##.. ##..#. #...#. #...#. #...#. #...#. #...#. ...... ......" },
    { "r", 6, "...... ...... #.##.. ##..#. #..... #..... #..... #..... #..... ...... ......" },
};

// The bold font has strokes two dots wide.
constexpr GlyphText boldGlyphs[] = {
    { "0b", 7, ".####.. ##..##. ##..##. ##..##. ##..##. ##..##. ##..##. ##..##. .####.. ....... ......." },
    { "1b", 6, "..##.. .###.. #.##.. ..##.. ..##.. ..##.. ..##.. ..##.. .####. ...... ......" },
    { "2b", 7, ".####.. ##..##. ....##. ....##. ...##.. ..##... .##.... ##..... ######. ....... ......." },
    { "3b", 7, ".####.. ##..##. ....##. ....##. ..###.. ....##. ....##. ##..##. .####.. ....... ......." },
    { "4b", 7, "...##.. ..###.. .#.##.. .#.##.. #..##.. #..##.. ######. ...##.. ...##.. ....... ......." },
    { "5b", 7, "######. ##..... ##..... #####.. ....##. ....##. ....##. ##..##. .####.. ....... ......." },
    { "6b", 7, "..###.. .##.... ##..... ##..... #####.. ##..##. ##..##. ##..##. .####.. ....... ......." },
    { "7b", 7, "######. ....##. ...##.. ...##.. ..##... ..##... .##.... .##.... .##.... ....... ......." },
    { "8b", 7, ".####.. ##..##. ##..##. ##..##. .####.. ##..##. ##..##. ##..##. .####.. ....... ......." },
    { "9b", 7, ".####.. ##..##. ##..##. ##..##. .#####. ....##. ....##. ...##.. .###... ....... ......." },
    { "Ab", 7, "..##... .####.. .#..#.. ##..##. ##..##. ##..##. ######. ##..##. ##..##. ....... ......." },
    { "Bb", 7, "#####.. ##..##. ##..##. ##..##. #####.. ##..##. ##..##. ##..##. #####.. ....... ......." },
    { "Cb", 6, ".####. ##.... ##.... ##.... ##.... ##.... ##.... ##.... .####. ...... ......" },
    { "Gb", 7, ".#####. ##..... ##..... ##..... ##.###. ##..##. ##..##. ##..##. .###.#. ....... ......." },
    { "Hb", 7, "##..##. ##..##. ##..##. ##..##. ######. ##..##. ##..##. ##..##. ##..##. ....... ......." },
    { "Ib", 3, "##. ##. ##. ##. ##. ##. ##. ##. ##. ... ..." },
    { "Lb", 6, "##.... ##.... ##.... ##.... ##.... ##.... ##.... ##.... #####. ...... ......" },
    { "Mb", 8, "........ #.....#. ##...##. ###.###. #######. ##.#.##. ##...##. ##...##. ##...##. ........ ........" },
    { "Nb", 8, "#....##. ##...##. ###..##. ####.##. ##.#.##. ##.####. ##..###. ##...##. ##....#. ........ ........" },
    { "Ob", 8, ".#####.. ##...##. ##...##. ##...##. ##...##. ##...##. ##...##. ##...##. .#####.. ........ ........" },
    { "Pb", 7, "#####.. ##..##. ##..##. ##..##. #####.. ##..... ##..... ##..... ##..... ....... ......." },
    { "Rb", 7, "#####.. ##..##. ##..##. ##..##. #####.. ##..##. ##..##. ##..##. ##..##. ....... ......." },
    { "Sb", 6, ".####. ##.... ##.... ###... .###.. ..###. ...##. ...##. ####.. ...... ......" },
    { "Tb", 7, "######. ..##... ..##... ..##... ..##... ..##... ..##... ..##... ..##... ....... ......." },
    { "Yb", 7, "##..##. ##..##. ##..##. .#..#.. .####.. ..##... ..##... ..##... ..##... ....... ......." },
    { "ab", 7, "....... ....... .####.. ....##. ....##. .#####. ##..##. ##..##. .###.#. ....... ......." },
    { "cb", 6, "...... ...... .####. ##.... ##.... ##.... ##.... ##.... .####. ...... ......" },
    { "db", 7, "....##. ....##. ....##. .#####. ##..##. ##..##. ##..##. ##..##. .###.#. ....... ......." },
    { "eb", 7, "....... ....... .####.. ##..##. ##..##. ######. ##..... ##..... .#####. ....... ......." },
    { "gb", 7, "....... ....... .###.#. ##..##. ##..##. ##..##. ##..##. ##..##. .#####. ....##. .####.." },
    { "hb", 7, "##..... ##..... ##..... #####.. ##..##. ##..##. ##..##. ##..##. ##..##. ....... ......." },
    { "ib", 3, "##. ##. ... ##. ##. ##. ##. ##. ##. ... ..." },
    { "kb", 7, "##..... ##..... ##..##. ##..##. ##.##.. ####... ##.##.. ##..##. ##..##. ....... ......." },
    { "lb", 3, "##. ##. ##. ##. ##. ##. ##. ##. ##. ... ..." },
    { "mb", 11, "........... ........... #.###.###.. ##..##..##. ##..##..##. ##..##..##. ##..##..##. ##..##..##. ##..##..##. ........... ..........." },
    { "nb", 7, "....... ....... #.###.. ##..##. ##..##. ##..##. ##..##. ##..##. ##..##. ....... ......." },
    { "ob", 7, "....... ....... .####.. ##..##. ##..##. ##..##. ##..##. ##..##. .####.. ....... ......." },
    { "pb", 7, "....... ....... #.###.. ##..##. ##..##. ##..##. ##..##. ##..##. #####.. ##..... ##....." },
    { "rb", 5, "..... ..... #.##. ####. ##... ##... ##... ##... ##... ..... ....." },
    { "sb", 5, "..... ..... .###. ##... ##... .##.. ..##. ..##. ###.. ..... ....." },
    { "tb", 5, "..#.. .##.. ####. .##.. .##.. .##.. .##.. .##.. ..##. ..... ....." },
    { "ub", 7, "....... ....... ##..##. ##..##. ##..##. ##..##. ##..##. ##..##. .###.#. ....... ......." },
    { "vb", 7, "....... ....... ##..##. ##..##. ##..##. ##..##. .#..#.. .####.. ..##... ....... ......." },
    { "wb", 11, "........... ........... ##..##..##. ##..##..##. ##..##..##. ##..##..##. .#..##..#.. .########.. ..##..##... ........... ..........." },
    { "xb", 7, "....... ....... ##..##. ##..##. .####.. ..##... .####.. ##..##. ##..##. ....... ......." },
    { "yb", 7, "....... ....... ##..##. ##..##. ##..##. .##.##. .##.#.. ..###.. ..##... ###.... ##....." },
    { "zb", 7, "....... ....... ######. ....##. ...##.. ..##... .##.... ##..... ######. ....... ......." },
    { ".b", 3, "... ... ... ... ... ... ... ##. ##. ... ..." },
    { ":b", 3, "... ... ... ... ##. ##. ... ##. ##. ... ..." },
    { "(b", 4, ".##. ##.. ##.. ##.. ##.. ##.. ##.. ##.. .##. .... ...." },
    { ")b", 4, "##.. .##. .##. .##. .##. .##. .##. .##. ##.. .... ...." },
    { " b", 3, "... ... ... ... ... ... ... ... ... ... ..." },
};
// clang-format on

// Reached only while a glyph's text is being checked at compile time, where a
// call to a function that is not constexpr stops the build with this name in
// the message.
void glyphTextIsMalformed() { }

// Turns one drawing into bit rows, checking its shape on the way. Because the function is
// consteval, reaching glyphTextIsMalformed is a build error, so a badly drawn glyph can't get into
// the tables.
consteval GlyphBitmap parseGlyph(const GlyphText& text)
{
    // Checked before the cast below, which would turn a negative count into a huge unsigned one.
    // The upper bound also keeps every column's bit inside the 16-bit row.
    if (text.columns < 1 || text.columns > glyphMaxColumnCount)
        glyphTextIsMalformed();
    // The unsigned form lets the size and offset arithmetic below avoid mixing signed and unsigned
    // values.
    const auto rowLength = static_cast<std::size_t>(text.columns);
    // With the total length fixed here, every index used in the loops below lies inside the text.
    if (text.rows.size() != glyphRowCount * (rowLength + 1) - 1)
        glyphTextIsMalformed();
    GlyphBitmap bitmap { text.columns, {} };
    for (int line = 0; line < glyphRowCount; ++line) {
        const std::size_t start = static_cast<std::size_t>(line) * (rowLength + 1);
        if (line > 0 && text.rows[start - 1] != ' ')
            glyphTextIsMalformed();
        // Starts with all cells unlit, so a '.' needs no action of its own.
        std::uint16_t bits = 0;
        for (std::size_t column = 0; column < rowLength; ++column) {
            const char cell = text.rows[start + column];
            // Column 0 goes to the lowest bit, so the text reads mirrored against the binary
            // number: ".###.." sets bits 1, 2 and 3, which gives 14.
            if (cell == '#')
                bits |= static_cast<std::uint16_t>(1U << column);
            else if (cell != '.')
                glyphTextIsMalformed();
        }
        bitmap.rows[static_cast<std::size_t>(glyphRowCount - 1 - line)] = bits;
    }
    return bitmap;
}

// Parses a whole font, with Count deduced from the table so that adding a glyph needs no size to
// be updated. The bitmaps keep the order of the texts; indexFont numbers the same texts, and
// findGlyph relies on both orders agreeing.
template <std::size_t Count> consteval std::array<GlyphBitmap, Count> parseFont(const GlyphText (&texts)[Count])
{
    std::array<GlyphBitmap, Count> bitmaps {};
    for (std::size_t index = 0; index < Count; ++index)
        bitmaps[index] = parseGlyph(texts[index]);
    return bitmaps;
}

// Both fonts are complete constants before the program runs, which is what lets findGlyph hand out
// pointers into them without any set-up call or order of initialization.
constexpr auto plainBitmaps = parseFont(plainGlyphs);
constexpr auto boldBitmaps = parseFont(boldGlyphs);

// A key names at most one glyph, so a font is indexed by the key's character:
// the slot holds the glyph's place in its font plus one, 0 for no glyph.
using FontIndex = std::array<std::uint8_t, 256>;

// Builds the table that findGlyph uses to get from a character to a bitmap. It must be given the
// same text table as the matching parseFont call, because a slot is only a position in that table.
template <std::size_t Count> consteval FontIndex indexFont(const GlyphText (&texts)[Count], bool isBold)
{
    FontIndex slots {};
    for (std::size_t index = 0; index < Count; ++index) {
        const std::string_view key = texts[index].key;
        // A plain key is exactly one character and a bold key exactly two, the second being 'b'.
        // findGlyph chooses the font by the same test, so the two have to change together.
        const bool isWellFormed = isBold ? key.size() == 2 && key[1] == 'b' : key.size() == 1;
        if (!isWellFormed)
            glyphTextIsMalformed();
        // A plain char may be signed, in which case a character above 127 would give a negative
        // value and index outside the table. The cast maps it to 128 to 255.
        const auto character = static_cast<unsigned char>(key[0]);
        // A slot already filled means that the key occurs twice in this font. Without the check
        // the later glyph would silently replace the earlier one.
        if (slots[character] != 0)
            glyphTextIsMalformed();
        // The added one keeps the first glyph apart from an empty slot: in the plain font the
        // space at index 0 is stored as 1 and "0" at index 1 as 2. An 8-bit slot can number glyphs
        // up to 255.
        slots[character] = static_cast<std::uint8_t>(index + 1);
    }
    return slots;
}

constexpr FontIndex plainIndex = indexFont(plainGlyphs, false);
constexpr FontIndex boldIndex = indexFont(boldGlyphs, true);

} // namespace

// The length of the key selects the font and its first character the slot. "1b" thus reads the
// bold index at '1', while "b" alone is looked up as a plain character. An empty key, a longer one
// or a second character other than 'b' matches neither branch and gives null.
const GlyphBitmap* findGlyph(std::string_view key)
{
    if (key.size() == 1) {
        const std::uint8_t slot = plainIndex[static_cast<unsigned char>(key[0])];
        // Takes back the one added by indexFont. The test for 0 has to come first, as there is no
        // bitmap before the first.
        return slot == 0 ? nullptr : &plainBitmaps[slot - 1U];
    }
    if (key.size() == 2 && key[1] == 'b') {
        const std::uint8_t slot = boldIndex[static_cast<unsigned char>(key[0])];
        return slot == 0 ? nullptr : &boldBitmaps[slot - 1U];
    }
    return nullptr;
}

int glyphColumnCount(std::string_view key)
{
    // A space is a glyph with 3 columns of its own, so only a key that is really absent gets the
    // full width.
    const GlyphBitmap* glyph = findGlyph(key);
    return glyph ? glyph->columns : glyphMaxColumnCount;
}

bool isGlyphCellLit(std::string_view key, int row, int column)
{
    // Must precede the lookup below, where the row indexes an array and the column is a shift
    // count. The column is held to the grid and not to the glyph's own width: beyond that width
    // parseGlyph has set no bits, so such cells come out unlit.
    if (row < 0 || row >= glyphRowCount || column < 0 || column >= glyphMaxColumnCount)
        return false;
    const GlyphBitmap* glyph = findGlyph(key);
    // Moves the wanted column down to bit 0 and tests it. For the top row of "0", ".###.." or 14,
    // column 1 gives 14 >> 1 = 7, whose lowest bit is 1, so it is lit; column 0 leaves 14, which
    // is even, so it is not.
    return glyph && ((glyph->rows[static_cast<std::size_t>(row)] >> column) & 1U) != 0;
}
