// The game loop's costs: one tick that advances and redraws the 128 body
// cells, and one regular move with the full redraw of all 256 cells, with a
// snake of 16 points that runs round row 3 for ever.
#include "EndlessGame.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Settings.h"
#include "game/GameScreenAccess.h"
#include "launch/ProcessState.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

engine::RefPtr<GameScreen> createRunningGame()
{
    static bool engineReady = false;
    if (!engineReady) {
        engineReady = true;
        auto data = std::filesystem::temp_directory_path() / ("game-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(data);
        ProcessSetup setup;
        setup.resourceRoot = SNAKE_TEST_RESOURCES "/";
        setup.writablePath = data.string();
        setUpProcess(std::move(setup));
        engine::FileUtils::instance().addSearchPath("snake.bundle");
        engine::Settings::instance().setInt("level", 8);
    }
    auto game = GameScreen::create(false);
    makeEndless(*game);
    game->nextBigTarget(0, 10, ProgressBar::fullCountdown);
    game->updateUi();
    return game;
}

void setClock(GameScreen& game, int animStep)
{
    GameScreenAccess(game).rules().animStep = animStep;
}

} // namespace

// Ticks 1 to 5 of a move: no step, only the body's animation.
static void BM_TickBetweenMoves(benchmark::State& state)
{
    auto game = createRunningGame();
    for (auto _ : state) {
        if (GameScreenAccess(*game).rules().animStep == SNode::animationSteps - 1) {
            state.PauseTiming();
            setClock(*game, 0);
            state.ResumeTiming();
        }
        game->tick();
    }
}
BENCHMARK(BM_TickBetweenMoves)->Unit(benchmark::kMicrosecond);

// The tick that comes round to 0: the step, the food and bonus checks and the
// redraw of both grids.
static void BM_TickWithRegularMove(benchmark::State& state)
{
    auto game = createRunningGame();
    for (auto _ : state) {
        state.PauseTiming();
        setClock(*game, SNode::animationSteps - 1);
        state.ResumeTiming();
        game->tick();
    }
}
BENCHMARK(BM_TickWithRegularMove)->Unit(benchmark::kMicrosecond);

static void BM_RedrawBothGrids(benchmark::State& state)
{
    auto game = createRunningGame();
    for (auto _ : state)
        game->updateUi();
}
BENCHMARK(BM_RedrawBothGrids)->Unit(benchmark::kMicrosecond);
