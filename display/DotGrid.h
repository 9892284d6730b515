// The pre-built dot grids of the display (list rows, the level bar): one
// centre-anchored "dot.png" sprite per cell, at a pitch of scalef(4) from the
// parent's origin, made once so that redraws only change visibility.
#pragma once

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Sprite.h"
#include "shell/Scale.h"

#include <array>
#include <cstddef>

template <std::size_t Rows, std::size_t Columns>
using DotGrid = std::array<std::array<engine::RefPtr<engine::Sprite>, Columns>, Rows>;

// Fills `dots` ([row][column], row 0 at the bottom) and adds every dot to
// `parent`, all visible. False, with an error in the log, when the dot image
// cannot be loaded; the grid is then incomplete and must not be used.
template <std::size_t Rows, std::size_t Columns> bool createDotGrid(engine::Node& parent, DotGrid<Rows, Columns>& dots)
{
    const float pitch = scalef(4);
    for (std::size_t row = 0; row < Rows; ++row) {
        for (std::size_t column = 0; column < Columns; ++column) {
            auto dot = engine::Sprite::create("dot.png");
            if (!dot) {
                LOG_ERROR("display: cannot draw a dot grid without \"dot.png\"");
                return false;
            }
            dot->setPosition(static_cast<float>(column) * pitch, static_cast<float>(row) * pitch);
            parent.addChild(dot);
            dots[row][column] = std::move(dot);
        }
    }
    return true;
}
