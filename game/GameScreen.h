// The screen on which the game is played: the 8 x 16 field of cells, the
// snake, the maze, food and the bonus target, the tick loop, the score line,
// game over and the saved game.
#pragma once

#include "engine/Ref.h"
#include "game/SnakeListener.h"
#include "shell/IScreen.h"

class GameScreen : public IScreen, public SnakeListener {
public:
    // resume: continue the saved game and wait for a key before running.
    static engine::RefPtr<GameScreen> create(bool resume);

    using IScreen::init;
    bool init(bool resume);
    void onKeyDown(int code) override;
    // Leaves the game for a new main menu; finished hands the score to the
    // board for the online submission. A running game is saved first.
    void back(bool finished);

    void onDie() override;
    void onTurn() override;
};
