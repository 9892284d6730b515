// The shapes and the display rule of a field cell.
#include "game/SNode.h"

#include "engine/Log.h"
#include "shell/Scale.h"

#include <cassert>
#include <cstddef>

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
    createGrid();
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

void SNode::changeUi()
{
    if (isWall) {
        showAll(true);
        return;
    }
    switch (kind) {
    case kindNothing:
        showAll(false);
        break;
    case kindFood:
    case kindBonus:
        assert(blink == 0 || blink == 1);
        showFrame(frames[index(blink)]);
        break;
    case kindHead:
    case kindNose:
    case kindTail:
        assert(animStep >= 0 && animStep < animationSteps);
        showFrame(frames[index(animStep)]);
        break;
    default: {
        assert(kind >= kindVertical && kind <= kindCorner);
        assert(animStep >= 0 && animStep < animationSteps);
        // The one dark dot of this sub-step: the ripple that runs along the body.
        int step = reverse ? animationSteps - 1 - animStep : animStep;
        auto [darkRow, darkColumn] = hideOrder[index(step)];
        for (int i = 0; i < dotsPerSide; ++i)
            for (int j = 0; j < dotsPerSide; ++j)
                dots[index(i)][index(j)]->setVisible(
                    pattern[index(i)][index(j)] != 0 && (i != darkRow || j != darkColumn));
        break;
    }
    }
}

void SNode::changeKind(int newKind)
{
    kind = newKind;
    changeData();
    changeUi();
}

bool SNode::isDotLit(int i, int j) const
{
    return dots[index(i)][index(j)]->isVisible();
}

void SNode::showAll(bool lit)
{
    for (auto& row : dots)
        for (auto* dot : row)
            dot->setVisible(lit);
}

void SNode::showFrame(const CellFrame& frame)
{
    for (std::size_t i = 0; i < dots.size(); ++i)
        for (std::size_t j = 0; j < dots[i].size(); ++j)
            dots[i][j]->setVisible(frame[i][j] != 0);
}
