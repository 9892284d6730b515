// What verifying a game costs: the rules alone play recorded games of level 8
// again, from their start and their keys, as a server checking a score does.
// The figure is CPU per minute of play (3,600 frames of 1/60 s, 2,880 ticks).
#include "rules/GameRules.h"
#include "rules/PlayRules.h"
#include "rules/RandomSource.h"
#include "tests/support/FoodSeeker.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>

namespace {

struct RecordedGame {
    GameStart start;
    std::uint64_t randomState;
    std::vector<KeyInput> keys;
    std::uint64_t steps;
};

constexpr std::uint64_t framesPerMinute = 3600;

// Games played by the food seeker on the rules, each until it dies or a
// minute is up, on the six mazes in turn, until `minutes` of play are recorded.
std::vector<RecordedGame> recordGames(int level, std::uint64_t minutes)
{
    std::vector<RecordedGame> games;
    std::uint64_t total = 0;
    for (std::uint64_t seed = 1; total < minutes * framesPerMinute; ++seed) {
        RecordedGame game { { level, static_cast<int>(seed % 6), {} }, seed * 0x9E3779B97F4A7C15 & Lrand48::stateMask,
            {}, 0 };
        Lrand48 random(game.randomState);
        GameRules rules(random);
        rules.startGame(game.start);
        std::uint64_t step = 0;
        for (; step < framesPerMinute && !rules.gameOver; ++step) {
            if (std::optional<int> key = seekFood(rules, seed % 2 == 0)) {
                game.keys.push_back({ step, *key });
                (void)rules.onKeyDown(*key);
                if (rules.gameOver)
                    break;
            }
            rules.advance(fixedStep);
        }
        game.steps = step;
        total += step;
        games.push_back(std::move(game));
    }
    return games;
}

} // namespace

static void BM_VerifyLevel8Games(benchmark::State& state)
{
    static const std::vector<RecordedGame> games = recordGames(8, 10);
    std::uint64_t frames = 0;
    for (const RecordedGame& game : games)
        frames += game.steps;
    for (auto _ : state) {
        for (const RecordedGame& game : games) {
            Lrand48 random(game.randomState);
            auto outcome = playRules(game.start, game.keys, framesPerMinute, random);
            if (!outcome || outcome->steps != game.steps)
                state.SkipWithError("a recorded game did not play the same again");
            benchmark::DoNotOptimize(outcome);
        }
    }
    double minutes = static_cast<double>(frames) / framesPerMinute;
    state.counters["games"] = static_cast<double>(games.size());
    state.counters["minutes"] = minutes;
    // Seconds of CPU per minute of play, printed with an SI prefix (250u is 0.25 ms).
    state.counters["cpu_per_minute"]
        = benchmark::Counter(minutes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VerifyLevel8Games)->Unit(benchmark::kMillisecond);
