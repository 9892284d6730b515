// One cell of the play field, drawn as 6 x 6 dots: nothing, a piece of the
// snake, food or a quarter of the bonus target. The cell keeps what it shows
// and the two clocks that animate it; its owner sets the parameters, then
// calls changeData to recompute the shape and changeUi to light the dots.
#pragma once

#include "engine/Layer.h"
#include "engine/Ref.h"
#include "engine/Sprite.h"
#include "game/CellShapes.h"
#include "rules/CellKind.h"

#include <array>
#include <cstdint>

class SNode : public engine::Layer {
public:
    static constexpr int kindNothing = CellKind::nothing;
    static constexpr int kindVertical = CellKind::vertical;
    static constexpr int kindHorizontal = CellKind::horizontal;
    static constexpr int kindCorner = CellKind::corner;
    static constexpr int kindHead = CellKind::head;
    static constexpr int kindNose = CellKind::nose;
    static constexpr int kindTail = CellKind::tail;
    static constexpr int kindFood = CellKind::food;
    static constexpr int kindBonus = CellKind::bonus;

    // Dots per side of a cell.
    static constexpr int dotsPerSide = 6;
    // Sub-steps of the snake's animation between two moves.
    static constexpr int animationSteps = 6;

    // A cell of kind 0 with all 36 dots hidden; null when "dot.png" is missing.
    static engine::RefPtr<SNode> create();
    bool init() override;

    // Recomputes pattern and hideOrder (kinds 0 to 2) or frames (kinds 3 to
    // 7) from kind and its parameters; kind -1 keeps them as they are.
    void changeData();
    // Lights the dots from the shape data and the clocks; a wall cell is lit
    // whole, whatever it would show otherwise.
    void changeUi();
    // A new kind, with its shape recomputed and drawn.
    void changeKind(int newKind);

    // The dot in row i (0 the top row) and column j, as changeUi left it.
    bool isDotLit(int i, int j) const;

    int kind = kindVertical;
    // Which corner (kind 2) or quarter of the bonus target (kind 7).
    int variant = 0;
    CellFrame pattern {};
    std::array<CellDot, animationSteps> hideOrder {};
    std::array<CellFrame, animationSteps> frames {};
    // 1: hideOrder is walked from its last entry to its first.
    int reverse = 0;
    // Head and nose: the snake's direction; tail: the side of the next body
    // point (0 below, 1 above, 2 left, 3 right).
    int facing = 0;
    // One of the two mirror images of a body piece, head, nose or tail.
    int parity = 0;
    int animStep = 0;
    int blink = 0;
    bool isWall = false;

private:
    void createGrid();
    void parseData();
    void parseHeadData();
    void parsePreHeadData();
    void parseTailData();
    void parseBigTargetData();
    // Lights exactly the dots of `mask` (bit 6 i + j for dot (i, j)).
    void show(std::uint64_t mask);

    // Children of this node, which owns them through its child list; they are
    // created once and only ever change their visibility.
    std::array<std::array<engine::Sprite*, dotsPerSide>, dotsPerSide> dots {};
    // The dots lit now, as show() left them; nothing else changes them.
    std::uint64_t litDots_ = 0;
};
