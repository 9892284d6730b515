// The body cells of the field, and the snake drawn into them by the rule the
// rules keep (rules/SnakeLayout.h).
#pragma once

#include "engine/Ref.h"
#include "game/SNode.h"
#include "rules/MPoint.h"
#include "rules/Snake.h"

#include <array>

// [row][column], row 0 at the bottom.
using CellGrid = std::array<std::array<engine::RefPtr<SNode>, MPoint::columnCount>, MPoint::rowCount>;

// Sets the cells under the snake, head to tail, each redrawn; the cells are
// expected cleared. Where two points share a cell the later one decides.
void drawSnake(const Snake& snake, CellGrid& bodyCells);
