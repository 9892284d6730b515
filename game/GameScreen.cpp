// The game screen: start-up, the tick loop, keys, food and the redraw, and
// death and the game-over display.
#include "game/GameScreen.h"

#include "display/MenuScreen.h"
#include "engine/Action.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "game/GameScreenParts.h"
#include "game/Mazes.h"
#include "game/SnakeCells.h"
#include "shell/Board.h"
#include "shell/KeyCodes.h"
#include "shell/NativeUtil.h"
#include "shell/Scale.h"
#include "shell/SettingsKeys.h"
#include "shell/SoundEffects.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace gamescreen;

namespace {

constexpr double deathPause = 1.5;
constexpr double gameOverPause = 3;

// The heading a steering key asks for: 2 4 6 8 and the direction pad.
std::optional<Direction> steeringDirection(int code)
{
    switch (code) {
    case 2:
    case KeyCodes::up:
        return Direction::up;
    case 8:
    case KeyCodes::down:
        return Direction::down;
    case 4:
    case KeyCodes::left:
        return Direction::left;
    case 6:
    case KeyCodes::right:
        return Direction::right;
    default:
        return std::nullopt;
    }
}

// The corner keys turn toward their corner on the axis the snake is not on.
struct CornerKey {
    int code;
    Direction horizontal;
    Direction vertical;
};

constexpr CornerKey cornerKeys[] = {
    { 1, Direction::left, Direction::up },
    { 3, Direction::right, Direction::up },
    { 7, Direction::left, Direction::down },
    { 9, Direction::right, Direction::down },
};

} // namespace

engine::RefPtr<GameScreen> GameScreen::create(bool resume)
{
    return engine::createInitialized<GameScreen>(resume);
}

GameScreen::~GameScreen()
{
    snake = nullptr;
}

bool GameScreen::init(bool resume)
{
    if (!IScreen::init())
        return false;
    snake = nullptr;
    foodRow = foodCol = bonusRow = bonusCol = noItemYet;
    foodCount = 0;
    level = settings().getInt(SettingsKey::level, SettingsDefault::level);
    tickInterval = tickIntervalForLevel(level);
    score = 0;
    scoreText = nullptr;
    bonusBar = nullptr;
    running = !resume;
    gameOver = false;
    if (!createGridNode())
        return false;
    if (!createSnake(resume)) {
        running = true;
        nextTarget();
        doAnimation();
        LOG_INFO("game: running");
    }
    updateScore();
    updateUi();
    return true;
}

float GameScreen::tickIntervalForLevel(int level)
{
    // Each level's base time; a tick takes it divided by 1.5, and a regular
    // move six ticks. Levels outside 1 to 8 are the slowest of all.
    float base = 0.1f;
    switch (level) {
    case 1:
        base = 0.104f;
        break;
    case 2:
        base = 0.09375f;
        break;
    case 3:
        base = 0.08333f;
        break;
    case 4:
        base = 0.07291f;
        break;
    case 5:
        base = 0.0625f;
        break;
    case 6:
        base = 0.05208f;
        break;
    case 7:
        base = 0.0416f;
        break;
    case 8:
        base = 0.03125f;
        break;
    }
    return base / 1.5f;
}

bool GameScreen::createGridNode()
{
    for (int row = 0; row < rowCount; ++row) {
        for (int column = 0; column < columnCount; ++column) {
            for (auto* grid : { &bodyCells, &itemCells }) {
                engine::RefPtr<SNode> cell = SNode::create();
                if (!cell)
                    return false;
                cell->changeKind(SNode::kindNothing);
                addChild(cell);
                cell->setPosition(cellPosition(row, column));
                (*grid)[at(row)][at(column)] = std::move(cell);
            }
        }
    }
    engine::Vec2 origin = fieldOrigin();
    for (int i = 0; i < MPoint::columnCount * SNode::dotsPerSide; ++i) {
        auto dot = engine::Sprite::create("dot.png");
        if (!dot)
            return false;
        dot->setPosition(origin.x + static_cast<float>(i) * pitch(), origin.y - pitch());
        addChild(dot);
    }
    return true;
}

