// The window's heaviest picture, for bench/process/desktop-busy.sh: a board
// picture under ~13,000 dot sprites, of which 4,608 (the play field's 8 x 16
// cells of 6 x 6 dots) change 48 times a second, the game at its fastest
// level, drawn through the same window, loop and renderer as the game.
//
// desktop-load [--seconds S] [--size WxH]: ends by itself after S seconds
// (20 by default), or when the window is closed.
#include "app/AppOptions.h"
#include "engine/Action.h"
#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/Layer.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/sdl/SdlEventLoop.h"
#include "engine/sdl/SdlSystem.h"
#include "engine/sdl/SdlWindow.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The game's geometry in design units of a screen 1280 high: a dot is drawn
// 4 units wide at a pitch of 4, the display is 96 x 67 dots, the play field
// 8 x 16 cells of 6 x 6 dots, and the board scales its display by 1.15.
constexpr int displayColumns = 96;
constexpr int displayRows = 67;
// Two full grids make 2 x 96 x 67 = 12,864 sprites.
constexpr int displayLayers = 2;
// 8 x 16 x 36 = 4,608. It has to stay within one layer's 96 x 67 = 6,432 dots, because the field
// is collected from layer 0 alone.
constexpr int fieldDots = 8 * 16 * 6 * 6;
constexpr float dotPitch = 4;
constexpr float displayScale = 1.15f;
constexpr double changesPerSecond = 48;

// Takes colours as 0xAARRGGBB and stores them as R, G, B, A bytes, so 0xFF202018 becomes 20 20 18
// FF. colourAt is a plain function pointer: a lambda passed here cannot capture anything.
engine::Image solidImage(int width, int height, std::uint32_t (*colourAt)(int x, int y))
{
    engine::Image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t colour = colourAt(x, y);
            std::uint8_t* pixel = image.pixelAt(x, y);
            pixel[0] = (colour >> 16) & 0xFF;
            pixel[1] = (colour >> 8) & 0xFF;
            pixel[2] = colour & 0xFF;
            pixel[3] = colour >> 24;
        }
    }
    return image;
}

// The anchor is the middle of the picture, so callers give positions for a sprite's centre.
engine::RefPtr<engine::Sprite> spriteOf(const engine::RefPtr<engine::Texture>& texture)
{
    auto sprite = engine::createInitialized<engine::Sprite>();
    sprite->setAnchorPoint({ 0.5f, 0.5f });
    sprite->setAnchorAffectsPosition(true);
    sprite->setTexture(texture);
    return sprite;
}

// Builds the whole scene at launch and leaves two actions running on it: one toggles the field,
// the other ends the run. The toggle captures this object, so the object has to outlive the
// running scene.
class LoadApplication final : public engine::Application {
public:
    explicit LoadApplication(double seconds)
        : seconds_(seconds)
    {
    }

