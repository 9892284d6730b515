// The main menu: the title with the number of the highlighted entry, three
// lists of which one is shown at a time, and the soft-key labels.
#pragma once

#include "engine/Ref.h"
#include "shell/IScreen.h"

class MenuScreen : public IScreen {
public:
    // A whole new menu: the stored "saved" decides whether "Continue" is
    // offered, and the stored "sound" becomes the process's sound flag.
    static engine::RefPtr<MenuScreen> create();

    bool init() override;
    void onKeyDown(int code) override;

    bool hasSavedGame = false;

private:
    void createTitle();
    void createBottom();
    void createMenu();
};
