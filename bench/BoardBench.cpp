// The launched game as the window runs it, at the window's default size of
// 470 x 835 points: what a touch on the board costs while a game runs, what
// a frame costs in which nothing changed (the still menu), and a whole frame
// of a game at level 8 (the frame's actions and the picture's changes).
#include "EndlessGame.h"
#include "engine/Director.h"
#include "engine/Renderer.h"
#include "engine/Settings.h"
#include "engine/headless/HeadlessRuntime.h"
#include "game/GameScreenAccess.h"
#include "host/RecordingHost.h"
#include "launch/ProcessState.h"
#include "rules/KeyCodes.h"
#include "shell/AppDelegate.h"
#include "shell/Board.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr engine::Size windowSize { 470, 835 };

// The game launched on the headless backend, its first menu drawn.
struct LaunchedBoard {
    explicit LaunchedBoard(int level = 1)
    {
        data = std::filesystem::temp_directory_path() / ("board-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(data);
        ProcessSetup setup;
        setup.resourceRoot = SNAKE_TEST_RESOURCES "/";
        setup.writablePath = data.string();
        setup.host = std::make_unique<RecordingHost>();
        setUpProcess(std::move(setup));
        runtime = std::make_unique<engine::HeadlessRuntime>(windowSize);
        engine::Settings::instance().setInt("level", level);
        application.didFinishLaunching();
        runtime->runFrames(2);
        canvas.resize(static_cast<int>(windowSize.width), static_cast<int>(windowSize.height));
        renderer.render(scene(), canvas, 1);
    }
    ~LaunchedBoard()
    {
        resetProcessState();
        std::error_code ignored;
        std::filesystem::remove_all(data, ignored);
    }

    engine::Scene& scene() { return *engine::Director::instance().runningScene(); }
    engine::Vec2 control(int code) { return *Board::getInstance()->controlCentreForKeyCode(code); }

    // "New game" from the menu, with the snake put on a ring round row 3
    // that it runs for ever.
    GameScreen& startEndlessGame()
    {
        runtime->tap(control(KeyCodes::leftSoftKey));
        runtime->runFrames(2);
        auto* game = dynamic_cast<GameScreen*>(Board::getInstance()->currentScreen().get());
        if (!game)
            std::abort();
        makeEndless(*game);
        game->updateUi();
        runtime->tap(control(KeyCodes::right));
        runtime->runFrames(2);
        renderer.renderChanges(scene(), canvas, 1);
        return *game;
    }

    std::filesystem::path data;
    std::unique_ptr<engine::HeadlessRuntime> runtime;
    AppDelegate application;
    engine::Renderer renderer;
    engine::Canvas canvas;
};

} // namespace

// A press and release of digit key 5 (which a running game ignores) while
// the game runs: the dispatch to the board's listeners, front-most first.
static void BM_TouchOnTheBoardDuringAGame(benchmark::State& state)
{
    LaunchedBoard board;
    GameScreen& game = board.startEndlessGame();
    engine::Vec2 key = board.control(5);
    for (auto _ : state)
        board.runtime->tap(key);
    if (!GameScreenAccess(game).running())
        state.SkipWithError("the game stopped");
}
BENCHMARK(BM_TouchOnTheBoardDuringAGame)->Unit(benchmark::kMicrosecond);

// The same touch right after the tree changed (a dot added to the game
// screen and taken away again), so that the listeners' order is worked out
// again.
static void BM_TouchAfterTheTreeChanged(benchmark::State& state)
{
    LaunchedBoard board;
    GameScreen& game = board.startEndlessGame();
    engine::Vec2 key = board.control(5);
    auto dot = engine::Node::create();
    for (auto _ : state) {
        game.addChild(dot);
        dot->removeFromParent();
        board.runtime->tap(key);
    }
}
BENCHMARK(BM_TouchAfterTheTreeChanged)->Unit(benchmark::kMicrosecond);

// The still main menu: a frame whose picture has nothing new.
static void BM_StillMenuFrame(benchmark::State& state)
{
    LaunchedBoard board;
    for (auto _ : state) {
        board.runtime->runFrames(1);
        benchmark::DoNotOptimize(board.renderer.renderChanges(board.scene(), board.canvas, 1));
    }
}
BENCHMARK(BM_StillMenuFrame)->Unit(benchmark::kMicrosecond);

// A game at level 8: every frame runs the game's actions (a tick every
// 1/48 s, a move every 6 ticks, the bonus bar) and paints what changed.
static void BM_Level8GameFrame(benchmark::State& state)
{
    LaunchedBoard board(8);
    GameScreen& game = board.startEndlessGame();
    for (auto _ : state) {
        board.runtime->runFrames(1);
        benchmark::DoNotOptimize(board.renderer.renderChanges(board.scene(), board.canvas, 1));
    }
    if (!GameScreenAccess(game).running())
        state.SkipWithError("the game stopped");
}
BENCHMARK(BM_Level8GameFrame)->Unit(benchmark::kMicrosecond);

// The same game's frames without the picture: what the game's own actions cost.
static void BM_Level8GameFrameWithoutPicture(benchmark::State& state)
{
    LaunchedBoard board(8);
    GameScreen& game = board.startEndlessGame();
    for (auto _ : state)
        board.runtime->runFrames(1);
    if (!GameScreenAccess(game).running())
        state.SkipWithError("the game stopped");
}
BENCHMARK(BM_Level8GameFrameWithoutPicture)->Unit(benchmark::kMicrosecond);
