// A field cell's dots: body pieces with their travelling dark dot, the nose,
// food blinking, and walls lit whatever the cell would show.
#include "game/SNode.h"

#include "shell/Scale.h"
#include "support/GameFixture.h"

#include <gtest/gtest.h>

namespace {

// Checks which of a cell's 36 dots light up for a given kind, clock value and shape, on a single
// cell that no test puts on a screen. A test sets the cell's fields, refreshes it through show,
// then reads the dots back with isDotLit or litCount. Fields such as parity or isWall have to be
// set before show, which does the refresh. The body piece cases come from a table naming the one
// dot expected dark at a sub-step.
class SNodeTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        launch();
        cell = SNode::create();
        ASSERT_TRUE(cell);
    }

    // Runs changeData before changeUi. A later change of blink needs only changeUi, which the food
    // test relies on.
    void show(int kind, int animStep)
    {
        cell->kind = kind;
        cell->animStep = animStep;
        cell->changeData();
        cell->changeUi();
    }

    int litCount() const
    {
        int count = 0;
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j)
                count += cell->isDotLit(i, j);
        return count;
    }

    engine::RefPtr<SNode> cell;
};

TEST_F(SNodeTest, NewCellHasAllDotsDarkAndLaidOutFromTheTopRow)
{
    EXPECT_EQ(cell->kind, SNode::kindVertical);
    EXPECT_EQ(litCount(), 0);
    ASSERT_EQ(cell->childCount(), 36u);
    // Children lie row by row, so dot (i, j) is child i * 6 + j and child 35 is dot (5, 5). Height
    // falls by one pitch a row, from 6p for row 0 to p for row 5.
    float p = scalef(4);
    // Row 0 is the top row, six pitches up; the last dot is the bottom-right one.
    EXPECT_EQ(cell->children()[0]->position(), (engine::Vec2 { 0, 6 * p }));
    EXPECT_EQ(cell->children()[35]->position(), (engine::Vec2 { 5 * p, p }));
}

// With reverse set the dot travels the other way: the horizontal piece of parity 0 has (2, 0) dark
// at step 0 and (3, 5) at step 5, and reversed it has them swapped.
struct DarkDotCase {
    int kind;
    int parity;
    int variant;
    int reverse;
    int animStep;
    CellDot darkDot;
};

// GoogleTest needs parameter names that are unique and hold only letters and digits, so the fields
// are joined without separators, as in horizontalParity0Variant0ReversedStep5.
std::string nameOf(const DarkDotCase& c)
{
    const char* kind = c.kind == SNode::kindHorizontal ? "horizontal"
        : c.kind == SNode::kindVertical                ? "vertical"
        : c.kind == SNode::kindCorner                  ? "corner"
                                                       : "otherKind";
    return std::string(kind) + "Parity" + std::to_string(c.parity) + "Variant" + std::to_string(c.variant)
        + (c.reverse ? "Reversed" : "") + "Step" + std::to_string(c.animStep);
}

void PrintTo(const DarkDotCase& c, std::ostream* out)
{
    *out << nameOf(c);
}

class BodyPieceDarkDot : public SNodeTest, public testing::WithParamInterface<DarkDotCase> { };

// The pattern is lit except for the one dot of this sub-step.
TEST_P(BodyPieceDarkDot, OnlyTheSubStepsDotIsDark)
{
    const DarkDotCase& c = GetParam();
    cell->parity = c.parity;
    cell->variant = c.variant;
    cell->reverse = c.reverse;
    show(c.kind, c.animStep);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            bool inPattern = cell->pattern[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] != 0;
            bool isDark = CellDot { i, j } == c.darkDot;
            EXPECT_EQ(cell->isDotLit(i, j), inPattern && !isDark) << "dot (" << i << ", " << j << ")";
        }
    // The dark dot must belong to the pattern. Otherwise the loop above would also pass for a
    // piece with no dot darkened at all.
    EXPECT_EQ(cell->pattern[static_cast<std::size_t>(c.darkDot.first)][static_cast<std::size_t>(c.darkDot.second)], 1);
}

