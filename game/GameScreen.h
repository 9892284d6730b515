// The screen on which the game is played: the 8 x 16 field of cells, the
// snake, the maze, food and the bonus target, the tick loop, the score line,
// game over and the saved game.
//
// Timers. The tick repeats on the screen itself; the bonus countdown and the
// bonus lifetime run on the bar, so that stopping the screen's actions (at
// death, at game over) leaves them going. Everything runs on the main thread.
#pragma once

#include "display/SSentense.h"
#include "engine/Ref.h"
#include "game/MPoint.h"
#include "game/ProgressBar.h"
#include "game/SNode.h"
#include "game/Snake.h"
#include "game/SnakeCells.h"
#include "game/SnakeListener.h"
#include "shell/IScreen.h"

#include <array>
#include <vector>

class GameScreen : public IScreen, public SnakeListener {
public:
    static constexpr int rowCount = MPoint::rowCount;
    static constexpr int columnCount = MPoint::columnCount;
    // Placeholders of foodRow/foodCol and bonusRow/bonusCol.
    static constexpr int noItemYet = -1;
    static constexpr int bonusRemoved = -2;

    // resume: continue the saved game and wait for a key before running.
    static engine::RefPtr<GameScreen> create(bool resume);

    using IScreen::init;
    bool init(bool resume);
    void onKeyDown(int code) override;
    bool isGameScreen() const override { return true; }
    // Saves the game as leaving it does, without a score.
    void leaveForBackground() override { back(false); }
    // Pauses a running game in place.
    bool pauseForFocusLoss() override;

    // Runs the loop of a continued game, and the timers of its restored bonus.
    void start();
    // The desktop window lost the focus: the game stops where it is, saving
    // nothing, and waits for a key as a continued game does. Leaving it then
    // still saves it.
    void pauseInPlace();
    // (Re)starts the tick timer: the first tick comes one interval from now.
    void doAnimation();
    // One tick of the loop, which the timer runs: the body cells' clock
    // advances, and when it comes round to 0 the snake makes a regular step.
    void tick();
    // Places the next food, and with the 6th, 11th, ... one a bonus target first.
    void nextTarget();
    void updateScore();
    // Redraws both grids from the game state, which restarts the six-tick clock.
    void updateUi();
    void onTurn() override;

    void onDie() override;
    void showGameOver();
    // Leaves the game for a new main menu; finished hands the score to the
    // board for the online submission. A running game is saved first.
    void back(bool finished);
    // Writes the record; does nothing unless running.
    void saveSnake();
    // Reads the record into the fresh snake and the screen; fails, changing
    // nothing, on a snake record that saving cannot have written.
    [[nodiscard]] engine::Result<void> loadSnake();
    void createMap();

    // With row < 0 a new target at a random place with a full bar, otherwise
    // the restored target at (row, column) with the given countdown.
    void nextBigTarget(int row, int column, int remaining);
    void removeBigTarget();

    // The time between two ticks at a stored level, in single precision.
    static float tickIntervalForLevel(int level);
    // What the bonus target is worth with the bar at `remaining`.
    static int bonusPoints(int level, int remaining);

    bool hasFood() const { return foodRow >= 0 && foodCol >= 0; }
    bool hasBonus() const { return bonusRow >= 0 && bonusCol >= 0; }

protected:
    // The snake goes before the wall points it borrows.
    ~GameScreen() override;

private:
    // The driver's dump, the tests and the benchmarks read the state through
    // it; nothing else reaches inside.
    friend class GameScreenAccess;

    // What a stored game may claim: far beyond any game played (a food is
    // worth at most 9 points and a bonus 495), and far below where the sums
    // overflow.
    static constexpr int highestScore = 99'999'999;
    static constexpr int highestFoodCount = 99'999'999;

    // [row][column]; the snake and the walls, and above them food and the bonus.
    CellGrid bodyCells;
    CellGrid itemCells;
    engine::RefPtr<Snake> snake;
    engine::RefPtr<SNode> deadHead;
    int foodRow = noItemYet;
    int foodCol = noItemYet;
    // The bonus target's lower-left cell.
    int bonusRow = noItemYet;
    int bonusCol = noItemYet;
    int foodCount = 0;
    int score = 0;
    float tickInterval = 0;
    int level = 0;
    engine::RefPtr<SSentense> scoreText;
    engine::RefPtr<ProgressBar> bonusBar;
    // False while a continued game waits for its first key, and after death.
    bool running = false;
    bool pausedInPlace = false;
    // From death on every key is ignored.
    bool gameOver = false;
    // The maze; the snake's walls borrow these points.
    std::vector<engine::RefPtr<MPoint>> wallPoints;

    bool createGridNode();
    // Answers whether a saved game was restored into the snake.
    bool createSnake(bool resume);
    // The food and the bonus under the head after a step; sounds only on
    // regular steps.
    void eatUnderHead(bool withSound);
    void eatBonus(bool withSound);
    void startBonusTimers();
};
