// A finished game's replay as the online tests hand it over, and the link it
// is sent to.
#pragma once

#include "replay/Replay.h"

#include <cstdint>
#include <string>

inline std::string replayLink(const std::string& id)
{
    return "http://127.0.0.1:7777/replay?_id=" + id;
}

inline replay::Replay gameOf(int score, replay::Ending ending = replay::Ending::Died)
{
    replay::Replay game;
    game.gameVersion = SNAKE_VERSION;
    game.generatorState = 0x1234'5678'9ABC;
    game.level = 8;
    game.gameType = 1;
    game.inputs = { { 7, replay::InputKind::Key, 4 }, { 30, replay::InputKind::Key, 2 } };
    game.finalStep = 100 + static_cast<std::uint32_t>(score);
    game.finalScore = score;
    game.ending = ending;
    return game;
}
