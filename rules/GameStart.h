// What a game starts from: the stored level and game type, and for a
// continued game the saved record it continues.
#pragma once

#include "rules/SavedRecord.h"

#include <optional>

struct GameStart {
    // The defaults of the stored settings.
    int level = 4;
    int gameType = 0;
    // None for a new game.
    std::optional<SavedRecord::Texts> saved;
};
