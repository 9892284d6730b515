// The game the game benchmarks play: a snake of 16 points on a ring round
// row 3, which it runs round for ever heading right, and food out of its way.
#pragma once

#include "engine/Ref.h"
#include "game/GameScreen.h"
#include "game/GameScreenAccess.h"
#include "rules/MPoint.h"

#include <vector>

// Puts the game's snake on the ring and the food at (6, 2); the caller redraws.
inline void makeEndless(GameScreen& game)
{
    GameScreenAccess state(game);
    std::vector<engine::RefPtr<MPoint>> ring;
    for (int column = 15; column >= 0; --column)
        ring.push_back(MPoint::create(3, column));
    state.snake()->setListPoint(ring);
    state.foodRow() = 6;
    state.foodCol() = 2;
}
