// The saved game in the settings store: written when a running game is left,
// read when a continued game's screen is built.
#include "engine/Settings.h"
#include "game/GameScreen.h"
#include "game/GameScreenParts.h"
#include "shell/SettingsKeys.h"

#include <string>

using namespace gamescreen;

void GameScreen::saveSnake()
{
    if (!rules_.running && !rules_.pausedInPlace)
        return;
    // The whole record and "saved" go to disk in one write, so a game
    // killed at any moment leaves the old record or the new one, never half
    // of each.
    SavedRecord::Texts record = rules_.savedRecord();
    settings().setMany({
        { SettingsKey::snake, record.snake },
        { SettingsKey::target, record.target },
        { SettingsKey::btarget, record.btarget },
        { SettingsKey::score, record.score },
        { SettingsKey::countTarget, record.countTarget },
        { SettingsKey::saved, true },
    });
}

SavedRecord::Texts GameScreen::loadSnake()
{
    auto& store = settings();
    return {
        store.get(SettingsKey::snake),
        store.get(SettingsKey::target),
        store.get(SettingsKey::btarget),
        store.get(SettingsKey::score),
        store.get(SettingsKey::countTarget),
    };
}
