#include "shell/AppDelegate.h"

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "shell/Board.h"
#include "shell/RootScene.h"

bool AppDelegate::didFinishLaunching()
{
    auto& director = engine::Director::instance();
    auto& files = engine::FileUtils::instance();
    auto paths = files.searchPaths();
    paths.push_back("snake.bundle");
    files.setSearchPaths(paths);
    // The whole layout is drawn for a screen 1280 units high.
    director.setContentScaleFactor(1280.0f / director.visibleSize().height);
    director.setStatisticsShown(false);
    director.setFrameInterval(1.0 / 60);
    director.runScene(RootScene::createScene());
    return true;
}

void AppDelegate::didEnterBackground()
{
    engine::Director::instance().stopFrameLoop();
    // A running game is saved and the menu takes its place; no score is sent.
    Board* board = Board::getInstance();
    if (!board)
        return;
    // Keeps the screen alive while it replaces itself.
    if (engine::RefPtr<IScreen> screen = board->currentScreen())
        screen->leaveForBackground();
}

void AppDelegate::willEnterForeground()
{
    engine::Director::instance().startFrameLoop();
}

void AppDelegate::didLoseFocus()
{
    Board* board = Board::getInstance();
    if (!board || !board->currentScreen() || !board->currentScreen()->pauseForFocusLoss())
        return;
    engine::Director::instance().stopFrameLoop();
    pausedByFocus_ = true;
}

void AppDelegate::didGainFocus()
{
    if (!pausedByFocus_)
        return;
    pausedByFocus_ = false;
    engine::Director::instance().startFrameLoop();
}
