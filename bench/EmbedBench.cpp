// A frame of a game at level 8 as a host of the library pays for it (a step
// and a render through the C interface, the changed rectangle copied into
// the host's RGBA buffer) beside the same frame on the headless backend (the
// frame's actions and the renderer's changes). Both continue the same saved
// game: the snake on a ring round row 3 that it runs for ever, at the
// window's default size of 470 x 835.
#include "embed/snake_tavrin.h"
#include "engine/Director.h"
#include "engine/Renderer.h"
#include "engine/headless/HeadlessRuntime.h"
#include "host/RecordingHost.h"
#include "launch/ProcessState.h"
#include "rules/KeyCodes.h"
#include "shell/AppDelegate.h"
#include "shell/Board.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int width = 470;
constexpr int height = 835;
// Both run exactly this many frames, so that both measure the same stretch
// of the same game (ten minutes of play: moves, the bar, the bonus coming
// and going), not whatever part of it their time allowed.
constexpr benchmark::IterationCount framesMeasured = 36000;

// A data directory holding a saved Classic game at level 8: the snake fills
// row 3 heading right, head at column 15, so it runs round the row for ever;
// the food waits at row 6, column 2.
std::filesystem::path endlessSavedGame(const char* name)
{
    auto data = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    std::string snake;
    for (int column = 15; column >= 0; --column)
        snake += "03" + std::string(column < 10 ? "0" : "") + std::to_string(column);
    snake += "0003";
    std::ofstream(data / "settings.json") << "{\"level\": 8, \"gametype\": 0, \"saved\": true, \"snake\": \"" << snake
                                          << "\", \"target\": \"0602\", \"btarget\": \"\", \"score\": \"0\", "
                                             "\"count_target\": \"0\"}";
    return data;
}

bool gameRuns()
{
    Board* board = Board::getInstance();
    return board && board->currentScreen() && board->currentScreen()->isGameScreen();
}

} // namespace

// Continue, then right: the saved game runs.
static void BM_Level8FrameOnTheHeadlessBackend(benchmark::State& state)
{
    auto data = endlessSavedGame("embed-bench-headless");
    ProcessSetup setup;
    setup.resourceRoot = SNAKE_TEST_RESOURCES "/";
    setup.writablePath = data.string();
    setup.host = std::make_unique<RecordingHost>();
    setUpProcess(std::move(setup));
    engine::HeadlessRuntime runtime({ width, height });
    AppDelegate application;
    application.didFinishLaunching();
    runtime.runFrames(2);
    auto control = [](int code) { return *Board::getInstance()->controlCentreForKeyCode(code); };
    runtime.tap(control(KeyCodes::leftSoftKey));
    runtime.runFrames(2);
    runtime.tap(control(KeyCodes::right));
    runtime.runFrames(2);
    engine::Renderer renderer;
    // As the library and the window place them at this size, where a dot
    // of the display is 3 whole pixels.
    renderer.setWholePixelPlacement(true);
    engine::Canvas canvas;
    canvas.resize(width, height);
    renderer.renderChanges(*engine::Director::instance().runningScene(), canvas, 1);
    for (auto _ : state) {
        runtime.runFrames(1);
        benchmark::DoNotOptimize(renderer.renderChanges(*engine::Director::instance().runningScene(), canvas, 1));
    }
    if (!gameRuns())
        state.SkipWithError("the game stopped");
    resetProcessState();
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_Level8FrameOnTheHeadlessBackend)->Unit(benchmark::kMicrosecond)->Iterations(framesMeasured);

// The host's own ways in, as a phone app gives them: the bundle's files from
// memory, an HTTP stack that answers each request after the step that sent
// it (here: no network), and a log of its own.
struct HostWaysIn {
    std::map<std::string, std::vector<std::uint8_t>> assets;
    std::vector<std::int64_t> requests;
    std::size_t logged = 0;
    SnakeResourceReader reader {};
    SnakeHttpTransport transport {};
    SnakeLogSink sink {};

