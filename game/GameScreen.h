// The screen on which the game is played: the 8 x 16 field of cells with the
// snake, the walls, food and the bonus target, the score line, the bonus bar,
// game over and the saved game. The game itself is its GameRules, which the
// screen steps every frame and draws as they report.
//
// Timers. The rules' tick and bonus timers are stepped by one action on a
// node of the screen's own, which runs only while a timer does, so that
// stopping the screen's actions (at death, at game over) leaves the bonus
// timers going until the bar leaves the screen. Everything runs on the main
// thread.
#pragma once

#include "display/SSentense.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "game/GameRecorder.h"
#include "game/ProgressBar.h"
#include "game/SNode.h"
#include "game/SnakeCells.h"
#include "rules/GameRules.h"
#include "rules/GameRulesListener.h"
#include "rules/MPoint.h"
#include "shell/IScreen.h"

#include <string>

class GameScreen : public IScreen, public GameRulesListener {
public:
    static constexpr int rowCount = MPoint::rowCount;
    static constexpr int columnCount = MPoint::columnCount;
    static constexpr int noItemYet = GameRules::noItemYet;
    static constexpr int bonusRemoved = GameRules::bonusRemoved;

    // resume: continue the saved game and wait for a key before running.
    static engine::RefPtr<GameScreen> create(bool resume);

    using IScreen::init;
    bool init(bool resume);
    void onKeyDown(int code) override;
    bool isGameScreen() const override { return true; }
    // Saves the game as leaving it does, without a score.
    void leaveForBackground() override
    {
        recorder_.record(replay::InputKind::Background);
        back(false);
    }
    // Pauses a running game in place.
    bool pauseForFocusLoss() override;

    // Runs the loop of a continued game, and the timers of its restored bonus.
    void start() { rules_.start(); }
    // The desktop window lost the focus: the game stops where it is, saving
    // nothing, and waits for a key as a continued game does. Leaving it then
    // still saves it.
    void pauseInPlace();
    // One tick of the loop, as the timer runs it.
    void tick() { rules_.tick(); }
    // Redraws both grids from the game state, which restarts the six-tick clock.
    void updateUi() { rules_.updateUi(); }
    void nextBigTarget(int row, int column, int remaining) { rules_.nextBigTarget(row, column, remaining); }

    void showGameOver();
    // Leaves the game for a new main menu: the game's result is handed on
    // once (with finished, its score goes to the game server), a running
    // game is saved, and the menu replaces the screen.
    void back(bool finished);
    // Writes the record; does nothing unless running (or paused in place).
    void saveSnake();
    // The saved record as the settings store keeps it.
    static SavedRecord::Texts loadSnake();

    bool hasFood() const { return rules_.hasFood(); }
    bool hasBonus() const { return rules_.hasBonus(); }
    const GameRules& rules() const { return rules_; }
    // Everything that reached this game so far, to be played again.
    const GameRecorder& recorder() const { return recorder_; }

    static float tickIntervalForLevel(int level) { return GameRules::tickIntervalForLevel(level); }
    static int bonusPoints(int level, int remaining) { return GameRules::bonusPoints(level, remaining); }

    void onDie() override;
    void updateScore() override;
    void drawField() override;
    void drawTick() override;
    void drawBlink() override;
    void drawItem(int row, int column, int kind, int variant) override;
    void drawWalls() override;
    void showBonusBar() override;
    void hideBonusBar() override;
    void drawBonusCountdown() override;
    void playGameSound(GameSound sound) override;
    void onRunning() override;
    void onTimersStarted() override;
    void onSavedGameRefused(const std::string& reason) override;
    void onSavedGamePartLeftOut(const std::string& reason) override;
    void onNoRoom(bool forBonus) override;

private:
    // The driver's dump, the tests and the benchmarks read the state through
    // it; nothing else reaches inside.
    friend class GameScreenAccess;

    bool createGridNode();

    GameRules rules_;
    GameRecorder recorder_;
    // [row][column]; the snake and the walls, and above them food and the bonus.
    CellGrid bodyCells;
    CellGrid itemCells;
    engine::RefPtr<SNode> deadHead;
    engine::RefPtr<SSentense> scoreText;
    engine::RefPtr<ProgressBar> bonusBar;
    // Carries the action that steps the rules; a child of the screen, so it
    // stops with the bar when the screen is cleared.
    engine::RefPtr<engine::Node> rulesClock;
};
