/*
 * Lets the player pick the speed level on a LevelBar, then hands over to a new main menu. The
 * bar's own `level` is the working copy: init fills it from the settings, the left and right keys
 * change it, and back writes it to the settings. A change needs a refresh of the bar, as writing
 * `level` alone draws nothing.
 */
#include "display/LevelScreen.h"

#include "display/MenuScreen.h"
#include "display/ScreenText.h"
#include "engine/Settings.h"
#include "rules/KeyCodes.h"
#include "shell/Board.h"
#include "shell/Scale.h"
#include "shell/SettingsKeys.h"

#include <cassert>

engine::RefPtr<LevelScreen> LevelScreen::create()
{
    return engine::createInitialized<LevelScreen>();
}

bool LevelScreen::init()
{
    if (!IScreen::init())
        return false;
    createTitle();
    createBottom();
    levelBar = LevelBar::create();
    if (!levelBar)
        return false;
    // Six dot columns in, so the 84-dot bar spans columns 6 to 89 of 96.
    levelBar->setPosition(scalef(24), scalef(120));
    addChild(levelBar);
    levelBar->level = engine::Settings::instance().get(SettingsKey::level);
    levelBar->refresh();
    return true;
}

void LevelScreen::createTitle()
{
    addChild(createSentenceAt("Level", false, 145, ScreenText::titleY));
}

void LevelScreen::createBottom()
{
    addChild(createSentenceAt("Ok", true, 60, ScreenText::softKeyLabelY));
    addChild(createSentenceAt("Back", true, ScreenText::backLabelX, ScreenText::softKeyLabelY));
}

void LevelScreen::onKeyDown(int code)
{
    int& level = levelBar->level;
    switch (code) {
    case KeyCodes::left:
        // The ends hold instead of wrapping: left at 1 stays at 1, and right at 8 stays at 8.
        level = level < 2 ? LevelBar::lowestLevel : level - 1;
        levelBar->refresh();
        break;
    case KeyCodes::right:
        level = level > 7 ? LevelBar::highestLevel : level + 1;
        levelBar->refresh();
        break;
    case KeyCodes::leftSoftKey:
    case KeyCodes::rightSoftKey:
        back();
        break;
    default:
        break;
    }
}

void LevelScreen::back()
{
    auto& settings = engine::Settings::instance();
    // Both values are stored before the menu is made, because MenuScreen::init reads
    // SettingsKey::saved to decide on "Continue".
    settings.set(SettingsKey::saved, false);
    settings.set(SettingsKey::level, levelBar->level);
    auto menu = MenuScreen::create();
    assert(menu);
    Board::getInstance()->changeScreen(menu);
}
