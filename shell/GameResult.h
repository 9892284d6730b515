// What a game hands on when it leaves the screen, once and whole: the game
// type and level it was played at, its score, whether it finished (the snake
// died and the game-over display ran its course), and its replay. The score
// and the replay travel together, so nothing downstream pairs them by the
// order of calls.
#pragma once

#include "replay/Replay.h"

#include <optional>

struct GameResult {
    int gameType = 0;
    int level = 0;
    int score = 0;
    // Only a finished game's score goes to the game server.
    bool finished = false;
    // Empty when the game went unrecorded (it outgrew what a replay holds).
    std::optional<replay::Replay> replay;
};
