// The dot pictures of the field's cells and how the head, nose and tail turn
// with the snake. Frames are compared as text, top row first, 'o' lit.
#include "game/CellShapes.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace {

// Turns a frame into one line of text per row, so a failed comparison prints both pictures as
// readable grids. A dot with any value but zero counts as lit.
std::string pictureOf(const CellFrame& frame)
{
    std::string picture;
    for (const auto& row : frame) {
        for (std::uint8_t dot : row)
            picture += dot ? 'o' : '.';
        picture += '\n';
    }
    return picture;
}

// Builds the expected side in the same form, with a line break after the last row too; without it
// equal pictures would not compare equal.
std::string pictureOf(std::initializer_list<std::string_view> rows)
{
    std::string picture;
    for (std::string_view row : rows) {
        picture += row;
        picture += '\n';
    }
    return picture;
}

bool isEmpty(const CellFrame& frame)
{
    for (const auto& row : frame)
        for (std::uint8_t dot : row)
            if (dot)
                return false;
    return true;
}

// A CellDot is (row, column) with row 0 at the top. The indices are not checked here, so callers
// must stay within 0 to 5.
bool isLit(const CellFrame& frame, CellDot dot)
{
    return frame[static_cast<std::size_t>(dot.first)][static_cast<std::size_t>(dot.second)] != 0;
}

// Kind 0 is a vertical piece, 1 a horizontal one and 2 a corner. The straight pieces are told
// apart by parity, the corners by variant.
struct BodyCase {
    int kind;
    int parity;
    int variant;
    const char* name;
};

// The dark dot test picks entries by position, so a new shape belongs at the end, or the expected
// dots there must move with it.
constexpr BodyCase everyBodyShape[] = {
    { 0, 0, 0, "vertical, parity 0" },
    { 0, 1, 0, "vertical, parity 1" },
    { 1, 0, 0, "horizontal, parity 0" },
    { 1, 1, 0, "horizontal, parity 1" },
    { 2, 0, 0, "corner 0" },
    { 2, 0, 1, "corner 1" },
    { 2, 0, 2, "corner 2" },
    { 2, 0, 3, "corner 3" },
};

