// The cell pictures, kept in the text form they are drawn in ('o' lit, '.'
// dark, rows from the top) and turned into frames when the program is compiled.
#include "game/CellShapes.h"

#include <cassert>
#include <cstddef>
#include <string_view>

namespace {

template <std::size_t Size> using Picture = std::array<std::array<std::uint8_t, Size>, Size>;

// Reached only while a picture's text is being checked at compile time, where a
// call to a function that is not constexpr stops the build with this name in
// the message.
void pictureTextIsMalformed() { }

// Reads Count square pictures drawn side by side, two spaces apart, as the
// lines of a strip from the top row down.
template <std::size_t Count, std::size_t Size>
consteval std::array<Picture<Size>, Count> parseStrip(const std::array<std::string_view, Size>& lines)
{
    constexpr std::size_t gap = 2;
    std::array<Picture<Size>, Count> pictures {};
    for (std::size_t row = 0; row < Size; ++row) {
        const std::string_view line = lines[row];
        if (line.size() != Count * Size + (Count - 1) * gap)
            pictureTextIsMalformed();
        for (std::size_t picture = 0; picture < Count; ++picture) {
            const std::size_t start = picture * (Size + gap);
            if (picture > 0 && line.substr(start - gap, gap) != "  ")
                pictureTextIsMalformed();
            for (std::size_t column = 0; column < Size; ++column) {
                const char dot = line[start + column];
                if (dot != 'o' && dot != '.')
                    pictureTextIsMalformed();
                pictures[picture][row][column] = dot == 'o' ? 1 : 0;
            }
        }
    }
    return pictures;
}

// clang-format off

// Vertical pieces, parity 0 and 1.
constexpr auto verticalPieces = parseStrip<2, 6>({
    ".ooo..  .ooo..",
    "..ooo.  ooo...",
    "..ooo.  ooo...",
    "..ooo.  ooo...",
    "..ooo.  ooo...",
    ".oooo.  oooo..",
});

// Horizontal pieces, parity 0 and 1.
constexpr auto horizontalPieces = parseStrip<2, 6>({
    "......  ......",
    "ooooo.  ......",
    "oooooo  o...oo",
    "oooooo  oooooo",
    "o...oo  oooooo",
    "......  ooooo.",
});

// Corners, variants 0 to 3: top and left, bottom and left, top and right,
// bottom and right.
constexpr auto corners = parseStrip<4, 6>({
    "..ooo.  ......  .ooo..  ......",
    "ooooo.  ooo...  .ooooo  ...ooo",
    "ooooo.  oooo..  .ooooo  ..oooo",
    "oooo..  ooooo.  ..oooo  .ooooo",
    "ooo...  ooooo.  ...ooo  .ooooo",
    "......  ..ooo.  ......  .ooo..",
});

using HideOrder = std::array<CellDot, 6>;

constexpr HideOrder verticalHideOrders[] = {
    {{ {0, 2}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3} }},
    {{ {0, 2}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1} }},
};