    HostWaysIn()
    {
        for (const auto& entry : std::filesystem::directory_iterator(SNAKE_TEST_RESOURCES "/snake.bundle")) {
            std::ifstream in(entry.path(), std::ios::binary);
            assets[entry.path().filename().string()]
                = std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        reader.size = sizeof reader;
        reader.context = this;
        reader.open = [](void* context, const char* name, const uint8_t** bytes, size_t* count, void**) -> int32_t {
            auto& files = static_cast<HostWaysIn*>(context)->assets;
            auto found = files.find(name);
            if (found == files.end())
                return SNAKE_RESOURCE_MISSING;
            *bytes = found->second.data();
            *count = found->second.size();
            return SNAKE_OK;
        };
        transport.size = sizeof transport;
        transport.context = this;
        transport.send = [](void* context, const SnakeHttpRequest* request) {
            static_cast<HostWaysIn*>(context)->requests.push_back(request->id);
        };
        sink.size = sizeof sink;
        sink.context = this;
        sink.write = [](void* context, int32_t, const char* line) {
            static_cast<HostWaysIn*>(context)->logged += std::strlen(line);
        };
    }

    void answer(SnakeGame* game)
    {
        for (std::int64_t id : requests)
            snake_game_http_fail(game, id, "no network");
        requests.clear();
    }
};

static void frameThroughTheCInterface(benchmark::State& state, HostWaysIn* waysIn)
{
    auto data = endlessSavedGame(waysIn ? "embed-bench-ways-in" : "embed-bench-library");
    std::string writable = data.string();
    SnakeGameConfig config {};
    config.size = sizeof config;
    config.resourceDirectory = SNAKE_TEST_RESOURCES;
    config.writableDirectory = writable.c_str();
    config.widthPixels = width;
    config.heightPixels = height;
    config.density = 1;
    if (waysIn) {
        config.resourceDirectory = nullptr;
        config.resources = &waysIn->reader;
        config.http = &waysIn->transport;
        config.log = &waysIn->sink;
    }
    SnakeGame* game = nullptr;
    if (snake_game_create(&config, &game) != SNAKE_OK) {
        state.SkipWithError(snake_last_error());
        return;
    }
    auto press = [game](int code) {
        SnakeTouch touch { 0, 0, 0 };
        snake_game_control_centre(game, code, &touch.x, &touch.y);
        snake_game_touch(game, SNAKE_TOUCH_BEGAN, &touch, 1);
        snake_game_touch(game, SNAKE_TOUCH_ENDED, &touch, 1);
    };
    auto step = [game, waysIn](int frames) {
        for (int i = 0; i < frames; ++i) {
            snake_game_step(game, 1.0 / 60);
            if (waysIn)
                waysIn->answer(game);
        }
    };
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    int32_t changed = 0;
    SnakeRect area {};
    step(2);
    press(KeyCodes::leftSoftKey);
    step(2);
    press(KeyCodes::right);
    step(2);
    snake_game_render(game, pixels.data(), pixels.size(), 0, &changed, &area);
    const char* sounds[16];
    int32_t count = 0;
    double copied = 0;
    for (auto _ : state) {
        snake_game_step(game, 1.0 / 60);
        if (waysIn)
            waysIn->answer(game);
        snake_game_take_sounds(game, sounds, 16, &count);
        snake_game_render(game, pixels.data(), pixels.size(), 0, &changed, &area);
        copied += double(area.width) * area.height;
    }
    // The pixels of the changed rectangle a frame copies, on average.
    state.counters["copied_pixels"] = benchmark::Counter(copied, benchmark::Counter::kAvgIterations);
    if (!gameRuns())
        state.SkipWithError("the game stopped");
    snake_game_destroy(game);
    std::filesystem::remove_all(data);
}

static void BM_Level8FrameThroughTheCInterface(benchmark::State& state)
{
    frameThroughTheCInterface(state, nullptr);
}
BENCHMARK(BM_Level8FrameThroughTheCInterface)->Unit(benchmark::kMicrosecond)->Iterations(framesMeasured);

// The same frames with the host's resource reader, HTTP transport and log.
static void BM_Level8FrameThroughTheHostsWaysIn(benchmark::State& state)
{
    HostWaysIn waysIn;
    frameThroughTheCInterface(state, &waysIn);
}
BENCHMARK(BM_Level8FrameThroughTheHostsWaysIn)->Unit(benchmark::kMicrosecond)->Iterations(framesMeasured);
