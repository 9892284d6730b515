// What the game screen's files share: the field's geometry on the screen, the
// bonus target's quarters and a delayed call. Internal to the game screen.
#pragma once

#include "engine/Action.h"
#include "engine/Geometry.h"
#include "engine/Ref.h"
#include "engine/Settings.h"
#include "game/SNode.h"
#include "rules/BonusQuarters.h"
#include "shell/Scale.h"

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

inline engine::RefPtr<engine::Action> after(double seconds, std::function<void()> function)
{
    return engine::Sequence::create(engine::Delay::create(seconds), engine::CallBack::create(std::move(function)));
}

inline engine::Settings& settings()
{
    return engine::Settings::instance();
}

} // namespace gamescreen
