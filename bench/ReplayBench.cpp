// How large a replay is for a minute of play: at each level the driver's
// pilot (tests/support/DriverPilot.h) plays game after game for five
// minutes of game time, steering for food and the bonus as a player would,
// and every game's replay is weighed. The games are the same on every run
// (the generator starts where a fresh process has it), so the figures do not
// move from run to run; the range is over the games of one level.
#include "app/HeadlessDriver.h"
#include "launch/KeptReplays.h"
#include "replay/Replay.h"
#include "support/DriverPilot.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int framesPerMinute = 3600;
constexpr int framesPerLevel = 5 * framesPerMinute;
constexpr int framesPerLook = 3;

struct Weighed {
    std::size_t bytes = 0;
    std::uint32_t frames = 0;
    std::size_t inputs = 0;
};

// Plays games at `level` until `frames` frames of game have run; each game
// that leaves the screen is weighed as it is kept.
std::vector<Weighed> playGames(int level, int frames, pilot::Turns turns)
{
    std::vector<Weighed> games;
    pilot::LineSink printed;
    std::vector<std::string> queue = { "set level int " + std::to_string(level), "launch", "advance 1", "press -5" };
    int played = 0;
    bool done = false;
    std::optional<replay::Replay> weighedLast;
    auto weighNew = [&] {
        const auto& last = KeptReplays::last();
        if (!last || last == weighedLast)
            return;
        games.push_back({ replay::encode(*last).size(), last->finalStep, last->inputs.size() });
        weighedLast = last;
    };
    // A player presses a key once and waits to see the snake move.
    std::optional<std::array<int, 2>> pressedAt;
    pilot::PilotSource source([&]() -> std::optional<std::string> {
        if (queue.empty() && !done) {
            std::optional<pilot::GameView> game;
            if (!printed.lines.empty())
                game = pilot::readGame(printed.lines.back());
            if (played >= frames) {
                // The game on the field is left, so that it is kept too.
                queue = { "press -6", "frames 1" };
                done = true;
            } else if (!game && !printed.lines.empty()) {
                // The menu: the last game has gone; the next one starts.
                queue.push_back("press -5");
            } else if (game->running) {
                int heading = pilot::chooseHeading(*game, pilot::Seek::Bonus, turns);
                if (pressedAt && *pressedAt != game->head)
                    pressedAt.reset();
                if (heading != game->direction && heading != game->pendingTurn && !pressedAt) {
                    pressedAt = game->head;
                    queue.push_back("press " + std::to_string(pilot::headingKey[static_cast<std::size_t>(heading)]));
                }
            }
            if (!done) {
                queue.push_back("frames " + std::to_string(framesPerLook));
                queue.push_back("dump");
                if (game && !game->gameOver)
                    played += framesPerLook;
            }
        }
        weighNew();
        if (queue.empty())
            return std::nullopt;
        std::string next = queue.front();
        queue.erase(queue.begin());
        return next;
    });
    std::istream script(&source);
    std::ostream out(&printed);
    std::ostringstream errors;
    AppOptions options;
    options.headless = true;
    // Nothing listens there: the scores the games send go nowhere.
    options.serverHost = "127.0.0.254";
    if (runHeadlessScript(options, SNAKE_TEST_RESOURCES "/", script, out, errors) != 0)
        std::fprintf(stderr, "%s", errors.str().c_str());
    return games;
}

// Level, then 0 for a player who turns once toward each target, 1 for one
// who turns whenever it brings the target nearer: a staircase of a key every
// move, about as many keys as the game takes in.
void BM_ReplayBytesPerMinuteOfPlay(benchmark::State& state)
{
    int level = static_cast<int>(state.range(0));
    pilot::Turns turns = state.range(1) ? pilot::Turns::Many : pilot::Turns::Few;
    std::vector<Weighed> games;
    for (auto _ : state)
        games = playGames(level, framesPerLevel, turns);
    std::size_t bytes = 0;
    std::uint64_t frames = 0;
    std::size_t inputs = 0;
    std::vector<double> perGame;
    for (const Weighed& game : games) {
        bytes += game.bytes;
        frames += game.frames;
        inputs += game.inputs;
        // Games under ten seconds weigh mostly their fixed start.
        if (game.frames >= 600)
            perGame.push_back(static_cast<double>(game.bytes) * framesPerMinute / game.frames);
    }
    std::sort(perGame.begin(), perGame.end());
    double minutes = static_cast<double>(frames) / framesPerMinute;
    state.counters["games"] = static_cast<double>(games.size());
    state.counters["minutes"] = minutes;
    state.counters["bytes_per_minute"] = static_cast<double>(bytes) / minutes;
    state.counters["inputs_per_minute"] = static_cast<double>(inputs) / minutes;
    if (!perGame.empty()) {
        state.counters["game_min"] = perGame.front();
        state.counters["game_median"] = perGame[perGame.size() / 2];
        state.counters["game_max"] = perGame.back();
    }
}
BENCHMARK(BM_ReplayBytesPerMinuteOfPlay)
    ->ArgsProduct({ benchmark::CreateDenseRange(1, 8, 1), { 0, 1 } })
    ->ArgNames({ "level", "busy" })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
