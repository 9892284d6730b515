/*
 * Runs the main menu as three lists stacked at one place, with their visibility as the only record
 * of which one is open. init builds them from the stored settings; onKeyDown then turns keys into
 * moves, a choice or a step back, which act on the list that visibleList answers. A choice can
 * change a setting, swap lists or hand Board another screen. The number in the title is not tied
 * to the lists, so code that moves a highlight or swaps lists has to call showNumberOf afterwards.
 */
#include "display/MenuScreen.h"

#include "display/LevelScreen.h"
#include "display/ScreenText.h"
#include "engine/Director.h"
#include "engine/Settings.h"
#include "rules/KeyCodes.h"
#include "shell/Board.h"
#include "shell/BoardParts.h"
#include "shell/NativeUtil.h"
#include "shell/Scale.h"
#include "shell/SettingsKeys.h"

#include <cassert>
#include <string>

namespace {

// Positions in the main list when "Continue" is present; without it every
// entry sits one place higher.
enum MainEntry { continueEntry, newGameEntry, levelEntry, gameTypeEntry };
enum OptionsEntry { soundEntry, premiumEntry };

const char* soundEntryText(bool on)
{
    return on ? "Sound" : "No Sound";
}

} // namespace

engine::RefPtr<MenuScreen> MenuScreen::create()
{
    return engine::createInitialized<MenuScreen>();
}

bool MenuScreen::init()
{
    if (!IScreen::init())
        return false;
    auto& settings = engine::Settings::instance();
    // Read before createMenu, which adds "Continue" by this flag; chooseInMainList relies on the
    // two agreeing.
    hasSavedGame = settings.get(SettingsKey::saved);
    createTitle();
    createBottom();
    if (!createMenu())
        return false;
    setSound(settings.get(SettingsKey::sound));
    return true;
}

void MenuScreen::createTitle()
{
    addChild(createSentenceAt("Snake Tavrin", false, 65, ScreenText::titleY));
    // Starts at 1 because the main list opens with its first entry highlighted; init makes no call
    // to showNumberOf.
    numberText = createSentenceAt("1", false, 384 - 28, ScreenText::titleY);
    addChild(numberText);
}

void MenuScreen::createBottom()
{
    addChild(createSentenceAt("Select", true, 30, ScreenText::softKeyLabelY));
    addChild(createSentenceAt("Back", true, ScreenText::backLabelX, ScreenText::softKeyLabelY));
}

bool MenuScreen::createMenu()
{
    mainList = ListView::create();
    gameTypeList = ListView::create();
    optionsList = ListView::create();
    if (!mainList || !gameTypeList || !optionsList)
        return false;
    for (auto* list : { mainList.get(), gameTypeList.get(), optionsList.get() }) {
        list->setPosition(scalef(4), scalef(53));
        addChild(list);
    }
    gameTypeList->setVisible(false);
    optionsList->setVisible(false);

    if (hasSavedGame)
        mainList->addString("Continue");
    mainList->addString("New game");
    mainList->addString("Level");
    mainList->addString("Game type");

    auto& settings = engine::Settings::instance();
    gameTypeList->addString("Classic");
    gameTypeList->addString("Box");
    const int gameType = settings.get(SettingsKey::gametype);
    // A stored type outside the list, such as 2 or -1, leaves the highlight on "Classic". Writing
    // `selected` draws nothing by itself, hence the refresh.
    if (gameType >= 0 && gameType < static_cast<int>(gameTypeList->items.size())) {
        gameTypeList->selected = gameType;
        gameTypeList->refreshList();
    }

    optionsList->addString(soundEntryText(settings.get(SettingsKey::sound)));
    optionsList->addString("Premium");
    return true;
}

void MenuScreen::onKeyDown(int code)
{
    switch (code) {
    case 2:
    case 4:
    case KeyCodes::up:
    case KeyCodes::left:
        up();
        break;
    case 6:
    case 8:
    case KeyCodes::down:
    case KeyCodes::right:
        down();
        break;
    case KeyCodes::leftSoftKey:
        choose();
        break;
    case KeyCodes::rightSoftKey:
        back();
        break;
    case KeyCodes::settingsKey:
        // Ignored in the other lists: jumping out of the game-type list here would bypass
        // leaveGameTypeList, and the highlighted type would not be stored.
        if (visibleList() == mainList.get())
            showList(optionsList.get());
        break;
    case KeyCodes::leaderboardKey:
        NativeUtil::showLeaderBoard();
        break;
    default:
        break;
    }
}

