#include "shell/Board.h"

#include "shell/Scale.h"

namespace {
Board* instance = nullptr;
}

Board* Board::getInstance()
{
    return instance;
}

Board::~Board()
{
    if (instance == this)
        instance = nullptr;
}

engine::RefPtr<Board> Board::create(float width, float height)
{
    auto board = engine::createInitialized<Board>(width, height);
    instance = board.get();
    return board;
}

bool Board::init(float width, float height)
{
    if (!Layer::init())
        return false;
    boardWidth = width;
    boardHeight = height;
    currentScreen = nullptr;
    return true;
}

void Board::changeScreen(const engine::RefPtr<IScreen>& screen)
{
    if (currentScreen)
        currentScreen->startRemove();
    currentScreen = screen;
    screen->setScale(isIosLayout() ? 1.4f : 1.15f);
    screen->setAnchorPoint({ 0.5f, 0.5f });
    screen->setAnchorAffectsPosition(true);
    screen->setPosition(boardWidth / 2 - scalef(3), scalef(910));
    addChild(screen, 0);
}

void Board::submitScore(int score)
{
    pendingScore = score;
}
