// The rules' start-up, loop, keys, food, bonus target and saved record.
#include "rules/GameRules.h"

#include "rules/BonusQuarters.h"
#include "rules/Direction.h"
#include "rules/KeyCodes.h"
#include "rules/Mazes.h"
#include "rules/SnakeLayout.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace {

// The bonus target lives for 15 regular moves of 6 ticks each, and its bar
// counts down in 46 steps over that time.
constexpr float bonusLifetimeMoves = 15;
constexpr float ticksPerMove = 6;
constexpr float bonusCountdownSteps = 46;
// A whole bar is worth this many points per level.
constexpr float bonusPointsPerLevel = 55;

// Points are counted with the level as the speed table reads it: the levels
// 1 to 8, and any other stored value as the nearest of 0 and 9 (so that a
// level of two thousand million cannot overflow the score).
int pointsLevel(int level)
{
    return std::clamp(level, 0, 9);
}

std::size_t at(int value)
{
    return static_cast<std::size_t>(value);
}

// The heading a steering key asks for: 2 4 6 8 and the direction pad.
std::optional<Direction> steeringDirection(int code)
{
    switch (code) {
    case 2:
        return Direction::up;
    case 8:
        return Direction::down;
    case 4:
        return Direction::left;
    case 6:
        return Direction::right;
    default:
        return KeyCodes::padDirection(code);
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

GameRules::GameRules(RandomSource& random)
    : random_(random)
{
}

GameRules::~GameRules()
{
    snake = nullptr;
}

float GameRules::tickIntervalForLevel(int level)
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

int GameRules::bonusPoints(int level, int remaining)
{
    if (remaining < 0)
        return 0;
    float share = static_cast<float>(remaining) / static_cast<float>(fullCountdown);
    return static_cast<int>(static_cast<float>(level) * (share * bonusPointsPerLevel));
}

bool GameRules::startGame(const GameStart& start)
{
    snake = nullptr;
    wallPoints.clear();
    foodRow = foodCol = bonusRow = bonusCol = noItemYet;
    foodCount = 0;
    level = start.level;
    tickInterval = tickIntervalForLevel(level);
    score = 0;
    hasBonusBar = false;
    bonusRemaining = fullCountdown;
    running = !start.saved;
    pausedInPlace = false;
    gameOver = false;
    animStep = 0;
    clearField();
    isWall = {};
    tickTimer_.stop();
    countdownTimer_.stop();
    lifetimeTimer_.stop();
    frame_ = 0;

    // The mill has a wall on the usual start cell (3, 4).
    snake = Snake::create(start.gameType == 3 ? 2 : 3, 4);
    snake->listener = this;
    bool resumed = false;
    if (start.saved) {
        engine::Result<void> loaded = loadSnake(*start.saved);
        resumed = loaded.ok();
        if (!resumed && listener_)
            listener_->onSavedGameRefused(loaded.error());
    }
    createMap(start.gameType);
    if (!resumed) {
        running = true;
        nextTarget();
        doAnimation();
        if (listener_)
            listener_->onRunning();
    }
    if (listener_)
        listener_->updateScore();
    updateUi();
    return resumed;
}

void GameRules::clearField()
{
    for (auto& row : bodyKinds)
        row.fill(CellKind::nothing);
}

void GameRules::createMap(int gameType)
{
    if (gameType < 1)
        return;
    for (auto [row, column] : mazeWalls(gameType))
        wallPoints.push_back(MPoint::create(row, column));
    for (const engine::RefPtr<MPoint>& wall : wallPoints)
        isWall[at(wall->row)][at(wall->column)] = true;
    for (const engine::RefPtr<MPoint>& wall : wallPoints)
        snake->walls.push_back(wall.get());
    if (listener_)
        listener_->drawWalls();
}

void GameRules::advance(double seconds)
{
    ++frame_;
    tickTimer_.step(seconds, frame_, [this] { tick(); });
    countdownTimer_.step(seconds, frame_, [this] { countDown(); });
    lifetimeTimer_.step(seconds, frame_, [this] { removeBigTarget(); });
}

bool GameRules::hasTimers() const
{
    return tickTimer_.isRunning() || countdownTimer_.isRunning() || lifetimeTimer_.isRunning();
}

void GameRules::doAnimation()
{
    tickTimer_.start(tickInterval, true, frame_);
    if (listener_)
        listener_->onTimersStarted();
}

void GameRules::start()
{
    running = true;
    pausedInPlace = false;
    doAnimation();
    if (hasBonusBar)
        startBonusTimers();
    if (listener_)
        listener_->onRunning();
}

void GameRules::pauseInPlace()
{
    if (!running || gameOver)
        return;
    running = false;
    pausedInPlace = true;
    tickTimer_.stop();
    stopBonusTimers();
}

void GameRules::stopBonusTimers()
{
    countdownTimer_.stop();
    lifetimeTimer_.stop();
}

bool GameRules::onKeyDown(int code)
{
    if (gameOver)
        return false;
    if (code == KeyCodes::rightSoftKey)
        return true;
    if (!running) {
        start();
        return false;
    }
    Direction heading = snake->direction;
    if (std::optional<Direction> wanted = steeringDirection(code)) {
        if (*wanted != heading)
            snake->turn(*wanted);
        return false;
    }
    for (const CornerKey& corner : cornerKeys)
        if (corner.code == code)
            snake->turn(isVertical(heading) ? corner.horizontal : corner.vertical);
    return false;
}

void GameRules::tick()
{
    animStep = animStep == animationSteps - 1 ? 0 : animStep + 1;
    if (listener_)
        listener_->drawTick();
    snake->animStep = animStep;
    if (animStep == 0) {
        if (listener_)
            listener_->drawBlink();
        // A death here stops the loop, but this step still eats and redraws.
        snake->nextMove();
        eatUnderHead(true);
        updateUi();
    } else if (animStep == 3 && snake->pendingTurn) {
        snake->turn(*snake->pendingTurn);
        snake->pendingTurn.reset();
    }
}

void GameRules::onTurn()
{
    eatUnderHead(false);
    updateUi();
}

void GameRules::onDie()
{
    gameOver = true;
    running = false;
    tickTimer_.stop();
    if (listener_)
        listener_->onDie();
}

void GameRules::eatUnderHead(bool withSound)
{
    const MPoint& head = *snake->points.front();
    if (hasFood() && head.row == foodRow && head.column == foodCol) {
        snake->eat(head.row, head.column);
        nextTarget();
        score = std::min(highestScore, score + pointsLevel(level));
        if (listener_) {
            listener_->updateScore();
            if (withSound)
                listener_->playGameSound(GameSound::foodEaten);
        }
    }
    eatBonus(withSound);
}

void GameRules::eatBonus(bool withSound)
{
    if (!hasBonus())
        return;
    const MPoint& head = *snake->points.front();
    bool inRows = head.row == bonusRow || head.row == bonusRow + 1;
    bool inColumns = head.column == bonusCol || head.column == bonusCol + 1;
    if (!inRows || !inColumns)
        return;
    // The snake grows from the lower-left cell, whichever quarter it entered.
    snake->eat(bonusRow, bonusCol);
    int points = bonusPoints(pointsLevel(level), bonusRemaining);
    removeBigTarget();
    score = std::min(highestScore, score + points);
    if (listener_) {
        listener_->updateScore();
        if (withSound)
            listener_->playGameSound(GameSound::bonusEaten);
    }
}

void GameRules::nextTarget()
{
    foodCount = std::min(highestFoodCount, foodCount + 1);
    // Every fifth food after the first five brings a bonus target along.
    if (foodCount > 5 && foodCount % 5 == 1)
        nextBigTarget(-1, -1, -1);
    if (hasFood() && listener_)
        listener_->drawItem(foodRow, foodCol, CellKind::nothing, 0);
    // The cells as the last redraw left them; the whole row and column of
    // the bonus target's origin are kept clear.
    int candidates = 0;
    for (int row = 0; row < rowCount; ++row)
        for (int column = 0; column < columnCount; ++column)
            if (bodyKinds[at(row)][at(column)] == CellKind::nothing && !isWall[at(row)][at(column)] && row != bonusRow
                && column != bonusCol)
                ++candidates;
    if (candidates == 0) {
        // A snake that fills what the bonus leaves free: the game goes on without food.
        if (listener_)
            listener_->onNoRoom(false);
        foodRow = foodCol = noItemYet;
        return;
    }
    int chosen = static_cast<int>(static_cast<std::size_t>(random_.next()) % static_cast<std::size_t>(candidates));
    for (int row = 0; row < rowCount; ++row)
        for (int column = 0; column < columnCount; ++column)
            if (bodyKinds[at(row)][at(column)] == CellKind::nothing && !isWall[at(row)][at(column)] && row != bonusRow
                && column != bonusCol && chosen-- == 0) {
                foodRow = row;
                foodCol = column;
            }
    if (listener_)
        listener_->drawItem(foodRow, foodCol, CellKind::food, 0);
    updateUi();
}

void GameRules::updateUi()
{
    animStep = 0;
    clearField();
    forEachSnakeCell(*snake, [this](const SnakeCell& cell) {
        if (cell.kind != CellKind::nothing)
            bodyKinds[at(cell.row)][at(cell.column)] = cell.kind;
    });
    if (listener_)
        listener_->drawField();
}

void GameRules::nextBigTarget(int row, int column, int remaining)
{
    hasBonusBar = true;
    bonusRemaining = fullCountdown;
    if (listener_)
        listener_->showBonusBar();
    stopBonusTimers();
    if (running)
        startBonusTimers();
    if (hasBonus() && listener_)
        for (BonusQuarter quarter : quartersOf(bonusRow, bonusCol))
            listener_->drawItem(quarter.row, quarter.column, CellKind::nothing, 0);
    if (row < 0) {
        auto isFree
            = [this](int r, int c) { return bodyKinds[at(r)][at(c)] == CellKind::nothing && !isWall[at(r)][at(c)]; };
        std::vector<std::pair<int, int>> candidates;
        for (int a = 0; a < rowCount - 1; ++a)
            for (int b = 0; b < columnCount - 1; ++b)
                if (isFree(a, b) && isFree(a, b + 1) && isFree(a + 1, b) && isFree(a + 1, b + 1))
                    candidates.emplace_back(a, b);
        if (candidates.empty()) {
            // No 2 x 2 room left: this bonus does not come, and the game goes on.
            stopBonusTimers();
            if (listener_) {
                listener_->onNoRoom(true);
                listener_->hideBonusBar();
            }
            if (hasBonus())
                bonusRow = bonusCol = bonusRemoved;
            return;
        }
        std::tie(row, column) = candidates[static_cast<std::size_t>(random_.next()) % candidates.size()];
    } else {
        bonusRemaining = std::clamp(remaining, 0, fullCountdown);
        if (listener_)
            listener_->drawBonusCountdown();
    }
    if (listener_) {
        // Announced only when it does appear: with no room left, nothing sounds.
        listener_->playGameSound(GameSound::bonusAppears);
        listener_->drawItem(row, column, CellKind::bonus, quartersOf(row, column)[0].variant);
    }
    bonusRow = row;
    bonusCol = column;
    updateUi();
}

void GameRules::startBonusTimers()
{
    // Computed in single precision, in this order, as the countdown's pace.
    float lifetime = tickInterval * bonusLifetimeMoves * ticksPerMove;
    float step = lifetime / bonusCountdownSteps;
    countdownTimer_.start(step, true, frame_);
    lifetimeTimer_.start(lifetime, false, frame_);
    if (listener_)
        listener_->onTimersStarted();
}

void GameRules::countDown()
{
    --bonusRemaining;
    if (listener_)
        listener_->drawBonusCountdown();
}

void GameRules::removeBigTarget()
{
    if (hasBonus() && listener_) {
        for (BonusQuarter quarter : quartersOf(bonusRow, bonusCol))
            listener_->drawItem(quarter.row, quarter.column, CellKind::nothing, 0);
        // The target may have covered the food.
        if (hasFood())
            listener_->drawItem(foodRow, foodCol, CellKind::food, 0);
    }
    if (listener_)
        listener_->hideBonusBar();
    bonusRow = bonusCol = bonusRemoved;
}

engine::Result<void> GameRules::loadSnake(const SavedRecord::Texts& record)
{
    if (!record.snake.empty()) {
        engine::Result<SavedRecord::SnakeRecord> parsed = SavedRecord::parseSnake(record.snake);
        if (!parsed)
            return engine::makeError(parsed.error());
        snake->setListPoint(parsed->points);
        snake->stepParity = parsed->stepParity;
        snake->direction = parsed->direction;
    }
    if (!record.target.empty()) {
        int row = SavedRecord::numberAt(record.target, 0, 2);
        int column = SavedRecord::numberAt(record.target, 2, 2);
        if (row >= 0 && row < rowCount && column >= 0 && column < columnCount) {
            foodRow = row;
            foodCol = column;
        } else if (listener_) {
            listener_->onSavedGamePartLeftOut("saved game: food at (" + std::to_string(row) + ", "
                + std::to_string(column) + ") is off the field; the game goes on without it");
        }
    }
    if (!record.btarget.empty()) {
        int row = SavedRecord::numberAt(record.btarget, 0, 2);
        int column = SavedRecord::numberAt(record.btarget, 2, 2);
        // The target covers the cells above and to the right of its origin.
        if (row >= 0 && row < rowCount - 1 && column >= 0 && column < columnCount - 1)
            nextBigTarget(row, column, SavedRecord::numberAt(record.btarget, 4, 2));
        else if (listener_)
            listener_->onSavedGamePartLeftOut("saved game: a bonus target at (" + std::to_string(row) + ", "
                + std::to_string(column) + ") does not fit on the field; it is left out");
    }
    score = std::clamp(SavedRecord::numberIn(record.score), 0, highestScore);
    foodCount = std::clamp(SavedRecord::numberIn(record.countTarget), 0, highestFoodCount);
    if (listener_)
        listener_->updateScore();
    return {};
}

SavedRecord::Texts GameRules::savedRecord() const
{
    // Without food (none was left room for) the record says so, rather than
    // "-01-01", which would read back as food at (0, 1).
    return {
        SavedRecord::formatSnake(*snake),
        hasFood() ? SavedRecord::formatNumbers({ foodRow, foodCol }) : std::string(),
        hasBonus() ? SavedRecord::formatNumbers({ bonusRow, bonusCol, bonusRemaining }) : std::string(),
        std::to_string(score),
        std::to_string(foodCount),
    };
}