bool GameScreen::createSnake(bool resume)
{
    // The mill has a wall on the usual start cell (3, 4).
    bool isMill = settings().getInt(SettingsKey::gametype, SettingsDefault::gametype) == 3;
    snake = Snake::create(isMill ? 2 : 3, 4);
    snake->listener = this;
    bool resumed = false;
    if (resume) {
        engine::Result<void> loaded = loadSnake();
        resumed = loaded.ok();
        if (!resumed) {
            LOG_WARNING("%s; starting a new game instead", loaded.error().c_str());
            settings().setBool(SettingsKey::saved, false);
        }
    }
    createMap();
    return resumed;
}

void GameScreen::createMap()
{
    int gameType = settings().getInt(SettingsKey::gametype, SettingsDefault::gametype);
    if (gameType < 1)
        return;
    for (auto [row, column] : mazeWalls(gameType))
        wallPoints.push_back(MPoint::create(row, column));
    for (const engine::RefPtr<MPoint>& wall : wallPoints)
        bodyCells[at(wall->row)][at(wall->column)]->isWall = true;
    for (const engine::RefPtr<MPoint>& wall : wallPoints)
        snake->walls.push_back(wall.get());
}

void GameScreen::doAnimation()
{
    stopAllActions();
    runAction(engine::RepeatForever::create(after(tickInterval, [this] { tick(); })));
}

void GameScreen::tick()
{
    for (auto& row : bodyCells) {
        for (auto& cell : row) {
            cell->animStep = cell->animStep == SNode::animationSteps - 1 ? 0 : cell->animStep + 1;
            cell->changeUi();
        }
    }
    int clock = bodyCells[0][0]->animStep;
    snake->animStep = clock;
    if (clock == 0) {
        if (hasFood()) {
            SNode& food = *itemCells[at(foodRow)][at(foodCol)];
            food.blink = 1 - food.blink;
            food.changeUi();
        }
        if (hasBonus()) {
            for (Quarter quarter : quartersOf(bonusRow, bonusCol)) {
                SNode& cell = *itemCells[at(quarter.row)][at(quarter.column)];
                cell.blink = 1 - cell.blink;
                cell.changeUi();
            }
        }
        // A death here stops the loop, but this step still eats and redraws.
        snake->nextMove();
        eatUnderHead(true);
        updateUi();
    } else if (clock == 3 && snake->pendingTurn) {
        snake->turn(*snake->pendingTurn);
        snake->pendingTurn.reset();
    }
}

void GameScreen::onTurn()
{
    eatUnderHead(false);
    updateUi();
}

void GameScreen::eatUnderHead(bool withSound)
{
    const MPoint& head = *snake->points.front();
    if (hasFood() && head.row == foodRow && head.column == foodCol) {
        snake->eat(head.row, head.column);
        nextTarget();
        score = std::min(highestScore, score + pointsLevel(level));
        updateScore();
        if (withSound)
            playSound(SoundEffect::eatFood);
    }
    eatBonus(withSound);
}

void GameScreen::onKeyDown(int code)
{
    if (gameOver)
        return;
    if (!running) {
        if (code == KeyCodes::rightSoftKey)
            back(false);
        else
            start();
        return;
    }
    if (code == KeyCodes::rightSoftKey) {
        back(false);
        return;
    }
    Direction heading = snake->direction;
    if (std::optional<Direction> wanted = steeringDirection(code)) {
        if (*wanted != heading)
            snake->turn(*wanted);
        return;
    }
    for (const CornerKey& corner : cornerKeys)
        if (corner.code == code)
            snake->turn(isVertical(heading) ? corner.horizontal : corner.vertical);
}

void GameScreen::start()
{
    running = true;
    pausedInPlace = false;
    doAnimation();
    if (bonusBar)
        startBonusTimers();
    LOG_INFO("game: running");
}

bool GameScreen::pauseForFocusLoss()
{
    pauseInPlace();
    return pausedInPlace;
}

void GameScreen::pauseInPlace()
{
    if (!running || gameOver)
        return;
    running = false;
    pausedInPlace = true;
    stopAllActions();
    if (bonusBar)
        bonusBar->stopAllActions();
    // Where it stands, so that a window test can see it stay there.
    const auto& head = *snake->points.front();
    LOG_INFO("game: paused in place, the head at (%d, %d)", head.row, head.column);
}

