// The rule that turns the snake's points into the shapes of the field's body
// cells: a head with its nose, a tail facing the point before it, and body
// pieces chosen by the sides on which their two neighbours lie.
#pragma once

#include "engine/Ref.h"
#include "game/MPoint.h"
#include "game/SNode.h"
#include "game/Snake.h"

#include <array>

// [row][column], row 0 at the bottom.
using CellGrid = std::array<std::array<engine::RefPtr<SNode>, MPoint::columnCount>, MPoint::rowCount>;

// Sets the cells under the snake, head to tail, each redrawn; the cells are
// expected cleared. Where two points share a cell the later one decides.
void drawSnake(const Snake& snake, CellGrid& bodyCells);
