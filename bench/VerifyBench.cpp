// What the server spends to verify a score: replays of level-8 games, as
// bytes, read and played again to their end by the verifier. The figure is
// CPU per minute of play (3,600 frames of 1/60 s).
#include "tests/support/RulesRecorder.h"
#include "verify/ReplayVerifier.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr double framesPerMinute = 3600;

// Died games of about a minute each on the open field and the mazes, until
// `minutes` of play are recorded.
std::vector<std::string> recordReplays(double minutes, double& recordedFrames)
{
    std::vector<std::string> replays;
    recordedFrames = 0;
    for (std::uint64_t seed = 1; recordedFrames < minutes * framesPerMinute; ++seed) {
        RulesGamePlan plan;
        plan.level = 8;
        plan.gameType = static_cast<int>(seed % 5);
        plan.generatorState = seed * 0x9E3779B97F4A7C15 & Lrand48::stateMask;
        plan.seekingFrames = 3600;
        replay::Replay game = recordGameOnRules(plan, "bench");
        if (game.ending != replay::Ending::Died)
            continue;
        recordedFrames += game.finalStep;
        replays.push_back(replay::encode(game));
    }
    return replays;
}

} // namespace

static void BM_VerifyLevel8Replays(benchmark::State& state)
{
    double frames = 0;
    static const std::vector<std::string> replays = recordReplays(10, frames);
    static const double recorded = frames;
    const verify::VerifierSettings settings { "bench" };
    std::size_t bytes = 0;
    for (const std::string& replay : replays)
        bytes += replay.size();
    for (auto _ : state) {
        for (const std::string& replay : replays) {
            verify::Verdict verdict = verify::verifyReplay(replay, settings);
            if (!verdict.verified())
                state.SkipWithError(("a recorded game was refused: " + verdict.reason).c_str());
            benchmark::DoNotOptimize(verdict);
        }
    }
    double minutes = recorded / framesPerMinute;
    state.counters["replays"] = static_cast<double>(replays.size());
    state.counters["minutes"] = minutes;
    state.counters["bytes_per_minute"] = static_cast<double>(bytes) / minutes;
    // Seconds of CPU per minute of play, printed with an SI prefix (250u is 0.25 ms).
    state.counters["cpu_per_minute"]
        = benchmark::Counter(minutes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VerifyLevel8Replays)->Unit(benchmark::kMillisecond);
