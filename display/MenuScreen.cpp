#include "display/MenuScreen.h"

#include "engine/Settings.h"
#include "shell/Scale.h"
#include "shell/SettingsKeys.h"

engine::RefPtr<MenuScreen> MenuScreen::create()
{
    return engine::createInitialized<MenuScreen>();
}

bool MenuScreen::init()
{
    if (!IScreen::init())
        return false;
    auto& settings = engine::Settings::instance();
    hasSavedGame = settings.getBool(SettingsKey::saved, SettingsDefault::saved);
    createTitle();
    createBottom();
    createMenu();
    setSound(settings.getBool(SettingsKey::sound, SettingsDefault::sound));
    return true;
}

void MenuScreen::createTitle() { }

void MenuScreen::createBottom() { }

void MenuScreen::createMenu() { }

void MenuScreen::onKeyDown(int code)
{
    (void)code;
}
