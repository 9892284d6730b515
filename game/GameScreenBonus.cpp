// The bonus target: its placing, its two timers on the bar, its removal
// and what eating it is worth.
#include "engine/Log.h"
#include "game/GameScreen.h"
#include "game/GameScreenParts.h"
#include "shell/Scale.h"
#include "shell/SoundEffects.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

using namespace gamescreen;

namespace {

// The bonus target lives for 15 regular moves of 6 ticks each, and its bar
// counts down in 46 steps over that time.
constexpr float bonusLifetimeMoves = 15;
constexpr float ticksPerMove = 6;
constexpr float bonusCountdownSteps = 46;
// A whole bar is worth this many points per level.
constexpr float bonusPointsPerLevel = 55;

} // namespace

int GameScreen::bonusPoints(int level, int remaining)
{
    if (remaining < 0)
        return 0;
    float share = static_cast<float>(remaining) / static_cast<float>(ProgressBar::fullCountdown);
    return static_cast<int>(static_cast<float>(level) * (share * bonusPointsPerLevel));
}

void GameScreen::eatBonus(bool withSound)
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
    int points = bonusPoints(pointsLevel(level), bonusBar->remaining);
    removeBigTarget();
    score = std::min(highestScore, score + points);
    updateScore();
    if (withSound)
        playSound(SoundEffect::eatBonus);
}

void GameScreen::nextBigTarget(int row, int column, int remaining)
{
    if (!bonusBar) {
        bonusBar = ProgressBar::create();
        assert(bonusBar);
        bonusBar->setPosition(scalef(184), scalef(28));
        addChild(bonusBar);
    }
    bonusBar->remaining = ProgressBar::fullCountdown;
    bonusBar->drawBar();
    bonusBar->setVisible(true);
    bonusBar->stopAllActions();
    if (running)
        startBonusTimers();
    if (hasBonus())
        for (Quarter quarter : quartersOf(bonusRow, bonusCol))
            itemCells[at(quarter.row)][at(quarter.column)]->changeKind(SNode::kindNothing);
    if (row < 0) {
        std::vector<std::pair<int, int>> candidates;
        auto isFree = [this](int r, int c) {
            const SNode& cell = *bodyCells[at(r)][at(c)];
            return cell.kind == SNode::kindNothing && !cell.isWall;
        };
        for (int a = 0; a < rowCount - 1; ++a)
            for (int b = 0; b < columnCount - 1; ++b)
                if (isFree(a, b) && isFree(a, b + 1) && isFree(a + 1, b) && isFree(a + 1, b + 1))
                    candidates.emplace_back(a, b);
        if (candidates.empty()) {
            // No 2 x 2 room left: this bonus does not come, and the game goes on.
            LOG_INFO("game: no free room for the bonus target");
            bonusBar->stopAllActions();
            bonusBar->setVisible(false);
            if (hasBonus())
                bonusRow = bonusCol = bonusRemoved;
            return;
        }
        std::tie(row, column) = candidates[static_cast<std::size_t>(lrand48()) % candidates.size()];
    } else {
        bonusBar->remaining = std::clamp(remaining, 0, static_cast<int>(ProgressBar::fullCountdown));
        bonusBar->drawBar();
    }
    // Announced only when it does appear: with no room left, nothing sounds.
    playSound(SoundEffect::bonusAppears);
    SNode& origin = *itemCells[at(row)][at(column)];
    origin.variant = quartersOf(row, column)[0].variant;
    origin.changeKind(SNode::kindBonus);
    bonusRow = row;
    bonusCol = column;
    updateUi();
}

void GameScreen::startBonusTimers()
{
    // Computed in single precision, in this order, as the countdown's pace.
    float lifetime = tickInterval * bonusLifetimeMoves * ticksPerMove;
    float step = lifetime / bonusCountdownSteps;
    ProgressBar* bar = bonusBar.get();
    bar->runAction(engine::RepeatForever::create(after(step, [bar] { bar->countDown(); })));
    bar->runAction(after(lifetime, [this] { removeBigTarget(); }));
}

void GameScreen::removeBigTarget()
{
    if (hasBonus()) {
        for (Quarter quarter : quartersOf(bonusRow, bonusCol))
            itemCells[at(quarter.row)][at(quarter.column)]->changeKind(SNode::kindNothing);
        // The target may have covered the food.
        if (hasFood())
            itemCells[at(foodRow)][at(foodCol)]->changeKind(SNode::kindFood);
    }
    bonusBar->setVisible(false);
    bonusRow = bonusCol = bonusRemoved;
}
