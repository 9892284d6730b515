// The game screen: start-up, the keys, the field's drawing as the rules
// report it, and death and the game-over display.
#include "game/GameScreen.h"

#include "display/MenuScreen.h"
#include "engine/Action.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "game/GameScreenParts.h"
#include "game/RulesStep.h"
#include "game/SnakeCells.h"
#include "shell/Board.h"
#include "shell/BoardParts.h"
#include "shell/NativeUtil.h"
#include "shell/Scale.h"
#include "shell/SettingsKeys.h"
#include "shell/SoundEffects.h"

#include <cassert>
#include <cstdio>
#include <string>
#include <utility>

using namespace gamescreen;

namespace {

// Seconds the dead snake stays in view before the score replaces it. With the pause below, the
// menu comes back 1.5 + 3 = 4.5 seconds after death.
constexpr double deathPause = 1.5;
constexpr double gameOverPause = 3;

} // namespace

engine::RefPtr<GameScreen> GameScreen::create(bool resume)
{
    return engine::createInitialized<GameScreen>(resume);
}

// The order matters: the recorder has to note the starting state before the rules use it, and the
// rules need their listener and a complete grid before startGame, since the drawing callbacks
// dereference cells without a null check. A missing cell or dot makes the whole screen fail.
bool GameScreen::init(bool resume)
{
    if (!IScreen::init())
        return false;
    recorder_.begin(resume);
    scoreText = nullptr;
    bonusBar = nullptr;
    rules_.setListener(this);
    if (!createGridNode())
        return false;
    GameStart start;
    start.level = settings().get(SettingsKey::level);
    start.gameType = settings().get(SettingsKey::gametype);
    // Only a continued game reads the store; a new one leaves the saved record at its default.
    if (resume)
        start.saved = loadSnake();
    rules_.startGame(start);
    return true;
}

