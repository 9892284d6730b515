// The rules' start-up, loop, keys, food and redraw.
#include "rules/GameRules.h"

#include "rules/Direction.h"
#include "rules/KeyCodes.h"
#include "rules/Mazes.h"
#include "rules/SnakeLayout.h"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace {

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
        // The corner keys 1, 3, 7 and 9 also end here and get no heading, which sends onKeyDown()
        // on to its corner table.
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
    // Members go in reverse order of declaration, so without this line wallPoints would be
    // destroyed while the snake still held plain pointers into it.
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
    // At level 5 a tick takes 0.0625 / 1.5, about 0.0417 seconds, and six of them make a regular
    // move of 0.25 seconds.
    return base / 1.5f;
}

bool GameRules::startGame(const GameStart& start)
{
    // The old snake must be released before its walls are cleared, as it borrows them.
    snake = nullptr;
    wallPoints.clear();
    foodRow = foodCol = bonusRow = bonusCol = noItemYet;
    foodCount = 0;
    level = start.level;
    tickInterval = tickIntervalForLevel(level);
    score = 0;
    hasBonusBar = false;
    bonusRemaining = fullCountdown;
    // Set before loadSnake(), because nextBigTarget() starts the bonus timers only while running
    // is true. A restored bonus therefore stands still until start().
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
    // The walls go into the snake that is now in place, and they must be marked in isWall before
    // nextTarget() looks for free cells.
    createMap(start.gameType);
    if (!resumed) {
        // Needed for a refused record, where running was set to false above.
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
    // The snake gets plain pointers, so wallPoints has to keep these points for as long as the
    // snake lives.
    for (const engine::RefPtr<MPoint>& wall : wallPoints)
        snake->walls.push_back(wall.get());
    if (listener_)
        listener_->drawWalls();
}

void GameRules::advance(double seconds)
{
    ++frame_;
    // The tick goes first, so a bonus reached in this frame is counted with the bar as it stood
    // before this frame's countdown, and before its lifetime can end.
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
    // A game already waiting, or over, is not marked as paused.
    if (!running || gameOver)
        return;
    running = false;
    pausedInPlace = true;
    tickTimer_.stop();
    stopBonusTimers();
}

bool GameRules::onKeyDown(int code)
{
    // This test comes before the one for running, which is false after death too; otherwise a key
    // would start the loop of a finished game.
    if (gameOver)
        return false;
    if (code == KeyCodes::rightSoftKey)
        return true;
    // The key that starts the game is used up by that and does not steer.
    if (!running) {
        start();
        return false;
    }
    Direction heading = snake->direction;
    if (std::optional<Direction> wanted = steeringDirection(code)) {
        // Only the present heading is filtered out here; a reversal is still handed to turn().
        if (*wanted != heading)
            snake->turn(*wanted);
        return false;
    }
    // Key 1 turns a snake heading up or down to the left, and one heading left or right upward.
    for (const CornerKey& corner : cornerKeys)
        if (corner.code == code)
            snake->turn(isVertical(heading) ? corner.horizontal : corner.vertical);
    return false;
}

void GameRules::tick()
{
    // After a redraw has set the clock to 0, the ticks count 1, 2, 3, 4, 5, 0, so the regular move
    // falls on the sixth.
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
        // Redraws after eating, so that the field shows the snake as the meal left it.
        updateUi();
    } else if (animStep == 3 && snake->pendingTurn) {
        snake->turn(*snake->pendingTurn);
        // Cleared only after the call, so the same turn is not made again a round later.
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
    // The state is final before the listener hears of it. Only the tick timer is stopped here, not
    // those of the bonus.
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
        // At level 4 a score of 120 becomes 124, and the cap keeps the sum from overflowing.
        score = std::min(highestScore, score + pointsLevel());
        if (listener_) {
            listener_->updateScore();
            if (withSound)
                listener_->playGameSound(GameSound::foodEaten);
        }
    }
    // Checked after the food, so a target that nextTarget() has just placed counts too.
    eatBonus(withSound);
}

void GameRules::nextTarget()
{
    // Counts foods placed, not eaten: the first is placed at the start of the game, so the sixth
    // comes after five meals. At the cap the remainder by 5 is 4, and no further bonus comes.
    foodCount = std::min(highestFoodCount, foodCount + 1);
    // Every fifth food after the first five brings a bonus target along.
    if (foodCount > 5 && foodCount % 5 == 1)
        nextBigTarget(-1, -1, -1);
    if (hasFood() && listener_)
        listener_->drawItem(foodRow, foodCol, CellKind::nothing, 0);
    // The cells as the last redraw left them; the whole row and column of
    // the bonus target's origin are kept clear.
    int candidates = 0;
    // With no bonus on the field its row and column are negative and exclude nothing.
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
    // One random number is drawn per food, and none when no cell is free, so the same numbers lead
    // to the same cells.
    int chosen = static_cast<int>(static_cast<std::size_t>(random_.next()) % static_cast<std::size_t>(candidates));
    // This pass must test the same conditions as the count above. chosen drops only on free cells:
    // from 2 it reads 2, 1, 0 and takes the third, then stays negative and matches no more.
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
    // Every redraw restarts the clock, so after a turn the next regular move is again six ticks
    // away.
    animStep = 0;
    clearField();
    // Where two snake cells share a place the later one wins, but a cell showing nothing never
    // wipes out an earlier one.
    forEachSnakeCell(*snake, [this](const SnakeCell& cell) {
        if (cell.kind != CellKind::nothing)
            bodyKinds[at(cell.row)][at(cell.column)] = cell.kind;
    });
    if (listener_)
        listener_->drawField();
}
