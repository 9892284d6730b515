// The engine's hot paths at the sizes the game uses: ~13,000 dot sprites at
// once, 4,608 visibility changes a tick, one software frame of the display.
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/Renderer.h"
#include "engine/Sprite.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <unistd.h>

using namespace engine;

namespace {

// A 4 x 4 dot like the display's, in a folder of its own.
void setUpDotImage()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto folder = std::filesystem::temp_directory_path() / ("engine-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    Image dot;
    dot.width = 4;
    dot.height = 4;
    dot.pixels.assign(4 * 4 * 4, 255);
    for (int i = 0; i < 16; ++i) {
        dot.pixels[i * 4] = 30;
        dot.pixels[i * 4 + 1] = 38;
        dot.pixels[i * 4 + 2] = 20;
    }
    (void)saveImageAsPng(dot, (folder / "dot.png").string());
    Director::instance().reset();
    FileUtils::instance().reset();
    FileUtils::instance().setResourceRoot(folder.string());
    FileUtils::instance().setWritablePath((folder / "data").string());
}

std::vector<RefPtr<Sprite>> makeDots(Node& parent, int count, float pitch)
{
    std::vector<RefPtr<Sprite>> dots;
    dots.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto dot = Sprite::create("dot.png");
        dot->setPosition(10 + (i % 160) * pitch, 10 + (i / 160) * pitch);
        parent.addChild(dot);
        dots.push_back(dot);
    }
    return dots;
}

} // namespace

static void BM_CreateTenThousandSprites(benchmark::State& state)
{
    setUpDotImage();
    for (auto _ : state) {
        auto parent = Node::create();
        for (int i = 0; i < 10000; ++i)
            parent->addChild(Sprite::create("dot.png"));
        benchmark::DoNotOptimize(parent.get());
    }
    state.counters["sizeof(Sprite)"] = sizeof(Sprite);
    state.counters["sizeof(Node)"] = sizeof(Node);
}
BENCHMARK(BM_CreateTenThousandSprites)->Unit(benchmark::kMillisecond);

static void BM_Toggle4608Visibilities(benchmark::State& state)
{
    setUpDotImage();
    auto parent = Node::create();
    auto dots = makeDots(*parent, 13000, 4);
    bool on = false;
    for (auto _ : state) {
        on = !on;
        for (int i = 0; i < 4608; ++i)
            dots[i * 2]->setVisible(on);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Toggle4608Visibilities)->Unit(benchmark::kMicrosecond);

static void BM_SoftwareFrameOfTenThousandDots(benchmark::State& state)
{
    setUpDotImage();
    auto scene = Scene::create();
    // The display is scaled by 1.15, so dots land on fractional pixels.
    auto display = Node::create();
    display->setScale(1.15f);
    scene->addChild(display);
    auto dots = makeDots(*display, 10000, 4);
    Canvas canvas;
    canvas.resize(720, 1280);
    Renderer renderer;
    for (auto _ : state) {
        renderer.render(*scene, canvas, 1.0f);
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
}
BENCHMARK(BM_SoftwareFrameOfTenThousandDots)->Unit(benchmark::kMillisecond);

// The game at its fastest in a 450 x 800 window: 4,608 of ~13,000 dots
// change between two frames over an opaque phone picture, and only the
// changed tiles are painted.
static void BM_ChangedFrameOf4608Dots(benchmark::State& state)
{
    setUpDotImage();
    Director::instance().setContentScaleFactor(1.6f);
    Image picture;
    picture.width = 720;
    picture.height = 1280;
    picture.pixels.assign(static_cast<std::size_t>(720) * 1280 * 4, 200);
    auto folder = FileUtils::instance().resourceRoot();
    (void)saveImageAsPng(picture, folder + "phone.png");
    auto scene = Scene::create();
    auto phone = Sprite::create("phone.png");
    phone->setAnchorPoint({ 0, 0 });
    scene->addChild(phone);
    auto display = Node::create();
    display->setScale(1.15f);
    display->setPosition(36, 440);
    scene->addChild(display);
    // Two grids of the display's 96 x 67 dot places at a pitch of 4 design
    // units; the first 4,608 dots of the lower one are the play field.
    std::vector<RefPtr<Sprite>> dots;
    for (int i = 0; i < 2 * 96 * 67; ++i) {
        auto dot = Sprite::create("dot.png");
        dot->setPosition((i % 96) * 2.5f, ((i / 96) % 67) * 2.5f);
        display->addChild(dot);
        dots.push_back(dot);
    }
    Canvas canvas;
    canvas.resize(450, 800);
    Renderer renderer;
    renderer.render(*scene, canvas, 1.0f);
    bool on = false;
    for (auto _ : state) {
        on = !on;
        for (int i = 0; i < 4608; ++i)
            dots[i]->setVisible(((i + on) & 1) != 0);
        benchmark::DoNotOptimize(renderer.renderChanges(*scene, canvas, 1.0f));
    }
    Director::instance().setContentScaleFactor(1);
}
BENCHMARK(BM_ChangedFrameOf4608Dots)->Unit(benchmark::kMillisecond);
