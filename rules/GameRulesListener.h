// What the rules tell whoever draws them (the game screen); a verifier runs
// the rules with no listener at all. Every call comes in the order of the
// rules' own steps, so the picture follows the state exactly.
#pragma once

#include <string>

enum class GameSound { foodEaten, bonusEaten, bonusAppears };

class GameRulesListener {
public:
    virtual ~GameRulesListener() = default;

    // The snake hit something; the rules have ended the game and stopped the tick.
    virtual void onDie() = 0;
    // The score changed.
    virtual void updateScore() = 0;
    // The field was redrawn from the state: draw both grids anew.
    virtual void drawField() = 0;
    // The body cells' clock moved on.
    virtual void drawTick() = 0;
    // A regular step: food and the bonus target flip their blink.
    virtual void drawBlink() = 0;
    // One item cell now shows `kind` (with `variant` for a bonus quarter).
    virtual void drawItem(int row, int column, int kind, int variant) = 0;
    // The walls are in place.
    virtual void drawWalls() = 0;
    // A new bonus target comes: its bar, full and shown.
    virtual void showBonusBar() = 0;
    virtual void hideBonusBar() = 0;
    // The bar's countdown changed; below 0 the bar keeps its last picture.
    virtual void drawBonusCountdown() = 0;
    virtual void playGameSound(GameSound sound) = 0;
    // The game runs: a new game has started, or a continued or paused one
    // was started again.
    virtual void onRunning() = 0;
    // A timer started: the rules need frames from now on.
    virtual void onTimersStarted() = 0;
    // The continued game's record could not be read; a new game starts instead.
    virtual void onSavedGameRefused(const std::string& reason) = 0;
    // A part of the continued game's record is off the field and left out.
    virtual void onSavedGamePartLeftOut(const std::string& reason) = 0;
    // Nothing was left free for food, or for a bonus target (`forBonus`).
    virtual void onNoRoom(bool forBonus) = 0;
};