bool GameScreen::createGridNode()
{
    for (int row = 0; row < rowCount; ++row) {
        for (int column = 0; column < columnCount; ++column) {
            // The body cell is added before the item cell at the same place, so food and bonus are
            // drawn above the snake.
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
    // A line of single dots one pitch below the field's lowest row: 16 columns of 6 dots make 96,
    // as wide as the field itself.
    engine::Vec2 origin = fieldOrigin();
    for (int i = 0; i < MPoint::columnCount * SNode::dotsPerSide; ++i) {
        auto dot = engine::Sprite::create("dot.png");
        if (!dot)
            return false;
        dot->setPosition(origin.x + static_cast<float>(i) * pitch(), origin.y - pitch());
        addChild(dot);
    }
    rulesClock = engine::Node::create();
    addChild(rulesClock);
    return true;
}

void GameScreen::onRunning()
{
    LOG_INFO("game: running");
}

void GameScreen::onTimersStarted()
{
    // A second action would advance the rules twice in each frame, so a new one starts only when
    // none is running on the node.
    if (rulesClock->runningActionCount() == 0)
        rulesClock->runAction(RulesStep::create(rules_));
}

void GameScreen::drawWalls()
{
    // This only sets the flag; the wall lights up at the cell's next changeUi. drawField doesn't
    // clear the flag, so walls outlast a redraw.
    for (const engine::RefPtr<MPoint>& wall : rules_.wallPoints)
        bodyCells[at(wall->row)][at(wall->column)]->isWall = true;
}

void GameScreen::onSavedGameRefused(const std::string& reason)
{
    LOG_WARNING("%s; starting a new game instead", reason.c_str());
    // Only the mark is cleared; the refused record's texts stay in the store until the next save
    // overwrites them.
    settings().setBool(SettingsKey::saved, false);
}

void GameScreen::onSavedGamePartLeftOut(const std::string& reason)
{
    LOG_WARNING("%s", reason.c_str());
}

void GameScreen::onNoRoom(bool forBonus)
{
    if (forBonus)
        LOG_INFO("game: no free room for the bonus target");
    else
        LOG_INFO("game: no free cell for food");
}

void GameScreen::drawTick()
{
    for (auto& row : bodyCells) {
        for (auto& cell : row) {
            cell->animStep = rules_.animStep;
            cell->changeUi();
        }
    }
}

void GameScreen::drawBlink()
{
    if (rules_.hasFood()) {
        SNode& food = *itemCells[at(rules_.foodRow)][at(rules_.foodCol)];
        // Flips between 0 and 1, so two calls bring back the same picture.
        food.blink = 1 - food.blink;
        food.changeUi();
    }
    if (rules_.hasBonus()) {
        for (BonusQuarter quarter : quartersOf(rules_.bonusRow, rules_.bonusCol)) {
            SNode& cell = *itemCells[at(quarter.row)][at(quarter.column)];
            cell.blink = 1 - cell.blink;
            cell.changeUi();
        }
    }
}

void GameScreen::drawItem(int row, int column, int kind, int variant)
{
    SNode& cell = *itemCells[at(row)][at(column)];
    // The variant must be in place before changeKind, which computes the shape from it. Other
    // kinds leave the old variant alone.
    if (kind == SNode::kindBonus)
        cell.variant = variant;
    cell.changeKind(kind);
}

void GameScreen::playGameSound(GameSound sound)
{
    switch (sound) {
    case GameSound::foodEaten:
        playSound(SoundEffect::eatFood);
        break;
    case GameSound::bonusEaten:
        playSound(SoundEffect::eatBonus);
        break;
    case GameSound::bonusAppears:
        playSound(SoundEffect::bonusAppears);
        break;
    }
}

void GameScreen::onKeyDown(int code)
{
    // Recorded before the rules act, because the key may leave the game, and back then takes the
    // finished replay, which must include this key.
    recorder_.record(replay::InputKind::Key, code);
    if (rules_.onKeyDown(code))
        back(false);
}

bool GameScreen::pauseForFocusLoss()
{
    recorder_.record(replay::InputKind::FocusLost);
    pauseInPlace();
    // Tells whether the game now stands paused in place, which is also true if an earlier call
    // paused it.
    return rules_.pausedInPlace;
}

void GameScreen::pauseInPlace()
{
    if (!rules_.running || rules_.gameOver)
        return;
    rules_.pauseInPlace();
    stopAllActions();
    // Emptying the clock node also lets onTimersStarted see a count of zero and attach a fresh
    // action when play goes on.
    rulesClock->stopAllActions();
    if (bonusBar)
        bonusBar->stopAllActions();
    // Where it stands, so that a window test can see it stay there.
    const MPoint& head = *rules_.snake->points.front();
    LOG_INFO("game: paused in place, the head at (%d, %d)", head.row, head.column);
}

void GameScreen::updateScore()
{
    if (!scoreText) {
        scoreText = SSentense::create();
        scoreText->setPosition(scalef(20), scalef(10));
        addChild(scoreText);
    }
    char text[16];
    // The precision pads with zeros to four digits, so 7 becomes "0007"; a longer score is shown
    // in full and still fits the buffer.
    std::snprintf(text, sizeof text, "%.4d", rules_.score);
    scoreText->setText(text, false);
}

void GameScreen::drawField()
{
    // Both grids are emptied first, because drawSnake expects cleared cells and sets only those
    // under the snake. The shape data is reset by hand, as changeKind to nothing doesn't recompute
    // it.
    for (auto* grid : { &bodyCells, &itemCells })
        for (auto& row : *grid)
            for (auto& cell : row) {
                cell->changeKind(SNode::kindNothing);
                cell->animStep = 0;
                cell->pattern = {};
                cell->frames = {};
            }
    if (rules_.hasFood())
        itemCells[at(rules_.foodRow)][at(rules_.foodCol)]->changeKind(SNode::kindFood);
    if (rules_.hasBonus()) {
        for (BonusQuarter quarter : quartersOf(rules_.bonusRow, rules_.bonusCol)) {
            SNode& cell = *itemCells[at(quarter.row)][at(quarter.column)];
            cell.variant = quarter.variant;
            cell.changeKind(SNode::kindBonus);
        }
    }
    drawSnake(*rules_.snake, bodyCells);
}

void GameScreen::onDie()
{
    recorder_.died();
    NativeUtil::submitScore(settings().get(SettingsKey::gametype), rules_.score);
    playSound(SoundEffect::die);
    settings().setBool(SettingsKey::saved, false);
    // The head drawn over whatever the collision put into its cell.
    const MPoint& head = *rules_.snake->points.front();
    const SNode& under = *bodyCells[at(head.row)][at(head.column)];
    deadHead = SNode::create();
    assert(deadHead);
    // The step, facing and parity are set before changeKind, which draws the head from them.
    deadHead->animStep = under.animStep;
    deadHead->facing = directionNumber(rules_.snake->direction);
    deadHead->parity = rules_.snake->stepParity;
    deadHead->changeKind(SNode::kindHead);
    deadHead->setPosition(under.position());
    addChild(deadHead);
    // Must come before runAction, or it would cancel the pause that leads to the game-over
    // display. The rules' clock sits on its own node and isn't stopped here.
    stopAllActions();
    runAction(after(deathPause, [this] { showGameOver(); }));
}

void GameScreen::showGameOver()
{
    stopAllActions();
    // This also takes the rules' clock and the bonus bar off the screen, which ends any timers
    // left going since death.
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
    number->setText(std::to_string(rules_.score), true);
    // Centred on dot column 48 of the 96-dot display.
    number->setPosition(static_cast<float>(48 - number->widthInDots / 2) * pitch(), 15 * pitch());
    addChild(number);
    runAction(after(gameOverPause, [this] { back(true); }));
}

// The result goes out before the screen is torn down, and finish yields the replay only once.
// saveSnake decides for itself whether there is a game to keep. Changing the screen comes last, so
// nothing here runs after the menu has taken over.
void GameScreen::back(bool finished)
{
    Board* board = Board::getInstance();
    assert(board);
    BoardParts::instance().reportGame({ settings().get(SettingsKey::gametype), rules_.level, rules_.score, finished,
        recorder_.finish(rules_.score) });
    saveSnake();
    removeAllChildren();
    board->changeScreen(MenuScreen::create());
}
