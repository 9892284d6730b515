// The level selection: the speed level 1 to 8 as a bar, lowered and raised
// with left and right, stored when the screen is left by either soft key.
#pragma once

#include "display/LevelBar.h"
#include "engine/Ref.h"
#include "shell/IScreen.h"

class LevelScreen : public IScreen {
public:
    // Shows the stored "level".
    static engine::RefPtr<LevelScreen> create();

    bool init() override;
    void onKeyDown(int code) override;

    // Stores the level shown, discards the saved game and opens a new main menu.
    void back();

    engine::RefPtr<LevelBar> levelBar;

private:
    void createTitle();
    void createBottom();
};
