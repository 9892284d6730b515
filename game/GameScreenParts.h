// What the game screen's files share: the field's geometry on the screen, the
// bonus target's quarters, the points level and a delayed call. Internal to
// the game screen.
#pragma once

#include "engine/Action.h"
#include "engine/Geometry.h"
#include "engine/Ref.h"
#include "engine/Settings.h"
#include "game/SNode.h"
#include "shell/Scale.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <utility>

namespace gamescreen {

inline std::size_t at(int value)
{
    return static_cast<std::size_t>(value);
}

inline float pitch()
{
    return scalef(4);
}

// The field's lower-left corner on the screen.
inline engine::Vec2 fieldOrigin()
{
    return { scalef(4), scalef(65) };
}

inline engine::Vec2 cellPosition(int row, int column)
{
    engine::Vec2 origin = fieldOrigin();
    float cellSize = SNode::dotsPerSide * pitch();
    return { origin.x + static_cast<float>(column) * cellSize, origin.y + static_cast<float>(row) * cellSize };
}

// One cell of the bonus target and the quarter of its picture.
struct Quarter {
    int row;
    int column;
    int variant;
};

// The bonus target's four cells from its lower-left origin, in the order in
// which they blink: the origin, above it, right of it, above-right.
inline std::array<Quarter, 4> quartersOf(int row, int column)
{
    return { { { row, column, 1 }, { row + 1, column, 0 }, { row, column + 1, 3 }, { row + 1, column + 1, 2 } } };
}

// Points are counted with the level as the speed table reads it: the levels
// 1 to 8, and any other stored value as the nearest of 0 and 9 (so that a
// level of two thousand million cannot overflow the score).
inline int pointsLevel(int level)
{
    return std::clamp(level, 0, 9);
}

inline engine::RefPtr<engine::Action> after(double seconds, std::function<void()> function)
{
    return engine::Sequence::create(engine::Delay::create(seconds), engine::CallBack::create(std::move(function)));
}

inline engine::Settings& settings()
{
    return engine::Settings::instance();
}

} // namespace gamescreen
