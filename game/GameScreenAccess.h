// The game screen's state as the driver's dump reads it and as the tests and
// the benchmarks read and set it; the game itself never goes through here.
#pragma once

#include "game/GameScreen.h"

#include <vector>

class GameScreenAccess {
public:
    explicit GameScreenAccess(GameScreen& screen)
        : screen_(screen)
    {
    }
    explicit GameScreenAccess(const GameScreen& screen)
        : screen_(const_cast<GameScreen&>(screen))
    {
    }

    CellGrid& bodyCells() const { return screen_.bodyCells; }
    CellGrid& itemCells() const { return screen_.itemCells; }
    engine::RefPtr<Snake>& snake() const { return screen_.snake; }
    engine::RefPtr<SNode>& deadHead() const { return screen_.deadHead; }
    int& foodRow() const { return screen_.foodRow; }
    int& foodCol() const { return screen_.foodCol; }
    int& bonusRow() const { return screen_.bonusRow; }
    int& bonusCol() const { return screen_.bonusCol; }
    int& foodCount() const { return screen_.foodCount; }
    int& score() const { return screen_.score; }
    float tickInterval() const { return screen_.tickInterval; }
    int level() const { return screen_.level; }
    engine::RefPtr<SSentense>& scoreText() const { return screen_.scoreText; }
    engine::RefPtr<ProgressBar>& bonusBar() const { return screen_.bonusBar; }
    bool running() const { return screen_.running; }
    bool gameOver() const { return screen_.gameOver; }
    const std::vector<engine::RefPtr<MPoint>>& wallPoints() const { return screen_.wallPoints; }

private:
    GameScreen& screen_;
};
