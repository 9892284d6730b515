#include "display/LevelScreen.h"

#include "display/MenuScreen.h"
#include "display/SSentense.h"
#include "engine/Settings.h"
#include "shell/Board.h"
#include "shell/Scale.h"
#include "shell/SettingsKeys.h"

#include <cassert>

namespace {

// The title line, as on the main menu.
const float titleY = 268.0f * 4 / 5 + 4;

void addSentence(IScreen& screen, const char* text, bool bold, float x, float y)
{
    auto sentence = SSentense::create();
    sentence->setText(text, bold);
    sentence->setPosition(scalef(x), scalef(y));
    screen.addChild(sentence);
}

} // namespace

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
    levelBar->level = engine::Settings::instance().getInt(SettingsKey::level, SettingsDefault::level);
    levelBar->refresh();
    return true;
}

void LevelScreen::createTitle()
{
    addSentence(*this, "Level", false, 145, titleY);
}

void LevelScreen::createBottom()
{
    addSentence(*this, "Ok", true, 60, 4);
    addSentence(*this, "Back", true, 384 - 130, 4);
}

void LevelScreen::onKeyDown(int code)
{
    int& level = levelBar->level;
    switch (code) {
    case -3:
        level = level < 2 ? LevelBar::lowestLevel : level - 1;
        levelBar->refresh();
        break;
    case -4:
        level = level > 7 ? LevelBar::highestLevel : level + 1;
        levelBar->refresh();
        break;
    case -5:
    case -6:
        back();
        break;
    default:
        break;
    }
}

void LevelScreen::back()
{
    auto& settings = engine::Settings::instance();
    settings.setBool(SettingsKey::saved, false);
    settings.setInt(SettingsKey::level, levelBar->level);
    auto menu = MenuScreen::create();
    assert(menu);
    Board::getInstance()->changeScreen(menu);
}
