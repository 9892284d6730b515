// Sentences: the width in dots, where each glyph starts and how a new text
// replaces the old one.
#include "display/SSentense.h"

#include "DisplayFixture.h"
#include "display/SText.h"
#include "shell/Scale.h"

#include <string>
#include <vector>

class SSentenseTest : public DisplayFixture { };

TEST_F(SSentenseTest, widthIsTheSumOfTheGlyphColumns)
{
    struct WidthCase {
        std::string text;
        bool bold;
        int width;
    };
    const std::vector<WidthCase> cases = {
        { "", false, 0 },
        { "Select", true, 6 + 7 + 3 + 7 + 6 + 5 },
        { "Back", true, 7 + 7 + 6 + 7 },
        { "Level", false, 6 + 6 + 6 + 6 + 2 },
        { "1 2", false, 6 + 3 + 6 },
        { "1 2", true, 6 + 3 + 7 },
        // A character the font lacks leaves a gap a whole glyph wide.
        { "0q0", true, 7 + 11 + 7 },
        { "A", false, 11 },
    };
    for (const auto& widthCase : cases) {
        SCOPED_TRACE(widthCase.text);
        auto sentence = SSentense::create();
        sentence->setText(widthCase.text, widthCase.bold);
        EXPECT_EQ(sentence->widthInDots, widthCase.width);
        EXPECT_EQ(sentence->childCount(), widthCase.text.size());
    }
}

TEST_F(SSentenseTest, eachGlyphStartsWhereThePreviousOneEnds)
{
    auto sentence = SSentense::create();
    sentence->setText("1b0", true);
    const auto& glyphs = sentence->children();
    ASSERT_EQ(glyphs.size(), 3U);
    // The bold font has no "b": its gap is a whole glyph wide.
    const std::vector<std::pair<std::string, int>> expected = { { "1b", 0 }, { "bb", 6 }, { "0b", 6 + 11 } };
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        auto* glyph = dynamic_cast<SText*>(glyphs[i].get());
        ASSERT_TRUE(glyph);
        EXPECT_EQ(glyph->key, expected[i].first);
        EXPECT_FLOAT_EQ(glyph->positionX(), static_cast<float>(expected[i].second) * scalef(4));
        EXPECT_FLOAT_EQ(glyph->positionY(), 0);
    }
}

TEST_F(SSentenseTest, aNewTextReplacesTheOldOneEntirely)
{
    auto sentence = SSentense::create();
    sentence->setText("Snake Tavrin", false);
    sentence->setText("12", true);
    EXPECT_EQ(sentence->childCount(), 2U);
    EXPECT_EQ(sentence->widthInDots, 6 + 7);
    EXPECT_EQ(sentence->text(), "12");
    EXPECT_EQ(dynamic_cast<SText*>(sentence->children()[0].get())->key, "1b");

    sentence->setText("", false);
    EXPECT_EQ(sentence->childCount(), 0U);
    EXPECT_EQ(sentence->widthInDots, 0);
}
