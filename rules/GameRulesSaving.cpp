// The saved record of a game: reading it into a new game's state, and
// writing the state as the record.
#include "rules/GameRules.h"

#include <algorithm>
#include <string>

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
