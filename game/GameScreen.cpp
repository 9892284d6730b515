#include "game/GameScreen.h"

engine::RefPtr<GameScreen> GameScreen::create(bool resume)
{
    return engine::createInitialized<GameScreen>(resume);
}

bool GameScreen::init(bool resume)
{
    (void)resume;
    return IScreen::init();
}

void GameScreen::onKeyDown(int code)
{
    (void)code;
}

void GameScreen::back(bool finished)
{
    (void)finished;
}

void GameScreen::onDie() { }

void GameScreen::onTurn() { }
