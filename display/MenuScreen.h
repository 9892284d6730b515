// The main menu: the title with the number of the highlighted entry, three
// lists of which one is shown at a time, and the soft-key labels.
#pragma once

#include "display/ListView.h"
#include "display/SSentense.h"
#include "engine/Ref.h"
#include "shell/IScreen.h"

class MenuScreen : public IScreen {
public:
    // A whole new menu: the stored "saved" decides whether "Continue" is
    // offered, and the stored "sound" becomes the process's sound flag.
    static engine::RefPtr<MenuScreen> create();
    bool isMenuScreen() const override { return true; }

    bool init() override;
    void onKeyDown(int code) override;

    void up();
    void down();
    // Carries out the highlighted entry of the visible list.
    void choose();
    // Stores the game type highlighted in the game-type list; a different one
    // than the stored type discards the saved game and its "Continue".
    void onBackChooseMode();

    // The one list on display: main, game type or options, asked in that order.
    ListView* visibleList() const;

    engine::RefPtr<SSentense> numberText;
    engine::RefPtr<ListView> mainList;
    engine::RefPtr<ListView> gameTypeList;
    engine::RefPtr<ListView> optionsList;
    bool hasSavedGame = false;

private:
    void createTitle();
    void createBottom();
    bool createMenu();

    void chooseInMainList();
    void chooseInOptionsList();
    void back();
    void leaveGameTypeList();
    // Shows `list` in place of the visible one and numbers its highlight.
    void showList(ListView* list);
    void showNumberOf(const ListView& list);
};