TEST(CellShapesTest, BodyPiecesAreDrawnAsPictured)
{
    struct Case {
        int kind;
        int parity;
        int variant;
        std::string picture;
    };
    // A sample rather than the full set: one straight piece each way and two corners. Variant 1,
    // for example, is joined at the left and the bottom, which leaves the top row and the right
    // column dark.
    const Case cases[] = {
        { 0, 1, 0, pictureOf({ ".ooo..", "ooo...", "ooo...", "ooo...", "ooo...", "oooo.." }) },
        { 1, 0, 0, pictureOf({ "......", "ooooo.", "oooooo", "oooooo", "o...oo", "......" }) },
        { 2, 0, 1, pictureOf({ "......", "ooo...", "oooo..", "ooooo.", "ooooo.", "..ooo." }) },
        { 2, 1, 3, pictureOf({ "......", "...ooo", "..oooo", ".ooooo", ".ooooo", ".ooo.." }) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictureOf(bodyShape(c.kind, c.parity, c.variant).pattern), c.picture)
            << "kind " << c.kind << " parity " << c.parity << " variant " << c.variant;
}

// The dark dot runs from the side of the tail-side neighbour to the side of the
// head-side one; these are the ends of that run as the pieces are drawn.
TEST(CellShapesTest, DarkDotStartsAndEndsOnThePiecesJoinedSides)
{
    struct Case {
        BodyCase shape;
        CellDot first;
        CellDot last;
    };
    // Corner 0 runs from (3, 0) on the left edge to (0, 3) on the top edge, and corner 3 from (2,
    // 5) on the right to (5, 2) at the bottom. Both ends must lie on joined sides for the dot to
    // pass from one cell to the next.
    const Case cases[] = {
        { everyBodyShape[0], { 0, 2 }, { 5, 3 } },
        { everyBodyShape[1], { 0, 2 }, { 5, 1 } },
        { everyBodyShape[2], { 2, 0 }, { 3, 5 } },
        { everyBodyShape[3], { 4, 0 }, { 3, 5 } },
        { everyBodyShape[4], { 3, 0 }, { 0, 3 } },
        { everyBodyShape[5], { 2, 0 }, { 5, 3 } },
        { everyBodyShape[6], { 0, 2 }, { 3, 5 } },
        { everyBodyShape[7], { 2, 5 }, { 5, 2 } },
    };
    for (const Case& c : cases) {
        const BodyShape shape = bodyShape(c.shape.kind, c.shape.parity, c.shape.variant);
        EXPECT_EQ(shape.hideOrder.front(), c.first) << c.shape.name;
        EXPECT_EQ(shape.hideOrder.back(), c.last) << c.shape.name;
    }
}

TEST(CellShapesTest, CornersLeaveTheirOpenSidesDark)
{
    struct Case {
        int variant;
        int darkRow;
        int darkColumn;
    };
    // Variant 0 joins top and left, so its bottom row and right column are dark.
    const Case cases[] = { { 0, 5, 5 }, { 1, 0, 5 }, { 2, 5, 0 }, { 3, 0, 0 } };
    for (const Case& c : cases) {
        const CellFrame pattern = bodyShape(2, 0, c.variant).pattern;
        // Walks the dark row and the dark column together; k is the column in the first check and
        // the row in the second.
        for (int k = 0; k < 6; ++k) {
            EXPECT_FALSE(isLit(pattern, { c.darkRow, k })) << "corner " << c.variant << " row " << c.darkRow;
            EXPECT_FALSE(isLit(pattern, { k, c.darkColumn })) << "corner " << c.variant << " column " << c.darkColumn;
        }
    }
}

TEST(CellShapesTest, DarkDotStepsAlongLitDotsOfThePiece)
{
    for (const BodyCase& c : everyBodyShape) {
        const BodyShape shape = bodyShape(c.kind, c.parity, c.variant);
        for (std::size_t step = 0; step < shape.hideOrder.size(); ++step) {
            const CellDot dot = shape.hideOrder[step];
            // A dot that was already dark could not be seen to go out, so each place in the order
            // must be lit in the pattern.
            EXPECT_TRUE(isLit(shape.pattern, dot)) << c.name << ", sub-step " << step;
            // The first dot has no earlier one to measure from.
            if (step == 0)
                continue;
            const CellDot before = shape.hideOrder[step - 1];
            EXPECT_NE(dot, before) << c.name << ", sub-step " << step;
            // With the check that the dot moved at all, these two limits allow one step to any of
            // the eight neighbours, diagonals included: from (2, 2) to (3, 3) passes, to (2, 4)
            // does not.
            EXPECT_LE(std::abs(dot.first - before.first), 1) << c.name << ", sub-step " << step;
            EXPECT_LE(std::abs(dot.second - before.second), 1) << c.name << ", sub-step " << step;
        }
    }
}

TEST(CellShapesTest, HeadTurnsWithFacingAndParity)
{
    struct Case {
        // Facing 0 is up, 1 down, 2 left and 3 right. Parity mirrors the picture across the
        // direction of travel: left to right for up and down, top to bottom for left and right.
        int facing;
        int parity;
        std::string picture;
    };
    // The last sub-step, the head pushed forward with its nose half out of the cell.
    const Case cases[] = {
        { 0, 0, pictureOf({ ".ooooo", "..ooo.", "..ooo.", "..ooo.", "..ooo.", "..oooo" }) },
        { 0, 1, pictureOf({ "ooooo.", ".ooo..", ".ooo..", ".ooo..", ".ooo..", "oooo.." }) },
        { 1, 0, pictureOf({ "..oooo", "..ooo.", "..ooo.", "..ooo.", "..ooo.", ".ooooo" }) },
        { 1, 1, pictureOf({ "oooo..", ".ooo..", ".ooo..", ".ooo..", ".ooo..", "ooooo." }) },
        { 2, 0, pictureOf({ "o....o", "oooooo", "oooooo", "oooooo", "o.....", "......" }) },
        { 2, 1, pictureOf({ "......", "o.....", "oooooo", "oooooo", "oooooo", "o....o" }) },
        { 3, 0, pictureOf({ "o....o", "oooooo", "oooooo", "oooooo", ".....o", "......" }) },
        { 3, 1, pictureOf({ "......", ".....o", "oooooo", "oooooo", "oooooo", "o....o" }) },
    };
    // Index 5 is the last of the six sub-step frames.
    for (const Case& c : cases)
        EXPECT_EQ(pictureOf(headFrames(c.facing, c.parity)[5]), c.picture)
            << "facing " << c.facing << " parity " << c.parity;
}

// Ties two facings together over all six frames, where the picture test above looks at the last
// one alone. Swapping row and column turns up into left: the lit dot (0, 1) of the up head becomes
// (1, 0).
TEST(CellShapesTest, LeftFacingParityOneHeadIsTheUpHeadTransposed)
{
    const auto up = headFrames(0, 0);
    const auto left = headFrames(2, 1);
    for (std::size_t frame = 0; frame < 6; ++frame)
        for (std::size_t i = 0; i < 6; ++i)
            for (std::size_t j = 0; j < 6; ++j)
                EXPECT_EQ(left[frame][i][j], up[frame][j][i]) << "frame " << frame << " dot " << i << ", " << j;
}

TEST(CellShapesTest, NoseStaysDarkForTheFirstThreeSubSteps)
{
    // Goes through all eight pairs of facing and parity, since each must wait the same three
    // sub-steps before its first dots show.
    for (int facing = 0; facing < 4; ++facing)
        for (int parity = 0; parity < 2; ++parity) {
            const auto frames = noseFrames(facing, parity);
            for (std::size_t frame = 0; frame < 3; ++frame)
                EXPECT_TRUE(isEmpty(frames[frame])) << "facing " << facing << " parity " << parity;
            EXPECT_FALSE(isEmpty(frames[3])) << "facing " << facing << " parity " << parity;
        }
}

TEST(CellShapesTest, NoseAppearsAtTheEdgeFacingTheHead)
{
    struct Case {
        int facing;
        std::string picture;
    };
    // The nose is drawn in the cell ahead of the head, so it comes in from the side nearest the
    // head: facing up, that is the bottom row; facing left, the right column.
    const Case cases[] = {
        { 0, pictureOf({ "......", "......", "......", "......", "......", ".ooo.." }) },
        { 1, pictureOf({ ".ooo..", "......", "......", "......", "......", "......" }) },
        { 2, pictureOf({ "......", "......", ".....o", ".....o", ".....o", "......" }) },
        { 3, pictureOf({ "......", "......", "o.....", "o.....", "o.....", "......" }) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictureOf(noseFrames(c.facing, 0)[3]), c.picture) << "facing " << c.facing;
}

TEST(CellShapesTest, TailTurnsWithFacingAndParity)
{
    struct Case {
        int facing;
        int parity;
        std::string picture;
    };
    // First sub-step, with the tail at its longest. Parity mirrors it as it does the head, and
    // facings 1 and 3 are facings 0 and 2 flipped end to end.
    const Case cases[] = {
        { 0, 0, pictureOf({ "..o...", "...o..", "...o..", "...o..", "...o..", ".oooo." }) },
        { 0, 1, pictureOf({ "...o..", "..o...", "..o...", "..o...", "..o...", ".oooo." }) },
        { 1, 0, pictureOf({ ".oooo.", "...o..", "...o..", "...o..", "...o..", "..o..." }) },
        { 1, 1, pictureOf({ ".oooo.", "..o...", "..o...", "..o...", "..o...", "...o.." }) },
        { 2, 0, pictureOf({ "......", "o.....", "ooooo.", "o....o", "o.....", "......" }) },
        { 2, 1, pictureOf({ "......", "o.....", "o....o", "ooooo.", "o.....", "......" }) },
        { 3, 0, pictureOf({ "......", ".....o", ".ooooo", "o....o", ".....o", "......" }) },
        { 3, 1, pictureOf({ "......", ".....o", "o....o", ".ooooo", ".....o", "......" }) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictureOf(tailFrames(c.facing, c.parity)[0]), c.picture)
            << "facing " << c.facing << " parity " << c.parity;
}

TEST(CellShapesTest, TailAboveParityOneIsTailBelowFlippedBothWays)
{
    const auto below = tailFrames(0, 0);
    const auto above = tailFrames(1, 1);
    // Flipping both ways is half a turn, so dot (i, j) is compared with (5 - i, 5 - j): the tip at
    // (0, 2) in one is at (5, 3) in the other.
    for (std::size_t frame = 0; frame < 6; ++frame)
        for (std::size_t i = 0; i < 6; ++i)
            for (std::size_t j = 0; j < 6; ++j)
                EXPECT_EQ(above[frame][i][j], below[frame][5 - i][5 - j])
                    << "frame " << frame << " dot " << i << ", " << j;
}

TEST(CellShapesTest, TailShrinksToOneDotOnTheLastSubStep)
{
    // The dot that stays last is on the bottom row for facing 0 and in the left column for facing
    // 2, and it is lit in the first frame as well.
    EXPECT_EQ(
        pictureOf(tailFrames(0, 0)[5]), pictureOf({ "......", "......", "......", "......", "......", "..o..." }));
    EXPECT_EQ(
        pictureOf(tailFrames(2, 0)[5]), pictureOf({ "......", "......", "......", "o.....", "......", "......" }));
}

TEST(CellShapesTest, FoodBlinksBetweenASmallCrossAndABlob)
{
    const auto frames = foodFrames();
    // The cross is five dots around (3, 2). The blob covers the same area and more, with one dark
    // dot at (2, 3), and both leave the top row and the right column dark.
    EXPECT_EQ(pictureOf(frames[0]), pictureOf({ "......", "......", "..o...", ".ooo..", "..o...", "......" }));
    EXPECT_EQ(pictureOf(frames[1]), pictureOf({ "......", ".ooo..", "ooo.o.", "ooooo.", "ooooo.", ".ooo.." }));
}

TEST(CellShapesTest, BonusQuartersMakeUpTheWholeTarget)
{
    // Two blink frames of the full 12 by 12 dots, written as one picture so that quarters swapped
    // or out of line with each other show up as a difference.
    const std::string wholeTarget[2] = {
        pictureOf({ "............", ".....ooo....", "...ooooooo..", "...oooo.oo..", "..ooooooooo.", "..ooooooooo.",
            "..ooooooooo.", "...ooooooo..", "...ooooooo..", ".....ooo....", "............", "............" }),
        pictureOf({ "....ooooo...", "...ooooooo..", "..ooooooooo.", ".oooooo.oooo", ".ooooooooooo", ".ooooooooooo",
            ".ooooooooooo", ".ooooooooooo", "..ooooooooo.", "...ooooooo..", "....ooooo...", "............" }),
    };
    // [lower half][right half]: the variant of the quarter that holds a dot.
    const int quarterVariants[2][2] = { { 0, 2 }, { 1, 3 } };
    for (std::size_t frame = 0; frame < 2; ++frame) {
        std::string whole;
        for (std::size_t row = 0; row < 12; ++row) {
            for (std::size_t column = 0; column < 12; ++column) {
                // Dividing by 6 finds the quarter and the remainder finds the dot in it: row 7,
                // column 3 is variant 1, dot (1, 3).
                const int variant = quarterVariants[row / 6][column / 6];
                whole += bonusFrames(variant)[frame][row % 6][column % 6] ? 'o' : '.';
            }
            // Ends the row as pictureOf() does, so the two texts can be compared directly.
            whole += '\n';
        }
        EXPECT_EQ(whole, wholeTarget[frame]) << "frame " << frame;
    }
}

} // namespace