void GameScreen::nextTarget()
{
    foodCount = std::min(highestFoodCount, foodCount + 1);
    // Every fifth food after the first five brings a bonus target along.
    if (foodCount > 5 && foodCount % 5 == 1)
        nextBigTarget(-1, -1, -1);
    if (hasFood())
        itemCells[at(foodRow)][at(foodCol)]->changeKind(SNode::kindNothing);
    std::vector<std::pair<int, int>> candidates;
    for (int row = 0; row < rowCount; ++row)
        for (int column = 0; column < columnCount; ++column) {
            const SNode& cell = *bodyCells[at(row)][at(column)];
            if (cell.kind == SNode::kindNothing && !cell.isWall && row != bonusRow && column != bonusCol)
                candidates.emplace_back(row, column);
        }
    if (candidates.empty()) {
        // A snake that fills what the bonus leaves free: the game goes on without food.
        LOG_INFO("game: no free cell for food");
        foodRow = foodCol = noItemYet;
        return;
    }
    auto [row, column] = candidates[static_cast<std::size_t>(lrand48()) % candidates.size()];
    foodRow = row;
    foodCol = column;
    itemCells[at(row)][at(column)]->changeKind(SNode::kindFood);
    updateUi();
}

void GameScreen::updateScore()
{
    if (!scoreText) {
        scoreText = SSentense::create();
        scoreText->setPosition(scalef(20), scalef(10));
        addChild(scoreText);
    }
    char text[16];
    std::snprintf(text, sizeof text, "%.4d", score);
    scoreText->setText(text, false);
}

void GameScreen::updateUi()
{
    for (auto* grid : { &bodyCells, &itemCells })
        for (auto& row : *grid)
            for (auto& cell : row) {
                cell->changeKind(SNode::kindNothing);
                cell->animStep = 0;
                cell->pattern = {};
                cell->frames = {};
            }
    if (hasFood())
        itemCells[at(foodRow)][at(foodCol)]->changeKind(SNode::kindFood);
    if (hasBonus()) {
        for (Quarter quarter : quartersOf(bonusRow, bonusCol)) {
            SNode& cell = *itemCells[at(quarter.row)][at(quarter.column)];
            cell.variant = quarter.variant;
            cell.changeKind(SNode::kindBonus);
        }
    }
    drawSnake(*snake, bodyCells);
}

void GameScreen::onDie()
{
    NativeUtil::submitScore(settings().getInt(SettingsKey::gametype, SettingsDefault::gametype), score);
    playSound(SoundEffect::die);
    gameOver = true;
    settings().setBool(SettingsKey::saved, false);
    running = false;
    // The head drawn over whatever the collision put into its cell.
    const MPoint& head = *snake->points.front();
    const SNode& under = *bodyCells[at(head.row)][at(head.column)];
    deadHead = SNode::create();
    assert(deadHead);
    deadHead->animStep = under.animStep;
    deadHead->facing = directionNumber(snake->direction);
    deadHead->parity = snake->stepParity;
    deadHead->changeKind(SNode::kindHead);
    deadHead->setPosition(under.position());
    addChild(deadHead);
    stopAllActions();
    runAction(after(deathPause, [this] { showGameOver(); }));
}

void GameScreen::showGameOver()
{
    stopAllActions();
    removeAllChildren();
    engine::Size size { scalef(384), scalef(268) };
    if (isIosLayout())
        addChild(engine::ColorLayer::create({ 165, 160, 40, 255 }, size.width, size.height));
    addChild(engine::ColorLayer::create({ 0, 0, 0, 20 }, size.width, size.height));
    auto title = SSentense::create();
    title->setText("Your score", true);
    title->setPosition(20 * pitch(), 40 * pitch());
    addChild(title);
    auto number = SSentense::create();
    number->setText(std::to_string(score), true);
    // Centred on dot column 48 of the 96-dot display.
    number->setPosition(static_cast<float>(48 - number->widthInDots / 2) * pitch(), 15 * pitch());
    addChild(number);
    runAction(after(gameOverPause, [this] { back(true); }));
}

void GameScreen::back(bool finished)
{
    Board* board = Board::getInstance();
    assert(board);
    if (finished)
        board->submitScore(score);
    saveSnake();
    removeAllChildren();
    board->changeScreen(MenuScreen::create());
}

