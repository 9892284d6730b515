// The game in a real window: SDL2 video, input and game controllers, the
// SDL2_mixer sound player, the curl HTTP client and the desktop host, then
// the launch hook and the window's loop until the game ends.
#include "app/DesktopApp.h"

#include <cstdio>

#ifdef SNAKE_HAVE_DESKTOP

#include "app/DesktopControls.h"
#include "app/DesktopPaths.h"
#include "app/ReplayWatch.h"
#include "engine/Director.h"
#include "engine/DirectoryLock.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/sdl/SdlEventLoop.h"
#include "engine/sdl/SdlSoundPlayer.h"
#include "engine/sdl/SdlSystem.h"
#include "engine/sdl/SdlWindow.h"
#include "host/DesktopHost.h"
#include "launch/GameServices.h"
#include "launch/KeptReplays.h"
#include "launch/ProcessState.h"
#include "shell/AppDelegate.h"
#include "shell/NativeUtil.h"
#include "shell/Scale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

namespace {

// A phone held upright, 9 by 16, as tall as fits a laptop's screen of 900
// pixels with its panel and title bar, and sized so that the display's dots
// fall on whole pixels: the layout is made for 1280 units, a dot pitch is 4
// of them, and the board scales the display by 1.15 (1.4 with the iOS
// buttons), so a height of 835 points gives a pitch of 3 pixels (686 with
// the iOS buttons). At 800, the pitch would be 2.875 pixels and the dots
// would straddle pixel edges.
engine::Size defaultWindowSize()
{
    constexpr float tallest = 860;
    float pointsPerPixelOfPitch = 1280 / (4 * displayScale());
    int pitch = static_cast<int>(tallest / pointsPerPixelOfPitch);
    float height = std::ceil(std::max(1, pitch) * pointsPerPixelOfPitch);
    return { std::round(height * 9 / 16), height };
}

engine::Result<std::string> dataDirectoryFor(const AppOptions& options)
{
    // A watched game sets the level, the game type and a saved game of its
    // own, which must not become the player's.
    if (!options.replayPath.empty())
        return makeTemporaryDirectory();
    if (!options.dataDirectory.empty())
        return options.dataDirectory;
    return defaultDataDirectory(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

// The process set up for the game, and the writable directory made when
// missing. Answers why nothing can be kept there, if so: the game still
// runs, and says so once.
std::string setUpFiles(const AppOptions& options, const std::string& resourceRoot, const std::string& dataDirectory)
{
    setUpProcess({ resourceRoot, dataDirectory, options.iosLayout, options.serverHost, nullptr });
    std::error_code error;
    if (!std::filesystem::is_directory(dataDirectory, error))
        return "cannot make the data directory " + dataDirectory;
    if (auto writable = engine::checkWritable(dataDirectory); !writable)
        return writable.error();
    return {};
}

// The best games kept in the data directory, of the game types there are.
std::vector<DesktopHost::WatchableGame> keptBestGames()
{
    constexpr int gameTypes = 6;
    std::vector<DesktopHost::WatchableGame> games;
    for (int gameType = 0; gameType < gameTypes; ++gameType) {
        std::string path = KeptReplays::bestReplayPath(gameType);
        if (!engine::FileUtils::isFileExist(path))
            continue;
        auto game = KeptReplays::readFile(path);
        if (game)
            games.push_back({ gameType, game->finalScore, path });
        else
            LOG_WARNING("best game: %s", game.error().c_str());
    }
    return games;
}

// Removes a temporary data directory when the window closes.
class TemporaryDirectoryRemoval {
public:
    explicit TemporaryDirectoryRemoval(std::string directory)
        : directory_(std::move(directory))
    {
    }
    ~TemporaryDirectoryRemoval()
    {
        std::error_code ignored;
        if (!directory_.empty())
            std::filesystem::remove_all(directory_, ignored);
    }
    TemporaryDirectoryRemoval(const TemporaryDirectoryRemoval&) = delete;
    TemporaryDirectoryRemoval& operator=(const TemporaryDirectoryRemoval&) = delete;

private:
    std::string directory_;
};

// The window the game is shown in, and what must outlive it.
struct DesktopWindow {
    std::unique_ptr<engine::SdlSystem> sdl;
    std::unique_ptr<engine::DirectoryLock> lock;
    std::unique_ptr<engine::SdlWindow> window;
};

// The process set up over `dataDirectory`, SDL, the directory's lock (or,
// where nothing can be kept, a warning that says so), the window titled
// `title`, and the director's visible size and sound for it. Says on
// standard error why it fails, if it does.
std::optional<DesktopWindow> openDesktopWindow(const AppOptions& options, const std::string& resourceRoot,
    const std::string& dataDirectory, const std::string& title)
{
    std::string unwritable = setUpFiles(options, resourceRoot, dataDirectory);

    auto sdl = engine::SdlSystem::start("Snake Tavrin");
    if (!sdl) {
        std::fprintf(stderr, "snake-tavrin: %s\n", sdl.error().c_str());
        return std::nullopt;
    }
    DesktopWindow desktop;
    desktop.sdl = std::move(*sdl);
    // One game per data directory: a second one would overwrite the first
    // one's saved game.
    if (unwritable.empty()) {
        auto locked = engine::DirectoryLock::acquire(dataDirectory);
        if (!locked) {
            std::fprintf(stderr, "snake-tavrin: %s\n", locked.error().c_str());
            engine::SdlSystem::showMessage(
                engine::SdlSystem::MessageKind::Error, "Snake Tavrin is already running", locked.error());
            return std::nullopt;
        }
        desktop.lock = std::move(*locked);
    } else {
        std::string message
            = unwritable + ".\n\nThe game runs, but nothing will be kept: no settings, saved games or scores.";
        LOG_ERROR("snake-tavrin: %s; nothing will be kept", unwritable.c_str());
        engine::SdlSystem::showMessage(
            engine::SdlSystem::MessageKind::Warning, "Snake Tavrin cannot keep anything", message);
    }
    auto window = engine::SdlWindow::open(title, options.size.value_or(defaultWindowSize()));
    if (!window) {
        std::fprintf(stderr, "snake-tavrin: %s\n", window.error().c_str());
        return std::nullopt;
    }
    desktop.window = std::move(*window);

    auto& director = engine::Director::instance();
    // The layout is fixed from the window's size at launch: a window
    // manager may have given another than the one asked for.
    engine::Size visible = desktop.window->sizeInPoints();
    director.setVisibleSize(visible);
    desktop.window->setSceneSize(visible);
    director.setSoundPlayer(std::make_unique<engine::SdlSoundPlayer>());
    return desktop;
}

// The desktop host: the leaderboard, the scores' levels and the best games
// to watch, its dialogs shown over the window.
void installDesktopHost(engine::SdlWindow& window)
{
    engine::SdlWindow* dialogParent = &window;
    auto host = std::make_unique<DesktopHost>(
        [dialogParent](const std::string& title, const std::string& text) { dialogParent->showMessage(title, text); });
    useGameLeaderboard(*host);
    // It offers to watch the best game of each type kept beside the
    // settings, in a window of its own.
    host->setWatchOffer({ keptBestGames,
        [dialogParent](const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
            std::function<void(std::size_t)> chosen) {
            dialogParent->showChoice(title, text, buttons, std::move(chosen));
        },
        [](const std::string& path) {
            auto started = DesktopHost::startProgram({ "/proc/self/exe", "--replay", path });
            if (!started)
                LOG_WARNING("best game: %s", started.error().c_str());
        } });
    NativeUtil::setHost(std::move(host));
}

// After a launch: every dot of the display on whole pixels, at any window
// size, and the window's loop until the game ends.
void runWindow(engine::SdlWindow& window, engine::Application& application, engine::HardwareInputListener* listener,
    engine::FramePace* pace)
{
    window.setPixelGrid(displayDotPitch());
    engine::SdlEventLoop loop(window, application, listener);
    loop.setPace(pace);
    loop.run();
}

// The game played: the player's data directory, the game server, the
// desktop host, and the keyboard and the controller on the phone's keys.
int playGame(const AppOptions& options, const std::string& resourceRoot)
{
    auto dataDirectory = dataDirectoryFor(options);
    if (!dataDirectory) {
        std::fprintf(stderr, "snake-tavrin: %s\n", dataDirectory.error().c_str());
        return 1;
    }
    auto desktop = openDesktopWindow(options, resourceRoot, *dataDirectory, "Snake Tavrin");
    if (!desktop)
        return 1;
    engine::Director::instance().setHttpClient(createGameHttpClient());
    installDesktopHost(*desktop->window);

    AppDelegate application;
    bool launched = application.didFinishLaunching();
    if (launched) {
        DesktopControls controls;
        runWindow(*desktop->window, application, &controls, nullptr);
    }
    // The scene goes before the services it may still call, and the HTTP
    // client's network thread is joined while the director's queue exists;
    // the host, which shows its dialogs over the window, goes before it.
    resetProcessState();
    return launched ? 0 : 1;
}

// A recorded game watched, in a data directory of its own that goes with
// the window. A game watched is not the player's: it reports no score to
// the leaderboard and sends nothing to the game server, so there is no
// host and no network; the watch's keys and pace drive it.
int watchReplay(const AppOptions& options, const std::string& resourceRoot)
{
    auto game = KeptReplays::readFile(options.replayPath);
    if (!game) {
        std::fprintf(stderr, "snake-tavrin: %s\n", game.error().c_str());
        return 2;
    }
    ReplayWatch watch(std::move(*game), std::filesystem::path(options.replayPath).filename().string());
    auto dataDirectory = dataDirectoryFor(options);
    if (!dataDirectory) {
        std::fprintf(stderr, "snake-tavrin: %s\n", dataDirectory.error().c_str());
        return 1;
    }
    // Declared before everything that may still write into it.
    TemporaryDirectoryRemoval removal(*dataDirectory);
    auto desktop = openDesktopWindow(options, resourceRoot, *dataDirectory, watch.title());
    if (!desktop)
        return 1;
    engine::SdlWindow* titled = desktop->window.get();
    watch.setTitleShown([titled](const std::string& title) { titled->setTitle(title); });
    NativeUtil::setHost(nullptr);
    engine::Director::instance().setHttpClient(nullptr);

    bool launched = watch.didFinishLaunching();
    if (launched)
        runWindow(*desktop->window, watch, &watch, &watch);
    resetProcessState();
    return launched ? 0 : 1;
}

} // namespace

int runDesktop(const AppOptions& options, const std::string& resourceRoot)
{
    if (options.replayPath.empty())
        return playGame(options, resourceRoot);
    return watchReplay(options, resourceRoot);
}

#else

int runDesktop(const AppOptions&, const std::string&)
{
    std::fprintf(stderr, "snake-tavrin: this build has no window (SNAKE_BUILD_DESKTOP is off); use --headless\n");
    return 1;
}

#endif
