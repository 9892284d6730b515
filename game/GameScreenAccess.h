// The game screen's state as the driver's dump reads it and as the tests and
// the benchmarks read and set it; the game itself never goes through here.
#pragma once

#include "game/GameScreen.h"

// Hands out references to the private state of one GameScreen and of its rules, through the
// friendship that class grants. It copies no screen and owns none, so the screen must outlive it.
// A write through a returned reference takes effect at once but redraws nothing; the picture
// follows at the next drawing call. Members returned by value, such as the level, can only be
// read.
class GameScreenAccess {
public:
    explicit GameScreenAccess(GameScreen& screen)
        : screen_(screen)
    {
    }
    // Lets a const screen be read through the same accessors. The cast drops const, so a caller
    // that came in this way must only read.
    explicit GameScreenAccess(const GameScreen& screen)
        : screen_(const_cast<GameScreen&>(screen))
    {
    }

    GameRules& rules() const { return screen_.rules_; }
    CellGrid& bodyCells() const { return screen_.bodyCells; }
    CellGrid& itemCells() const { return screen_.itemCells; }
    engine::RefPtr<Snake>& snake() const { return screen_.rules_.snake; }
    engine::RefPtr<SNode>& deadHead() const { return screen_.deadHead; }
    int& foodRow() const { return screen_.rules_.foodRow; }
    int& foodCol() const { return screen_.rules_.foodCol; }
    int& bonusRow() const { return screen_.rules_.bonusRow; }
    int& bonusCol() const { return screen_.rules_.bonusCol; }
    int& foodCount() const { return screen_.rules_.foodCount; }
    int& score() const { return screen_.rules_.score; }
    float tickInterval() const { return screen_.rules_.tickInterval; }
    int level() const { return screen_.rules_.level; }
    engine::RefPtr<SSentense>& scoreText() const { return screen_.scoreText; }
    engine::RefPtr<ProgressBar>& bonusBar() const { return screen_.bonusBar; }
    bool running() const { return screen_.rules_.running; }
    bool gameOver() const { return screen_.rules_.gameOver; }
    const std::vector<engine::RefPtr<MPoint>>& wallPoints() const { return screen_.rules_.wallPoints; }

private:
    GameScreen& screen_;
};
