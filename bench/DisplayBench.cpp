// The menus' costs: building a whole main menu (three lists of 3,906 dots
// each, the title and the labels) and one step of the highlight, which
// redraws the visible list's three rows and the entry number.
#include "display/MenuScreen.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/Settings.h"
#include "launch/ProcessState.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// A small dot and an empty settings store in a folder of the benchmark's own.
void setUpDisplay()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto folder = std::filesystem::temp_directory_path() / ("display-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "data");
    engine::Image dot;
    dot.width = 4;
    dot.height = 4;
    dot.pixels.assign(4 * 4 * 4, 255);
    (void)engine::saveImageAsPng(dot, (folder / "dot.png").string());
    ProcessSetup setup;
    setup.resourceRoot = folder.string();
    setup.writablePath = (folder / "data").string();
    setUpProcess(std::move(setup));
}

} // namespace

static void BM_BuildMainMenu(benchmark::State& state)
{
    setUpDisplay();
    for (auto _ : state) {
        auto menu = MenuScreen::create();
        benchmark::DoNotOptimize(menu.get());
        // Tearing the menu down is not part of building it.
        state.PauseTiming();
        menu = nullptr;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildMainMenu)->Unit(benchmark::kMillisecond);

static void BM_MenuStep(benchmark::State& state)
{
    setUpDisplay();
    auto menu = MenuScreen::create();
    for (auto _ : state)
        menu->onKeyDown(-2);
}
BENCHMARK(BM_MenuStep)->Unit(benchmark::kMicrosecond);