INSTANTIATE_TEST_SUITE_P(Pieces, BodyPieceDarkDot,
    testing::Values(DarkDotCase { SNode::kindHorizontal, 0, 0, 0, 0, { 2, 0 } },
        DarkDotCase { SNode::kindHorizontal, 0, 0, 0, 5, { 3, 5 } },
        DarkDotCase { SNode::kindHorizontal, 0, 0, 1, 0, { 3, 5 } },
        DarkDotCase { SNode::kindHorizontal, 0, 0, 1, 5, { 2, 0 } },
        DarkDotCase { SNode::kindHorizontal, 1, 0, 0, 2, { 4, 2 } },
        DarkDotCase { SNode::kindVertical, 0, 0, 0, 1, { 1, 3 } },
        DarkDotCase { SNode::kindVertical, 1, 0, 1, 0, { 5, 1 } },
        DarkDotCase { SNode::kindCorner, 0, 0, 0, 0, { 3, 0 } },
        DarkDotCase { SNode::kindCorner, 1, 3, 1, 0, { 5, 2 } },
        DarkDotCase { SNode::kindCorner, 0, 2, 0, 4, { 3, 4 } }),
    [](const testing::TestParamInfo<DarkDotCase>& named) { return nameOf(named.param); });

// The pattern holds 20 dots and one of them is dark at any sub-step, which leaves 19.
TEST_F(SNodeTest, HorizontalPieceOfParityZeroLightsItsPatternLessOneDot)
{
    cell->parity = 0;
    show(SNode::kindHorizontal, 3);
    // Rows 1 to 4 of the picture hold 5 + 6 + 6 + 3 lit dots.
    EXPECT_EQ(litCount(), 19);
}

TEST_F(SNodeTest, NoseStaysDarkUntilTheHeadStartsToLeave)
{
    cell->facing = 0;
    cell->parity = 0;
    for (int step = 0; step < 3; ++step) {
        show(SNode::kindNose, step);
        EXPECT_EQ(litCount(), 0) << "sub-step " << step;
    }
    show(SNode::kindNose, 3);
    EXPECT_EQ(litCount(), 3);
    EXPECT_TRUE(cell->isDotLit(5, 1) && cell->isDotLit(5, 2) && cell->isDotLit(5, 3));
}

TEST_F(SNodeTest, FoodBlinksBetweenTheCrossAndTheBlob)
{
    show(SNode::kindFood, 0);
    EXPECT_EQ(litCount(), 5);
    EXPECT_TRUE(cell->isDotLit(3, 2));
    EXPECT_FALSE(cell->isDotLit(1, 1));
    // Only changeUi runs here, so a blink has to show without the pattern being rebuilt by
    // changeData.
    cell->blink = 1;
    cell->changeUi();
    EXPECT_TRUE(cell->isDotLit(1, 1));
    EXPECT_EQ(litCount(), 20);
    // The snake's clock does not move food.
    cell->animStep = 4;
    cell->changeUi();
    EXPECT_EQ(litCount(), 20);
}

TEST_F(SNodeTest, WallIsLitWholeWhateverTheCellShows)
{
    cell->isWall = true;
    // The loop steps through the kinds by number, so a kind numbered outside kindNothing to
    // kindBonus would go untested.
    for (int kind = SNode::kindNothing; kind <= SNode::kindBonus; ++kind) {
        show(kind, 4);
        EXPECT_EQ(litCount(), 36) << "kind " << kind;
    }
}

TEST_F(SNodeTest, NothingDarkensEveryDotOfAnEarlierShape)
{
    show(SNode::kindHead, 5);
    // Unless the head lit something, the dark cell checked below would prove nothing about
    // clearing.
    ASSERT_GT(litCount(), 0);
    show(SNode::kindNothing, 5);
    EXPECT_EQ(litCount(), 0);
}

} // namespace
