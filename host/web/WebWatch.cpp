// Watching a verified game in the page: the replay the page fetched from the
// game server played on the board, as `snake-tavrin --replay` plays it in
// the window. The page holds it, steps it a frame at a time and sets its
// pace (host/web/snake-web.js); only the replay plays the game, since the
// page hands the watched game no touches, keys or focus, and at its end it
// holds, with a line in the log that says where the game stands.
#include "app/ReplayPlayer.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "game/GameScreen.h"
#include "replay/Replay.h"
#include "shell/Board.h"

#include <cstdint>
#include <emscripten.h>
#include <memory>
#include <string>
#include <string_view>

namespace {

std::unique_ptr<ReplayPlayer> watched;
std::string watchError;
std::string watchTitle;
bool reachedTheEnd = false;

// The watched game's score, or -1 once the game has left the display.
int32_t scoreOnDisplay()
{
    Board* board = Board::getInstance();
    if (!board || !board->currentScreen() || !board->currentScreen()->isGameScreen())
        return -1;
    return static_cast<const GameScreen&>(*board->currentScreen()).rules().score;
}

void noteTheEnd()
{
    if (reachedTheEnd || !watched->finished())
        return;
    reachedTheEnd = true;
    int32_t score = scoreOnDisplay();
    if (score >= 0)
        LOG_INFO("replay: the end at frame %u: score %d", watched->step(), score);
    else
        LOG_INFO("replay: the end at frame %u: the game was left", watched->step());
}

} // namespace

extern "C" {

// Starts the replay in `bytes` (a .strp file) from the main menu of the game
// snake_web_create made. Answers 0, or -1 with the reason in
// snake_web_watch_error.
EMSCRIPTEN_KEEPALIVE int32_t snake_web_watch(const uint8_t* bytes, size_t byteCount)
{
    watched.reset();
    reachedTheEnd = false;
    auto game = replay::decode(std::string_view(reinterpret_cast<const char*>(bytes), byteCount));
    if (!game) {
        watchError = game.error();
        return -1;
    }
    auto player = std::make_unique<ReplayPlayer>(std::move(*game));
    auto started = player->start();
    if (!started) {
        watchError = started.error();
        return -1;
    }
    const replay::Replay& replay = player->game();
    LOG_INFO("replay: watching a game of level %d, game type %d, %zu inputs over %u frames", replay.level,
        replay.gameType, replay.inputs.size(), replay.finalStep);
    watched = std::move(player);
    return 0;
}

EMSCRIPTEN_KEEPALIVE const char* snake_web_watch_error()
{
    return watchError.c_str();
}

// Runs `frames` frames of the watched game, each with the replay's inputs of
// its step; answers 1 once the replay has reached its end (the page then
// holds), 0 before, -1 with no replay.
EMSCRIPTEN_KEEPALIVE int32_t snake_web_watch_frames(int32_t frames)
{
    if (!watched)
        return -1;
    auto& director = engine::Director::instance();
    for (int32_t i = 0; i < frames && !director.hasEnded(); ++i) {
        watched->beforeFrame();
        director.stepFrame(director.frameInterval());
        noteTheEnd();
    }
    return reachedTheEnd ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int32_t snake_web_watch_score()
{
    return watched ? scoreOnDisplay() : -1;
}
EMSCRIPTEN_KEEPALIVE uint32_t snake_web_watch_step()
{
    return watched ? watched->step() : 0;
}

// "Snake Tavrin: replay of a Box game, level 8 (player-3) - 2x, held", as
// the window's title says it.
EMSCRIPTEN_KEEPALIVE const char* snake_web_watch_title(const char* name, double speed, int32_t held)
{
    if (!watched)
        return "Snake Tavrin";
    watchTitle = replayTitle(watched->game(), name ? name : "", speed, held != 0, reachedTheEnd);
    return watchTitle.c_str();
}

} // extern "C"
