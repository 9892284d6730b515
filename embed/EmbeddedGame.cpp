#include "embed/EmbeddedGame.h"

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "launch/GameServices.h"
#include "launch/ProcessState.h"
#include "shell/Board.h"
#include "shell/Scale.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

// The engine's 0xFFRRGGBB as the bytes red, green, blue, alpha: as a
// little-endian word, 0xFFBBGGRR, red and blue change places.
inline std::uint32_t asRgba(std::uint32_t pixel)
{
    if constexpr (std::endian::native == std::endian::little)
        return (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16);
    else
        return (pixel << 8) | 0xFFu;
}

// Eight pixels at a time in the compiler's vector type, which becomes the
// machine's SIMD registers (SSE2, NEON): the optimiser of a default build
// would copy them one by one.
using Pixels8 = std::uint32_t __attribute__((vector_size(32)));

inline void copyRowAsRgba(const std::uint32_t* from, int count, std::uint8_t* to)
{
    int i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= count; i += 8) {
            Pixels8 pixels;
            std::memcpy(&pixels, from + i, sizeof pixels);
            pixels = (pixels & 0xFF00FF00u) | ((pixels >> 16) & 0xFFu) | ((pixels & 0xFFu) << 16);
            std::memcpy(to + 4 * static_cast<std::size_t>(i), &pixels, sizeof pixels);
        }
    }
    for (; i < count; ++i) {
        std::uint32_t rgba = asRgba(from[i]);
        std::memcpy(to + 4 * static_cast<std::size_t>(i), &rgba, 4);
    }
}

engine::Result<std::unique_ptr<engine::DirectoryLock>> prepareWritableDirectory(const std::string& directory)
{
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (!std::filesystem::is_directory(directory, error))
        return engine::makeError("cannot make the writable directory " + directory);
    if (auto writable = engine::checkWritable(directory); !writable)
        return engine::makeError(writable.error());
    // One game per data directory: a second would overwrite the first one's
    // saved game.
    return engine::DirectoryLock::acquire(directory);
}

} // namespace

engine::Result<std::unique_ptr<EmbeddedGame>> EmbeddedGame::create(EmbeddedSetup setup)
{
    std::error_code error;
    if (setup.resourceDirectory.empty() && !setup.resourceReader)
        return engine::makeError("no resource directory and no resource reader");
    if (!setup.resourceDirectory.empty()
        && !std::filesystem::is_directory(std::filesystem::path(setup.resourceDirectory) / "snake.bundle", error))
        return engine::makeError("the resource directory " + setup.resourceDirectory + " holds no snake.bundle");
    auto lock = prepareWritableDirectory(setup.writableDirectory);
    if (!lock)
        return engine::makeError(lock.error());
    // With the host's reader alone, the writable directory stands in as the
    // root: it holds no bundle, so only the reader has the resources.
    if (setup.resourceDirectory.empty())
        setup.resourceDirectory = setup.writableDirectory;

    setUpProcess({ setup.resourceDirectory, setup.writableDirectory, setup.iosLayout, std::move(setup.serverHost),
        std::move(setup.host) });
    std::unique_ptr<EmbeddedGame> game(new EmbeddedGame(std::move(*lock), setup.density));
    auto& director = engine::Director::instance();
    director.setVisibleSize({ setup.widthPixels / setup.density, setup.heightPixels / setup.density });
    auto sounds = std::make_unique<QueuedSoundPlayer>();
    game->sounds_ = sounds.get();
    director.setSoundPlayer(std::move(sounds));
    if (setup.httpTransport) {
        auto client
            = std::make_unique<engine::HostHttpClient>(std::move(setup.httpTransport), std::move(setup.httpCancel),
                [](std::function<void()> task) { engine::Director::instance().runOnMainThread(std::move(task)); });
        game->hostHttp_ = client.get();
        director.setHttpClient(std::move(client));
    } else {
        director.setHttpClient(createGameHttpClient());
    }
    if (setup.resourceReader)
        engine::FileUtils::instance().setResourceReader(std::move(setup.resourceReader));
    game->canvas_.resize(setup.widthPixels, setup.heightPixels);
    if (!game->application_.didFinishLaunching())
        return engine::makeError("the game did not launch");
    // As in the desktop window: where a dot covers a whole number of pixels,
    // every image goes on whole pixels, so the dots stay sharp and even.
    game->renderer_.setWholePixelPlacement(displayDotsOnWholePixels(setup.density));
    return game;
}