constexpr HideOrder horizontalHideOrders[] = {
    {{ {2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {3, 5} }},
    {{ {4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {3, 5} }},
};

constexpr HideOrder cornerHideOrders[] = {
    {{ {3, 0}, {3, 1}, {2, 1}, {2, 2}, {1, 3}, {0, 3} }},
    {{ {2, 0}, {2, 1}, {3, 1}, {3, 2}, {4, 3}, {5, 3} }},
    {{ {0, 2}, {1, 2}, {2, 3}, {2, 4}, {3, 4}, {3, 5} }},
    {{ {2, 5}, {2, 4}, {3, 4}, {3, 3}, {4, 2}, {5, 2} }},
};

// Head and nose of a snake moving up, parity 0, sub-steps 0 to 5.
constexpr auto headBase = parseStrip<6, 6>({
    "......  ......  .ooo..  .ooo..  .o.o.o  .ooooo",
    "......  .ooo..  .ooo..  o.o.o.  .ooooo  ..ooo.",
    ".ooo..  .ooo..  o.o.o.  ooooo.  ..oooo  ..ooo.",
    ".ooo..  o.o.o.  ooooo.  .oooo.  ..ooo.  ..ooo.",
    "o.o.o.  ooooo.  .ooo..  .ooo..  ..ooo.  ..ooo.",
    "ooooo.  .oooo.  .oooo.  .oooo.  ..oooo  ..oooo",
});

// The nose appears only from sub-step 3, as the head starts to leave its cell.
constexpr auto noseBase = parseStrip<6, 6>({
    "......  ......  ......  ......  ......  ......",
    "......  ......  ......  ......  ......  ......",
    "......  ......  ......  ......  ......  ......",
    "......  ......  ......  ......  ......  ..ooo.",
    "......  ......  ......  ......  ..ooo.  ..ooo.",
    "......  ......  ......  .ooo..  ..ooo.  .o.o.o",
});

// Tail A: the next body point below, parity 0.
constexpr auto tailBaseA = parseStrip<6, 6>({
    "..o...  ......  ......  ......  ......  ......",
    "...o..  ..o...  ......  ......  ......  ......",
    "...o..  ...o..  ..o...  ......  ......  ......",
    "...o..  ...o..  ...o..  ..o...  ......  ......",
    "...o..  ...o..  ...o..  ...o..  ..o...  ......",
    ".oooo.  .oooo.  .oooo.  .oooo.  ...o..  ..o...",
});

// Tail B: the next body point to the left, parity 0.
constexpr auto tailBaseB = parseStrip<6, 6>({
    "......  ......  ......  ......  ......  ......",
    "o.....  o.....  o.....  o.....  ......  ......",
    "ooooo.  oooo..  ooo...  oo....  o.....  ......",
    "o....o  o...o.  o..o..  o..o..  .o....  o.....",
    "o.....  o.....  o.....  o.....  ......  ......",
    "......  ......  ......  ......  ......  ......",
});

// Food, blink frames 0 and 1.
constexpr auto food = parseStrip<2, 6>({
    "......  ......",
    "......  .ooo..",
    "..o...  ooo.o.",
    ".ooo..  ooooo.",
    "..o...  ooooo.",
    "......  .ooo..",
});

// The whole bonus target, four cells wide and high together, blink frames 0 and 1.
constexpr auto bonusPicture = parseStrip<2, 12>({
    "............  ....ooooo...",
    ".....ooo....  ...ooooooo..",
    "...ooooooo..  ..ooooooooo.",
    "...oooo.oo..  .oooooo.oooo",
    "..ooooooooo.  .ooooooooooo",
    "..ooooooooo.  .ooooooooooo",
    "..ooooooooo.  .ooooooooooo",
    "...ooooooo..  .ooooooooooo",
    "...ooooooo..  ..ooooooooo.",
    ".....ooo....  ...ooooooo..",
    "............  ....ooooo...",
    "............  ............",
});

// clang-format on

// Facings 0 and 1 turn the base frame the same way for the head and the tail
// (up and down for the head, the next point below and above for the tail):
// 1 turns it upside down, parity 1 mirrors it left to right.
CellDot verticalSource(int facing, int parity, int i, int j)
{
    const int row = facing == 0 ? i : 5 - i;
    return parity == 0 ? CellDot { row, j } : CellDot { row, 5 - j };
}

// Where dot (i, j) of a head or nose frame comes from in the up-facing
// parity-0 frame of the same sub-step.
CellDot headSource(int facing, int parity, int i, int j)
{
    if (facing < 2)
        return verticalSource(facing, parity, i, j);
    if (facing == 2)
        return parity == 0 ? CellDot { j, 5 - i } : CellDot { j, i };
    return parity == 0 ? CellDot { 5 - j, 5 - i } : CellDot { 5 - j, i };
}

// Where dot (i, j) of a tail frame comes from in tail A (facings 0 and 1) or
// tail B (facings 2 and 3).
CellDot tailSource(int facing, int parity, int i, int j)
{
    if (facing < 2)
        return verticalSource(facing, parity, i, j);
    if (facing == 2)
        return parity == 0 ? CellDot { i, j } : CellDot { 5 - i, j };
    return parity == 0 ? CellDot { i, 5 - j } : CellDot { 5 - i, 5 - j };
}

using SourceDot = CellDot (*)(int facing, int parity, int i, int j);

std::array<CellFrame, 6> transformed(const std::array<CellFrame, 6>& base, SourceDot source, int facing, int parity)
{
    std::array<CellFrame, 6> frames {};
    for (std::size_t frame = 0; frame < frames.size(); ++frame)
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j) {
                const auto [row, column] = source(facing, parity, i, j);
                frames[frame][static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]
                    = base[frame][static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            }
    return frames;
}

// Checks of our own callers' arguments, used only by asserts: a build that
// compiles the asserts out (NDEBUG) does not use them.
[[maybe_unused]] constexpr bool isFacing(int facing)
{
    return facing >= 0 && facing < 4;
}

[[maybe_unused]] constexpr bool isParity(int parity)
{
    return parity == 0 || parity == 1;
}

[[maybe_unused]] constexpr bool isVariant(int variant)
{
    return variant >= 0 && variant < 4;
}

} // namespace

BodyShape bodyShape(int kind, int parity, int variant)
{
    assert(kind >= 0 && kind <= 2);
    if (kind == 2) {
        assert(isVariant(variant));
        const auto index = static_cast<std::size_t>(variant);
        return { corners[index], cornerHideOrders[index] };
    }
    assert(isParity(parity));
    const auto index = static_cast<std::size_t>(parity);
    if (kind == 0)
        return { verticalPieces[index], verticalHideOrders[index] };
    return { horizontalPieces[index], horizontalHideOrders[index] };
}

std::array<CellFrame, 6> headFrames(int facing, int parity)
{
    assert(isFacing(facing) && isParity(parity));
    return transformed(headBase, headSource, facing, parity);
}

std::array<CellFrame, 6> noseFrames(int facing, int parity)
{
    assert(isFacing(facing) && isParity(parity));
    return transformed(noseBase, headSource, facing, parity);
}

std::array<CellFrame, 6> tailFrames(int facing, int parity)
{
    assert(isFacing(facing) && isParity(parity));
    return transformed(facing < 2 ? tailBaseA : tailBaseB, tailSource, facing, parity);
}

std::array<CellFrame, 2> foodFrames()
{
    return food;
}

std::array<CellFrame, 2> bonusFrames(int variant)
{
    assert(isVariant(variant));
    // Variants 1 and 3 are the lower quarters, 2 and 3 the right ones.
    const std::size_t top = variant % 2 == 1 ? 6 : 0;
    const std::size_t left = variant >= 2 ? 6 : 0;
    std::array<CellFrame, 2> frames {};
    for (std::size_t frame = 0; frame < frames.size(); ++frame)
        for (std::size_t i = 0; i < 6; ++i)
            for (std::size_t j = 0; j < 6; ++j)
                frames[frame][i][j] = bonusPicture[frame][top + i][left + j];
    return frames;
}