    bool didFinishLaunching() override
    {
        auto& director = engine::Director::instance();
        engine::Size visible = director.visibleSize();
        // Ties 1280 design units to the visible height. At 800 points the factor is 1.6 and one
        // unit is 0.625 points, so the dot pitch of 4 becomes 2.5 points before the display's own
        // scale. The visible size must already be set, since its height is a divisor here.
        director.setContentScaleFactor(1280.0f / visible.height);
        float points = visible.height / 1280;

        auto scene = engine::Scene::create();
        auto board = spriteOf(engine::Texture::create(solidImage(720, 1280,
                                                          [](int x, int y) -> std::uint32_t {
                                                              // An opaque gradient: red grows with x and green
                                                              // with y, each from 0 to 254, over a constant blue
                                                              // of 0x40. The divisors match the picture's size,
                                                              // which keeps each value within its byte.
                                                              return 0xFF000040u | ((x * 255 / 720) << 16)
                                                                  | ((y * 255 / 1280) << 8);
                                                          }),
            "board"));
        board->setPosition(visible.width / 2, visible.height / 2);
        scene->addChild(board);

        auto dot
            = engine::Texture::create(solidImage(4, 4, [](int, int) -> std::uint32_t { return 0xFF202018u; }), "dot");
        auto display = engine::Layer::create();
        display->setScale(displayScale);
        display->setPosition(visible.width * 0.08f, visible.height * 0.55f);
        scene->addChild(display);
        for (int layer = 0; layer < displayLayers; ++layer) {
            for (int row = 0; row < displayRows; ++row) {
                for (int column = 0; column < displayColumns; ++column) {
                    auto sprite = spriteOf(dot);
                    // The layer plays no part in the position, so the two grids lie exactly on top
                    // of each other.
                    sprite->setPosition(column * dotPitch * points, row * dotPitch * points);
                    display->addChild(sprite);
                    // Takes the first 4,608 dots of the first grid in row order, which is 48 full
                    // rows of 96. The pointers own nothing; the display, as parent, keeps the
                    // sprites alive.
                    if (layer == 0 && static_cast<int>(field_.size()) < fieldDots)
                        field_.push_back(sprite.get());
                }
            }
        }
        director.runScene(scene);

        auto toggle = engine::CallBack::create([this] {
            lit_ = !lit_;
            // Shows the dots whose index plus lit_ is odd: the even ones on the first tick, the
            // odd ones on the next. Half the field is visible after each tick, and from the second
            // tick on every one of its dots changes.
            for (std::size_t i = 0; i < field_.size(); ++i)
                field_[i]->setVisible(((i + lit_) & 1) != 0);
        });
        scene->runAction(engine::RepeatForever::create(
            engine::Sequence::create(engine::Delay::create(1 / changesPerSecond), toggle)));
        // The time limit is an action on the same scene, so it is counted by the director's steps
        // and not by a separate clock.
        scene->runAction(engine::Sequence::create(
            engine::Delay::create(seconds_), engine::CallBack::create([] { engine::Director::instance().end(); })));
        return true;
    }
    void didEnterBackground() override { engine::Director::instance().stopFrameLoop(); }
    void willEnterForeground() override { engine::Director::instance().startFrameLoop(); }

private:
    double seconds_;
    bool lit_ = false;
    std::vector<engine::Sprite*> field_; // children of the scene, which outlives the run
};

} // namespace

int main(int argc, char** argv)
{
    double seconds = 20;
    engine::Size size { 450, 800 };
    // Arguments are read as name and value pairs. An unknown name is skipped with its value, and a
    // last name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string value = argv[i + 1];
        if (std::strcmp(argv[i], "--seconds") == 0) {
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            // Bad arguments exit with 2, before SDL is started; a failed start of SDL or of the
            // window exits with 1.
            if (error != std::errc() || seconds <= 0) {
                std::fprintf(stderr, "desktop-load: --seconds needs a positive number\n");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--size") == 0) {
            auto parsed = parseSize(value);
            if (!parsed) {
                std::fprintf(stderr, "desktop-load: --size needs WxH\n");
                return 2;
            }
            size = *parsed;
        }
    }

    // Declared before the window so that it is destroyed after it.
    auto sdl = engine::SdlSystem::start("Snake Tavrin load");
    if (!sdl) {
        std::fprintf(stderr, "desktop-load: %s\n", sdl.error().c_str());
        return 1;
    }
    auto window = engine::SdlWindow::open("Snake Tavrin load", size);
    if (!window) {
        std::fprintf(stderr, "desktop-load: %s\n", window.error().c_str());
        return 1;
    }
    auto& director = engine::Director::instance();
    // The launch below computes its scale and positions from this size, so it has to be set first.
    director.setVisibleSize((*window)->sizeInPoints());
    (*window)->setSceneSize(director.visibleSize());
    LoadApplication application(seconds);
    application.didFinishLaunching();
    {
        // The inner scope destroys the loop before the director is reset, while the window and the
        // application it refers to still exist.
        engine::SdlEventLoop loop(**window, application, nullptr);
        loop.run();
    }
    // The count is read before the reset. The reset in turn comes before the application and the
    // window are destroyed on return, as the scene's toggle points into the application.
    std::printf("desktop-load: %llu frames stepped\n", static_cast<unsigned long long>(director.frameCount()));
    director.reset();
    return 0;
}
