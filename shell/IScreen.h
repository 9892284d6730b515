// The base of every screen shown in the phone's display: 384 x 268 design
// units, a faint dark tint, and one key handler.
#pragma once

#include "engine/Layer.h"

class IScreen : public engine::Layer {
public:
    bool init() override;
    // Wipes the display: every child goes, and a new tint layer is added.
    void removeAllChildren() override;
    // One key press; `code` is one of the board's key codes, never 0.
    virtual void onKeyDown(int code) = 0;
    // Whether this is the game screen, over which no promotion is shown.
    virtual bool isGameScreen() const { return false; }
    // Whether this is the main menu, from which the back key quits.
    virtual bool isMenuScreen() const { return false; }
    // The application goes to the background: a running game is saved and
    // the menu takes its place. Other screens stay as they are.
    virtual void leaveForBackground() { }
    // The window lost the focus: a running game pauses where it is and
    // answers true. Other screens carry on and answer false.
    virtual bool pauseForFocusLoss() { return false; }
    // Called by the board on the outgoing screen: hidden at once, its
    // children and itself removed at the next action update, so that a
    // screen may replace itself from inside its own onKeyDown.
    void startRemove();

protected:
    void addTint();
};
