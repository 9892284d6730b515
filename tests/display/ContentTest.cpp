// List rows: bold text lit on an unlit row, or cut out of a lit band, drawn
// from row 1 and column 1 and cut off at the row's right edge.
#include "display/Content.h"

#include "DisplayFixture.h"
#include "display/GlyphTable.h"

#include <string>

namespace {

// What a row should show for `text`, worked out from the font alone.
std::string expectedPicture(const std::string& text, bool highlighted)
{
    std::string picture;
    for (int r = Content::rowCount - 1; r >= 0; --r) {
        std::string line(Content::columnCount, highlighted ? 'o' : '.');
        int start = 1;
        for (char character : text) {
            const std::string key = std::string(1, character) + "b";
            for (int k = 0; k < glyphColumnCount(key) && start + k < Content::columnCount; ++k) {
                if (isGlyphCellLit(key, r - 1, k))
                    line[static_cast<std::size_t>(start + k)] = highlighted ? '.' : 'o';
            }
            start += glyphColumnCount(key);
        }
        picture += line + '\n';
    }
    return picture;
}

} // namespace

class ContentTest : public DisplayFixture { };

TEST_F(ContentTest, aNewRowShowsEveryDot)
{
    auto row = Content::create();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->childCount(), 14U * 93U);
    EXPECT_EQ(pictureOf(*row), expectedPicture("", true));
}

TEST_F(ContentTest, textIsLitOnAPlainRowAndCutOutOfAHighlightedOne)
{
    for (const std::string text : { "", "New game", "Box", "Sound" }) {
        for (bool highlighted : { false, true }) {
            SCOPED_TRACE(text + (highlighted ? ", highlighted" : ""));
            auto row = Content::create();
            row->setText(text, highlighted);
            EXPECT_EQ(pictureOf(*row), expectedPicture(text, highlighted));
        }
    }
}

TEST_F(ContentTest, theHighlightedRowKeepsItsMarginsLit)
{
    auto row = Content::create();
    row->setText("Level", true);
    for (int column = 0; column < Content::columnCount; ++column) {
        EXPECT_TRUE(row->dots[0][column]->isVisible());
        EXPECT_TRUE(row->dots[12][column]->isVisible());
        EXPECT_TRUE(row->dots[13][column]->isVisible());
    }
    for (int r = 0; r < Content::rowCount; ++r)
        EXPECT_TRUE(row->dots[r][0]->isVisible());
    // The "L" stands on row 3 of the row (the glyph's baseline, row 2, plus one).
    EXPECT_FALSE(row->dots[3][1]->isVisible());
    EXPECT_TRUE(row->dots[2][1]->isVisible());
}

TEST_F(ContentTest, aRedrawReplacesTheWholePicture)
{
    auto row = Content::create();
    row->setText("Continue", true);
    row->setText("Box", false);
    EXPECT_EQ(pictureOf(*row), expectedPicture("Box", false));
}

TEST_F(ContentTest, unknownCharactersAndSpacesLeaveGapsOfTheirWidth)
{
    auto row = Content::create();
    row->setText("oqo o", false);
    EXPECT_EQ(pictureOf(*row), expectedPicture("oqo o", false));
    // "o" is seven columns and the unknown "q" eleven, so the second "o"
    // starts at column 1 + 7 + 11, the third after a three-column space.
    EXPECT_TRUE(row->dots[9][1 + 1]->isVisible());
    EXPECT_TRUE(row->dots[9][1 + 7 + 11 + 1]->isVisible());
    EXPECT_TRUE(row->dots[9][1 + 7 + 11 + 7 + 3 + 1]->isVisible());
    for (int column = 1 + 7; column < 1 + 7 + 11; ++column) {
        for (int r = 0; r < Content::rowCount; ++r)
            EXPECT_FALSE(row->dots[r][column]->isVisible());
    }
}

TEST_F(ContentTest, textWiderThanTheRowIsCutOffAtItsEdge)
{
    // Ten "m"s of eleven columns need 110 columns; the row has 92 after its margin.
    const std::string wide(10, 'm');
    for (bool highlighted : { false, true }) {
        auto row = Content::create();
        row->setText(wide, highlighted);
        EXPECT_EQ(pictureOf(*row), expectedPicture(wide, highlighted));
        // The ninth "m" starts at column 89; its fourth column, lit on the
        // glyph's row 8, is the last one shown.
        EXPECT_EQ(row->dots[9][92]->isVisible(), !highlighted);
    }
}
