// The saved game: writing the record when a running game is left, and
// reading it into a freshly built screen.
#include "engine/Log.h"
#include "game/GameScreen.h"
#include "game/GameScreenParts.h"
#include "game/SavedRecord.h"
#include "shell/SettingsKeys.h"

#include <algorithm>
#include <string>

using namespace gamescreen;

void GameScreen::saveSnake()
{
    if (!running && !pausedInPlace)
        return;
    // The whole record and "saved" go to disk in one write, so a game
    // killed at any moment leaves the old record or the new one, never half
    // of each. Without food (none was left room for) the record says so,
    // rather than "-01-01", which would read back as food at (0, 1).
    settings().setMany({
        { SettingsKey::snake, SavedRecord::formatSnake(*snake) },
        { SettingsKey::target, hasFood() ? SavedRecord::formatNumbers({ foodRow, foodCol }) : std::string() },
        { SettingsKey::btarget,
            hasBonus() ? SavedRecord::formatNumbers({ bonusRow, bonusCol, bonusBar->remaining }) : std::string() },
        { SettingsKey::score, std::to_string(score) },
        { SettingsKey::countTarget, std::to_string(foodCount) },
        { SettingsKey::saved, true },
    });
}

engine::Result<void> GameScreen::loadSnake()
{
    auto& store = settings();
    std::string snakeText = store.getString(SettingsKey::snake, SettingsDefault::snake);
    if (!snakeText.empty()) {
        engine::Result<SavedRecord::SnakeRecord> record = SavedRecord::parseSnake(snakeText);
        if (!record)
            return engine::makeError(record.error());
        snake->setListPoint(record->points);
        snake->stepParity = record->stepParity;
        snake->direction = record->direction;
    }
    std::string target = store.getString(SettingsKey::target, SettingsDefault::target);
    if (!target.empty()) {
        int row = SavedRecord::numberAt(target, 0, 2);
        int column = SavedRecord::numberAt(target, 2, 2);
        if (row >= 0 && row < rowCount && column >= 0 && column < columnCount) {
            foodRow = row;
            foodCol = column;
        } else {
            LOG_WARNING("saved game: food at (%d, %d) is off the field; the game goes on without it", row, column);
        }
    }
    std::string bonus = store.getString(SettingsKey::btarget, SettingsDefault::btarget);
    if (!bonus.empty()) {
        int row = SavedRecord::numberAt(bonus, 0, 2);
        int column = SavedRecord::numberAt(bonus, 2, 2);
        // The target covers the cells above and to the right of its origin.
        if (row >= 0 && row < rowCount - 1 && column >= 0 && column < columnCount - 1)
            nextBigTarget(row, column, SavedRecord::numberAt(bonus, 4, 2));
        else
            LOG_WARNING(
                "saved game: a bonus target at (%d, %d) does not fit on the field; it is left out", row, column);
    }
    score = std::clamp(
        SavedRecord::numberIn(store.getString(SettingsKey::score, SettingsDefault::score)), 0, highestScore);
    foodCount
        = std::clamp(SavedRecord::numberIn(store.getString(SettingsKey::countTarget, SettingsDefault::countTarget)), 0,
            highestFoodCount);
    updateScore();
    return {};
}