ListView* MenuScreen::visibleList() const
{
    if (mainList->isVisible())
        return mainList.get();
    if (gameTypeList->isVisible())
        return gameTypeList.get();
    return optionsList.get();
}

void MenuScreen::up()
{
    ListView& list = *visibleList();
    const int last = static_cast<int>(list.items.size()) - 1;
    // Wraps around: with four entries, up from 0 goes to 3, and down from 3 goes to 0.
    list.selected = list.selected == 0 ? last : list.selected - 1;
    list.refreshList();
    showNumberOf(list);
}

void MenuScreen::down()
{
    ListView& list = *visibleList();
    const int last = static_cast<int>(list.items.size()) - 1;
    list.selected = list.selected == last ? 0 : list.selected + 1;
    list.refreshList();
    showNumberOf(list);
}

void MenuScreen::choose()
{
    ListView* list = visibleList();
    if (list == mainList.get())
        chooseInMainList();
    else if (list == gameTypeList.get())
        leaveGameTypeList();
    else
        chooseInOptionsList();
}

void MenuScreen::chooseInMainList()
{
    // Without "Continue" the list starts at "New game", so index 0 becomes 1, which is
    // newGameEntry.
    const int entry = hasSavedGame ? mainList->selected : mainList->selected + 1;
    switch (entry) {
    case continueEntry:
    case newGameEntry: {
        removeAllChildren();
        auto game = BoardParts::instance().createGameScreen(entry == continueEntry);
        assert(game);
        Board::getInstance()->changeScreen(game);
        break;
    }
    case levelEntry: {
        removeAllChildren();
        auto level = LevelScreen::create();
        assert(level);
        Board::getInstance()->changeScreen(level);
        break;
    }
    case gameTypeEntry:
        showList(gameTypeList.get());
        break;
    default:
        assert(false && "the main list has four entries at most");
    }
}

void MenuScreen::chooseInOptionsList()
{
    switch (optionsList->selected) {
    case soundEntry: {
        auto& settings = engine::Settings::instance();
        settings.set(SettingsKey::sound, !settings.get(SettingsKey::sound));
        const bool on = settings.get(SettingsKey::sound);
        setSound(on);
        // Replaced in place, so the entry keeps its index and the highlight stays put.
        optionsList->items[soundEntry] = soundEntryText(on);
        optionsList->refreshList();
        break;
    }
    case premiumEntry:
        NativeUtil::toProApp();
        break;
    default:
        assert(false && "the options list has two entries");
    }
}

// Leaving the game-type list stores the highlighted type just as selecting it does, so back does
// not cancel there. The options list has nothing left to store, since the sound switch is saved
// when chosen.
void MenuScreen::back()
{
    ListView* list = visibleList();
    if (list == mainList.get())
        engine::Director::instance().end();
    else if (list == gameTypeList.get())
        leaveGameTypeList();
    else
        showList(mainList.get());
}

void MenuScreen::leaveGameTypeList()
{
    mainList->setVisible(true);
    gameTypeList->setVisible(false);
    // Runs before the number is shown, because dropping "Continue" moves the highlight: "Game
    // type" is entry 4 while a saved game exists, but after a change of type the number must read
    // 1.
    onBackChooseMode();
    showNumberOf(*mainList);
}

void MenuScreen::onBackChooseMode()
{
    auto& settings = engine::Settings::instance();
    const int chosen = gameTypeList->selected;
    // Compared before the new type is written below, or a change would never be seen.
    if (settings.get(SettingsKey::gametype) != chosen) {
        settings.set(SettingsKey::saved, false);
        if (hasSavedGame) {
            // Flag and entry go together: with the flag left true, chooseInMainList would take
            // index 0, now "New game", for "Continue".
            hasSavedGame = false;
            mainList->removeString(continueEntry);
        }
    }
    settings.set(SettingsKey::gametype, chosen);
}

void MenuScreen::showList(ListView* list)
{
    // The old list is hidden first: if the main list were shown before this call, visibleList
    // would answer it and it would be hidden again.
    visibleList()->setVisible(false);
    list->setVisible(true);
    showNumberOf(*list);
}

void MenuScreen::showNumberOf(const ListView& list)
{
    numberText->setText(std::to_string(list.selected + 1), false);
}
