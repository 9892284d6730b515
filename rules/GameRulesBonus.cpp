// The bonus target: its placing, its countdown and lifetime, its removal
// and what eating it is worth.
#include "rules/BonusQuarters.h"
#include "rules/GameRules.h"

#include <algorithm>
#include <cstddef>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// The bonus target lives for 15 regular moves of 6 ticks each, and its bar
// counts down in 46 steps over that time.
constexpr float bonusLifetimeMoves = 15;
constexpr float ticksPerMove = 6;
constexpr float bonusCountdownSteps = 46;
// A whole bar is worth this many points per level.
constexpr float bonusPointsPerLevel = 55;

} // namespace

int GameRules::bonusPoints(int level, int remaining)
{
    if (remaining < 0)
        return 0;
    float share = static_cast<float>(remaining) / static_cast<float>(fullCountdown);
    return static_cast<int>(static_cast<float>(level) * (share * bonusPointsPerLevel));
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
    int points = bonusPoints(pointsLevel(), bonusRemaining);
    removeBigTarget();
    score = std::min(highestScore, score + points);
    if (listener_) {
        listener_->updateScore();
        if (withSound)
            listener_->playGameSound(GameSound::bonusEaten);
    }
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

void GameRules::stopBonusTimers()
{
    countdownTimer_.stop();
    lifetimeTimer_.stop();
}