EmbeddedGame::EmbeddedGame(std::unique_ptr<engine::DirectoryLock> lock, float density)
    : lock_(std::move(lock))
    , density_(density)
    , runner_(application_)
{
}

EmbeddedGame::~EmbeddedGame()
{
    runner_.enterBackground();
    // The scene goes before the services it may still call, and the HTTP
    // client's thread is joined while the director's queue exists.
    resetProcessState();
}

bool EmbeddedGame::hasEnded() const
{
    return engine::Director::instance().hasEnded();
}

bool EmbeddedGame::step(double seconds)
{
    auto& director = engine::Director::instance();
    // The host's requests wait in the host's real time, stalls and all.
    if (hostHttp_)
        hostHttp_->advance(seconds);
    runner_.advance(seconds);
    return director.hasEnded();
}

void EmbeddedGame::touch(TouchPhase phase, const std::vector<Touch>& touches)
{
    // The scene's points run from the lower left.
    float height = engine::Director::instance().visibleSize().height;
    std::vector<engine::EventDispatcher::TouchPoint> points;
    points.reserve(touches.size());
    for (const Touch& touch : touches)
        points.push_back({ touch.id, { touch.x / density_, height - touch.y / density_ } });
    auto& dispatcher = engine::Director::instance().eventDispatcher();
    switch (phase) {
    case TouchPhase::Began:
        dispatcher.handleTouchesBegan(points);
        break;
    case TouchPhase::Moved:
        dispatcher.handleTouchesMoved(points);
        break;
    case TouchPhase::Ended:
        dispatcher.handleTouchesEnded(points);
        break;
    case TouchPhase::Cancelled:
        dispatcher.handleTouchesCancelled(points);
        break;
    }
}

void EmbeddedGame::back()
{
    engine::Director::instance().eventDispatcher().handleKeyReleased(engine::KeyCode::Back);
}

std::optional<engine::Vec2> EmbeddedGame::controlCentre(int code) const
{
    Board* board = Board::getInstance();
    auto centre = board ? board->controlCentreForKeyCode(code) : std::nullopt;
    if (!centre)
        return std::nullopt;
    float height = engine::Director::instance().visibleSize().height;
    return engine::Vec2 { centre->x * density_, (height - centre->y) * density_ };
}

void EmbeddedGame::enterBackground()
{
    runner_.enterBackground();
}

void EmbeddedGame::enterForeground()
{
    runner_.enterForeground();
}

void EmbeddedGame::loseFocus()
{
    runner_.loseFocus();
}

void EmbeddedGame::gainFocus()
{
    runner_.gainFocus();
}

engine::PixelRect EmbeddedGame::render(std::uint8_t* rgba, std::size_t rowBytes)
{
    engine::PixelRect changed;
    if (engine::Scene* scene = engine::Director::instance().runningScene())
        changed = renderer_.renderChanges(*scene, canvas_, density_);
    if (repaintAll_) {
        repaintAll_ = false;
        changed = { 0, 0, canvas_.width, canvas_.height };
    }
    if (changed.isEmpty())
        return changed;
    for (int row = changed.y; row < changed.y + changed.height; ++row) {
        const std::uint32_t* from = canvas_.pixels.data() + static_cast<std::size_t>(row) * canvas_.width + changed.x;
        copyRowAsRgba(from, changed.width, rgba + row * rowBytes + static_cast<std::size_t>(changed.x) * 4);
    }
    return changed;
}
