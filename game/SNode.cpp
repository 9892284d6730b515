// The shapes and the display rule of a field cell.
#include "game/SNode.h"

#include "engine/Log.h"
#include "shell/Scale.h"

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>

// Turns a cell's kind and parameters into lit dots in two stages. changeData computes the shape,
// as a pattern or a set of frames; changeUi picks what the clocks ask for, packs it into a 36-bit
// mask and passes it to show, which updates the sprites. changeKind runs both, so the parameters
// have to be set before it, while a clock that moves on needs changeUi alone.
static std::size_t index(int value)
{
    return static_cast<std::size_t>(value);
}

engine::RefPtr<SNode> SNode::create()
{
    return engine::createInitialized<SNode>();
}

bool SNode::init()
{
    if (!Layer::init())
        return false;
    float pitch = scalef(4);
    setContentSize({ dotsPerSide * pitch, dotsPerSide * pitch });
    kind = kindVertical;
    variant = 0;
    reverse = 0;
    facing = 0;
    parity = 0;
    animStep = 0;
    blink = 0;
    isWall = false;
    for (auto& row : dots)
        for (auto*& dot : row)
            dot = nullptr;
    // Matches the dots as createGrid makes them, all hidden; show relies on this to find what
    // differs.
    litDots_ = 0;
    createGrid();
    // createGrid fills the dots in order and stops at the first that fails, so the last one being
    // there proves that all 36 are.
    return dots[dotsPerSide - 1][dotsPerSide - 1] != nullptr;
}

// Row i of the picture is counted from the top, so it stands 6 - i pitches up.
void SNode::createGrid()
{
    float pitch = scalef(4);
    for (int i = 0; i < dotsPerSide; ++i) {
        for (int j = 0; j < dotsPerSide; ++j) {
            auto dot = engine::Sprite::create("dot.png");
            if (!dot) {
                LOG_ERROR("cell: cannot draw without \"dot.png\"");
                return;
            }
            dot->setPosition(static_cast<float>(j) * pitch, static_cast<float>(dotsPerSide - i) * pitch);
            dot->setVisible(false);
            addChild(dot);
            dots[index(i)][index(j)] = dot.get();
        }
    }
}

void SNode::changeData()
{
    switch (kind) {
    case kindVertical:
    case kindHorizontal:
    case kindCorner:
        parseData();
        break;
    case kindHead:
        parseHeadData();
        break;
    case kindNose:
        parsePreHeadData();
        break;
    case kindTail:
        parseTailData();
        break;
    case kindFood: {
        // Food has two frames only. Emptying the array first keeps frames of an earlier head or
        // tail from staying in the other four places.
        frames = {};
        auto food = foodFrames();
        frames[0] = food[0];
        frames[1] = food[1];
        break;
    }
    case kindBonus:
        parseBigTargetData();
        break;
    default:
        assert(kind == kindNothing);
        break;
    }
}

void SNode::parseData()
{
    BodyShape shape = bodyShape(kind, parity, variant);
    pattern = shape.pattern;
    hideOrder = shape.hideOrder;
}

void SNode::parseHeadData()
{
    frames = headFrames(facing, parity);
}

void SNode::parsePreHeadData()
{
    frames = noseFrames(facing, parity);
}

void SNode::parseTailData()
{
    frames = tailFrames(facing, parity);
}

void SNode::parseBigTargetData()
{
    frames = {};
    auto quarter = bonusFrames(variant);
    frames[0] = quarter[0];
    frames[1] = quarter[1];
}

// Bit 6 i + j of a mask stands for dot (i, j).
static std::uint64_t bitOf(int i, int j)
{
    // Dot (2, 3) is bit 6 * 2 + 3 = 15. The last dot, (5, 5), is bit 35, which is why the 1 being
    // shifted must be 64 bits wide.
    return std::uint64_t { 1 } << (i * SNode::dotsPerSide + j);
}

static std::uint64_t maskOf(const CellFrame& frame)
{
    std::uint64_t mask = 0;
    for (int i = 0; i < SNode::dotsPerSide; ++i)
        for (int j = 0; j < SNode::dotsPerSide; ++j)
            if (frame[index(i)][index(j)] != 0)
                mask |= bitOf(i, j);
    return mask;
}

void SNode::changeUi()
{
    constexpr std::uint64_t allDots = (std::uint64_t { 1 } << (dotsPerSide * dotsPerSide)) - 1;
    // Asked before the kind, so a wall cell stays whole even when its kind is nothing or the
    // snake's head has run into it.
    if (isWall) {
        show(allDots);
        return;
    }
    switch (kind) {
    case kindNothing:
        show(0);
        break;
    case kindFood:
    case kindBonus:
        assert(blink == 0 || blink == 1);
        show(maskOf(frames[index(blink)]));
        break;
    case kindHead:
    case kindNose:
    case kindTail:
        assert(animStep >= 0 && animStep < animationSteps);
        show(maskOf(frames[index(animStep)]));
        break;
    default: {
        assert(kind >= kindVertical && kind <= kindCorner);
        assert(animStep >= 0 && animStep < animationSteps);
        // The one dark dot of this sub-step: the ripple that runs along the body.
        int step = reverse ? animationSteps - 1 - animStep : animStep;
        auto [darkRow, darkColumn] = hideOrder[index(step)];
        show(maskOf(pattern) & ~bitOf(darkRow, darkColumn));
        break;
    }
    }
}

void SNode::changeKind(int newKind)
{
    kind = newKind;
    // The shape comes before the drawing; the other way round, changeUi would light the new kind
    // from the old kind's data.
    changeData();
    changeUi();
}

bool SNode::isDotLit(int i, int j) const
{
    return dots[index(i)][index(j)]->isVisible();
}

// Touches only the dots that change: most of the field is dark from one
// sub-step to the next, and a dot sprite is a pointer away.
void SNode::show(std::uint64_t mask)
{
    // The XOR leaves the bits that differ, and each round clears the lowest of them. With 0110 lit
    // and 0011 wanted, 0101 differs: bit 0 is switched on, bit 2 off, and bit 1 isn't touched.
    for (std::uint64_t changed = mask ^ litDots_; changed != 0; changed &= changed - 1) {
        auto bit = static_cast<std::size_t>(std::countr_zero(changed));
        dots[bit / dotsPerSide][bit % dotsPerSide]->setVisible((mask >> bit & 1) != 0);
    }
    // Remembered for the next comparison. A dot switched anywhere else would make this wrong, and
    // show would then skip it.
    litDots_ = mask;
}
