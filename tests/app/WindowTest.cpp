// The game in a real window under Xvfb, driven by real X input from xdotool.
// Each test starts its own X server on a display number that the server picks
// itself, so tests running side by side never share one.
#ifdef SNAKE_HAVE_DESKTOP

#include "app/StateSections.h"
#include "launch/KeptReplays.h"
#include "support/GameFixture.h"
#include "support/Loopback.h"
#include "support/WaitFor.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Every wait of these tests is bounded by one of these.
constexpr auto serverStartLimit = 10s;
constexpr auto gameStartLimit = 20s;
constexpr auto effectLimit = 10s;
constexpr auto exitLimit = 10s;
constexpr auto toolLimit = 10s;

// A child process with its standard error readable through a pipe. With
// `ownGroup`, it leads a process group of its own, so that a kill of the
// group also ends what it forked (SDL shows a message box from a forked
// child, which would outlive the game and hold the test's output open).
struct Child {
    pid_t pid = -1;
    int errorOutput = -1;
};

std::optional<Child> spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment,
    int outputTo = -1, bool captureErrors = false, bool ownGroup = false)
{
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        std::string entry = *variable;
        bool replaced = false;
        for (auto& extra : extraEnvironment)
            replaced = replaced || entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0;
        if (!replaced)
            environment.push_back(entry);
    }
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int errorPipe[2] = { -1, -1 };
    if (captureErrors) {
        if (pipe2(errorPipe, O_CLOEXEC) != 0)
            return std::nullopt;
        posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
    }
    if (outputTo >= 0)
        posix_spawn_file_actions_adddup2(&actions, outputTo, STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    Child child;
    int failed = posix_spawnp(&child.pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (captureErrors) {
        close(errorPipe[1]);
        child.errorOutput = errorPipe[0];
    }
    if (failed != 0) {
        if (child.errorOutput >= 0)
            close(child.errorOutput);
        return std::nullopt;
    }
    return child;
}

// The exit status, or empty when the child is still running at the deadline.
std::optional<int> waitForExit(pid_t pid, Clock::duration limit)
{
    std::optional<int> exit;
    bool gone = false;
    waitFor(
        [&] {
            int status = 0;
            pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid)
                exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            gone = done < 0;
            return exit || gone;
        },
        limit, 20ms);
    return exit;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (!waitForExit(pid, 5s)) {
        kill(pid, SIGKILL);
        waitForExit(pid, 5s);
    }
}

// Reads from `descriptor` until the text holds `wanted` or the time is up.
bool readUntil(int descriptor, std::string& text, const std::string& wanted, Clock::duration limit)
{
    auto deadline = Clock::now() + limit;
    while (text.find(wanted) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd waiting { descriptor, POLLIN, 0 };
        if (poll(&waiting, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[4096];
        ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

// The window's pixels as the X server holds them, 0xRRGGBB, rows top to
// bottom, as far as it lies on the screen; empty when the window cannot be
// read.
struct WindowPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned long> pixels;
    unsigned long pixel(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    int at(int x, int y) const { return static_cast<int>((pixel(x, y) >> 16) & 0xFF); }
    // A lit dot of the display: dark, and olive as the display is (the
    // phone round it is dark too, but grey).
    bool isLitDot(int x, int y) const
    {
        int green = static_cast<int>((pixel(x, y) >> 8) & 0xFF);
        int blue = static_cast<int>(pixel(x, y) & 0xFF);
        return at(x, y) < 120 && green - blue >= 8;
    }
};

// Xlib's own handler ends the process on an error; a window read while it is
// being resized is refused (BadMatch), and then it is read again.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

WindowPicture readWindow(const std::string& display, const std::string& window)
{
    WindowPicture picture;
    Window id = std::stoul(window);
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection)
        return picture;
    auto previousHandler = XSetErrorHandler(ignoreXError);
    XWindowAttributes attributes;
    int x = 0;
    int y = 0;
    Window child = 0;
    if (XGetWindowAttributes(connection, id, &attributes)
        && XTranslateCoordinates(connection, id, DefaultRootWindow(connection), 0, 0, &x, &y, &child)) {
        // Only what lies on the screen can be read: a widened window may
        // reach past its right edge.
        int width = std::min(attributes.width, DisplayWidth(connection, DefaultScreen(connection)) - x);
        int height = std::min(attributes.height, DisplayHeight(connection, DefaultScreen(connection)) - y);
        XImage* image = width > 0 && height > 0 && x >= 0 && y >= 0
            ? XGetImage(connection, id, 0, 0, width, height, AllPlanes, ZPixmap)
            : nullptr;
        if (image) {
            picture.width = width;
            picture.height = height;
            for (int row = 0; row < picture.height; ++row)
                for (int column = 0; column < picture.width; ++column)
                    picture.pixels.push_back(XGetPixel(image, column, row) & 0xFFFFFF);
            XDestroyImage(image);
        }
    }
    XCloseDisplay(connection);
    XSetErrorHandler(previousHandler);
    return picture;
}

class WindowTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        startServer();
    }
    void TearDown() override
    {
        stop(game_.pid);
        if (game_.errorOutput >= 0)
            close(game_.errorOutput);
        stop(server_);
        GameFixture::TearDown();
    }

    void startServer()
    {
        int numberPipe[2];
        ASSERT_EQ(pipe(numberPipe), 0);
        auto server = spawn(
            { "Xvfb", "-displayfd", std::to_string(numberPipe[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp" },
            {});
        close(numberPipe[1]);
        ASSERT_TRUE(server) << "Xvfb does not start";
        server_ = server->pid;
        std::string number;
        bool told = readUntil(numberPipe[0], number, "\n", serverStartLimit);
        close(numberPipe[0]);
        ASSERT_TRUE(told) << "Xvfb did not say which display it took";
        display_ = ":" + number.substr(0, number.find('\n'));
    }

    // Starts the game and waits until its window shows the first picture of
    // the launched board.
    // Without a size, the window takes the game's default size.
    void startGame(const std::string& size = "")
    {
        gameData_ = dataDirectory() / "window-game";
        // Its requests go to an address of the test's own, where nothing listens.
        std::vector<std::string> arguments { SNAKE_BINARY, "--data-dir", gameData_.string(), "--server",
            uniqueLoopbackAddress() };
        if (!size.empty())
            arguments.insert(arguments.end(), { "--size", size });
        openWindow(arguments);
    }

    // Starts the game with these arguments and waits until its window shows
    // its first picture; the window is found by its title.
    void openWindow(const std::vector<std::string>& arguments, const std::string& titlePattern = "^Snake Tavrin$")
    {
        auto game
            = spawn(arguments, { "DISPLAY=" + display_, "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=x11" }, -1, true);
        ASSERT_TRUE(game) << "cannot start " << SNAKE_BINARY;
        game_ = *game;
        ASSERT_TRUE(readUntil(game_.errorOutput, errors_, "first picture shown", gameStartLimit))
            << "no picture within the time; the game said:\n"
            << errors_;
        auto ids = tool({ "xdotool", "search", "--name", titlePattern });
        ASSERT_TRUE(ids) << "xdotool does not answer";
        window_ = ids->substr(0, ids->find('\n'));
        ASSERT_FALSE(window_.empty()) << "no window named " << titlePattern;
    }

    // Runs an X tool against the test's display; its output, or empty when
    // it failed or hung.
    std::optional<std::string> tool(const std::vector<std::string>& arguments)
    {
        int outputPipe[2];
        if (pipe2(outputPipe, O_CLOEXEC) != 0)
            return std::nullopt;
        auto child = spawn(arguments, { "DISPLAY=" + display_ }, outputPipe[1]);
        close(outputPipe[1]);
        if (!child) {
            close(outputPipe[0]);
            return std::nullopt;
        }
        std::string output;
        readUntil(outputPipe[0], output, "\x04", toolLimit);
        close(outputPipe[0]);
        auto status = waitForExit(child->pid, toolLimit);
        if (!status) {
            stop(child->pid);
            return std::nullopt;
        }
        if (*status != 0)
            return std::nullopt;
        return output;
    }

    // One key at a time, as fingers would: before the next key, the window
    // shows what the last one changed, so each press is its own frame. What
    // the last key of all changes is for the test to wait for.
    void pressKeys(const std::vector<std::string>& keys)
    {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            WindowPicture before = readWindow(display_, window_);
            ASSERT_TRUE(tool({ "xdotool", "key", "--window", window_, keys[i] })) << keys[i];
            if (i + 1 < keys.size()) {
                ASSERT_TRUE(waitForChangeFrom(before)) << "the window did not change after " << keys[i];
            }
        }
    }

    // A click at a point of the window, in window pixels from its top left;
    // with `changesThePicture`, it returns once the window shows its effect.
    void click(int x, int y, bool changesThePicture = false)
    {
        WindowPicture before = readWindow(display_, window_);
        ASSERT_TRUE(tool({ "xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y) }));
        ASSERT_TRUE(tool({ "xdotool", "click", "1" }));
        if (changesThePicture) {
            ASSERT_TRUE(waitForChangeFrom(before)) << "the window did not change after a click at " << x << ", " << y;
        }
    }

    // Waits until the window shows another picture than `before`.
    bool waitForChangeFrom(const WindowPicture& before)
    {
        return waitFor(
            [&] {
                WindowPicture now = readWindow(display_, window_);
                return now.width > 0 && now.pixels != before.pixels;
            },
            effectLimit, 20ms);
    }

    // Reads the game's log until it holds `text`.
    bool waitForLog(const std::string& text) { return readUntil(game_.errorOutput, errors_, text, effectLimit); }
    // The rest of the first line of the log that starts with `start`, once it has come whole.
    std::optional<std::string> waitForLogLine(const std::string& start)
    {
        if (!waitForLog(start))
            return std::nullopt;
        std::size_t from = errors_.find(start) + start.size();
        auto deadline = Clock::now() + effectLimit;
        while (errors_.find('\n', from) == std::string::npos) {
            std::string more;
            if (Clock::now() >= deadline || !readUntil(game_.errorOutput, more, "\n", deadline - Clock::now()))
                return std::nullopt;
            errors_ += more;
        }
        return errors_.substr(from, errors_.find('\n', from) - from);
    }

    std::string settingsText() const
    {
        std::ifstream file(gameData_ / "settings.json");
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    // Waits until the stored settings hold `text`.
    bool waitForSettings(const std::string& text) const
    {
        return waitFor([&] { return settingsText().find(text) != std::string::npos; }, effectLimit, 50ms);
    }

    // Where the board of a window of the default 470 x 835 puts the control
    // of `code`, in scene points; the same board, launched here on the
    // headless backend.
    engine::Vec2 controlCentre(int code)
    {
        setVisibleSize({ 470, 835 });
        if (!board())
            launch();
        auto centre = controlCentreForKeyCode(code);
        EXPECT_TRUE(centre) << "no control sends " << code;
        return centre.value_or(engine::Vec2 {});
    }

    // Starts the game watching a replay, and waits for its first picture.
    void startWatching(const std::string& replayFile)
    {
        openWindow(
            { SNAKE_BINARY, "--replay", replayFile, "--server", uniqueLoopbackAddress() }, "^Snake Tavrin: replay of ");
    }

    // Waits until the window's title is `title`; the last title read.
    std::string waitForTitle(const std::string& title)
    {
        std::string read;
        waitFor(
            [&] {
                auto name = tool({ "xdotool", "getwindowname", window_ });
                read = name ? name->substr(0, name->find('\n')) : "";
                return read == title;
            },
            effectLimit, 50ms);
        return read;
    }

    // A game of the box at the slowest level, recorded by the driver: a
    // turn up, into the wall, about four seconds of play.
    replay::Replay recordBoxGame(const std::string& replayFile)
    {
        std::string scriptFile = (dataDirectory() / "record.script").string();
        std::ofstream(scriptFile) << "set gametype int 1\nset level int 1\nlaunch\nadvance 1\npress -5\nframes 120\n"
                                     "press 2\nadvance 5\nsave-replay "
                                  << replayFile << "\n";
        auto recorder = spawn({ SNAKE_BINARY, "--headless", "--server", uniqueLoopbackAddress(), "--data-dir",
                                  (dataDirectory() / "recorder").string(), "--script", scriptFile },
            {});
        EXPECT_TRUE(recorder);
        if (recorder) {
            EXPECT_EQ(waitForExit(recorder->pid, exitLimit), 0);
        }
        auto game = KeptReplays::readFile(replayFile);
        EXPECT_TRUE(game) << game.error();
        return game ? *game : replay::Replay {};
    }

    std::optional<int> exitStatus()
    {
        auto status = waitForExit(game_.pid, exitLimit);
        if (status)
            game_.pid = -1;
        return status;
    }

    pid_t server_ = -1;
    std::string display_;
    Child game_;
    std::string errors_;
    std::string window_;
    std::filesystem::path gameData_;
};

TEST_F(WindowTest, SettingsKeyThenEnterTogglesSoundAndEscapeOnTheMenuQuits)
{
    startGame();
    pressKeys({ "F3", "Return" });
    EXPECT_TRUE(waitForSettings("\"sound\": false")) << settingsText();
    pressKeys({ "Escape" });
    auto status = exitStatus();
    ASSERT_TRUE(status) << "the game did not quit";
    EXPECT_EQ(*status, 0) << errors_;
}

TEST_F(WindowTest, ClicksOnAWidenedWindowLandOnTheLetterboxedKeys)
{
    engine::Vec2 settingsKey = controlCentre(-7);
    engine::Vec2 leftSoftKey = controlCentre(-5);
    startGame();
    // The default window: the display's dots 3 pixels apart, on whole pixels.
    EXPECT_NE(errors_.find("first picture shown, 470 x 835 pixels"), std::string::npos) << errors_;
    ASSERT_TRUE(tool({ "xdotool", "windowsize", window_, "940", "835" }));
    ASSERT_TRUE(readUntil(game_.errorOutput, errors_, "picture 470 x 835 at (235, 0)", effectLimit)) << errors_;
    // The picture keeps its 470 x 835 points, now between two 235-pixel bars.
    auto windowPoint = [](engine::Vec2 point) {
        return std::pair { 235 + static_cast<int>(point.x), 835 - static_cast<int>(point.y) };
    };
    auto [settingsX, settingsY] = windowPoint(settingsKey);
    click(settingsX, settingsY, true);
    auto [selectX, selectY] = windowPoint(leftSoftKey);
    click(selectX, selectY);
    EXPECT_TRUE(waitForSettings("\"sound\": false")) << settingsText();
    click(100, 400); // on the left bar: nothing
    click(selectX, selectY);
    EXPECT_TRUE(waitForSettings("\"sound\": true")) << settingsText();
}

TEST_F(WindowTest, ClosingTheWindowDuringAGameSavesItAndExitsCleanly)
{
    startGame();
    // "New game" is the first entry of a fresh menu.
    pressKeys({ "Return" });
    ASSERT_TRUE(waitForLog("game: running")) << errors_;
    // The session ending closes the window as its close button does.
    kill(game_.pid, SIGTERM);
    auto status = exitStatus();
    ASSERT_TRUE(status) << "the game did not end";
    EXPECT_EQ(*status, 0) << errors_;
    EXPECT_NE(settingsText().find("\"saved\": true"), std::string::npos) << settingsText();
}

// Unfocused, a running game pauses where it is and saves nothing; focused
// again it waits for a key. Closing it then saves the paused game, with the
// head where the game said it paused.
TEST_F(WindowTest, LosingTheFocusPausesTheGameInPlaceUntilAKey)
{
    startGame();
    auto root = tool({ "xdotool", "search", "--maxdepth", "0", "" });
    ASSERT_TRUE(root && !root->empty());
    std::string elsewhere = root->substr(0, root->find('\n'));

    ASSERT_TRUE(tool({ "xdotool", "windowfocus", window_ }));
    pressKeys({ "Return" });
    ASSERT_TRUE(waitForLog("game: running")) << errors_;
    ASSERT_TRUE(tool({ "xdotool", "windowfocus", elsewhere }));
    auto head = waitForLogLine("game: paused in place, the head at (");
    ASSERT_TRUE(head) << errors_;
    int row = std::stoi(*head);
    int column = std::stoi(head->substr(head->find(", ") + 2));
    EXPECT_EQ(settingsText().find("\"saved\": true"), std::string::npos) << "nothing is saved on losing the focus";
    ASSERT_TRUE(tool({ "xdotool", "windowfocus", window_ }));
    ASSERT_TRUE(waitForLog("window: focus back")) << errors_;
    // Long enough for a running snake (a move every 0.29 s) to move on by
    // some cells; a paused one stays put however long this takes.
    std::this_thread::sleep_for(1200ms);
    kill(game_.pid, SIGTERM);
    auto status = exitStatus();
    ASSERT_TRUE(status) << "the game did not end";
    std::string text = settingsText();
    auto at = text.find("\"snake\": \"");
    ASSERT_NE(at, std::string::npos) << text;
    // The record starts with the head's row and column, two digits each.
    EXPECT_EQ(std::stoi(text.substr(at + 10, 2)), row) << text;
    EXPECT_EQ(std::stoi(text.substr(at + 12, 2)), column) << text;
}

// Hidden (minimised, or unmapped: with no window manager under the test's
// X server there is none to minimise it), the game goes to the background
// as on a phone: saved, and the menu in its place.
TEST_F(WindowTest, HidingTheWindowDuringAGameSavesIt)
{
    startGame();
    ASSERT_TRUE(tool({ "xdotool", "windowfocus", window_ }));
    pressKeys({ "Return" });
    ASSERT_TRUE(waitForLog("game: running")) << errors_;
    ASSERT_TRUE(tool({ "xdotool", "windowunmap", window_ }));
    EXPECT_TRUE(waitForSettings("\"saved\": true")) << settingsText();
}

// Closing the terminal the game was started from (SIGHUP) and Ctrl-C there
// (SIGINT) close the window as the session's end (SIGTERM, above) does: the
// running game is saved and the game exits cleanly.
class WindowSignalTest : public WindowTest, public testing::WithParamInterface<int> { };

TEST_P(WindowSignalTest, SavesTheRunningGameAndExitsCleanly)
{
    startGame();
    pressKeys({ "Return" });
    ASSERT_TRUE(waitForLog("game: running")) << errors_;
    kill(game_.pid, GetParam());
    auto status = exitStatus();
    ASSERT_TRUE(status) << "the game did not end";
    EXPECT_EQ(*status, 0) << errors_;
    EXPECT_NE(settingsText().find("\"saved\": true"), std::string::npos) << settingsText();
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowSignalTest, testing::Values(SIGHUP, SIGINT),
    [](const testing::TestParamInfo<int>& signal) { return std::string(sigabbrev_np(signal.param)); });

// The menu's highlighted row, where every dot is lit, as the window shows
// it at a whole-pixel pitch: each dot must be a dark square with a light
// gap, as the pictures of the headless driver show them. Across the band
// and up it, through the dots' squares, one pixel of each pitch (the one
// the gaps of two neighbours share) is clearly lighter than the others,
// and every pitch looks the same.
TEST_F(WindowTest, TheDisplaysDotsAreDarkSquaresWithALightGapAtWholePixelPitches)
{
    struct Case {
        std::string size;
        int pitch;
    };
    for (const Case& sizeCase : { Case { "", 3 }, Case { "313x557", 2 } }) {
        SCOPED_TRACE("a pitch of " + std::to_string(sizeCase.pitch) + " pixels");
        startGame(sizeCase.size);
        if (HasFatalFailure())
            return;
        // The picture is shown: the X server holds it once the game said so.
        WindowPicture picture = readWindow(display_, window_);
        ASSERT_GT(picture.width, 0) << "cannot read the window's pixels";
        // The longest run of lit dots along a row, and where it starts.
        auto darkRun = [&](int y, int& start) {
            int best = 0;
            for (int x = 0, run = 0; x < picture.width; ++x) {
                run = picture.isLitDot(x, y) ? run + 1 : 0;
                if (run > best) {
                    best = run;
                    start = x - run + 1;
                }
            }
            return best;
        };
        // The band: three pitches of rows with the longest runs of lit dots
        // (a rim of the display may be a longer one, but a thin one).
        int pitch = sizeCase.pitch;
        int span = 3 * pitch;
        std::vector<int> runs(static_cast<std::size_t>(picture.height));
        std::vector<int> starts(runs.size());
        for (int y = 0; y < picture.height; ++y)
            runs[y] = darkRun(y, starts[y]);
        int bandTop = 0;
        int bandLength = 0;
        for (int y = 0; y + span <= picture.height; ++y) {
            int shortest = *std::min_element(runs.begin() + y, runs.begin() + y + span);
            if (shortest > bandLength) {
                bandLength = shortest;
                bandTop = y;
            }
        }
        ASSERT_GT(bandLength, 40 * pitch) << "no highlighted row on the menu";
        int bandStart = *std::max_element(starts.begin() + bandTop, starts.begin() + bandTop + span);
        int left = bandStart + bandLength / 2 - span;
        int top = bandTop;
        // Through the dots' squares: the darkest row and column of a pitch.
        auto darkestLine = [&](bool row) {
            int best = 0;
            int bestSum = 1 << 30;
            for (int line = 0; line < pitch; ++line) {
                int sum = 0;
                for (int along = 0; along < span; ++along)
                    sum += row ? picture.at(left + along, top + line) : picture.at(left + line, top + along);
                if (sum < bestSum) {
                    bestSum = sum;
                    best = line;
                }
            }
            return best;
        };
        for (bool across : { true, false }) {
            SCOPED_TRACE(across ? "across the band" : "up the band");
            int line = darkestLine(across);
            std::vector<int> profile;
            for (int along = 0; along < span; ++along)
                profile.push_back(across ? picture.at(left + along, top + line) : picture.at(left + line, top + along));
            for (int at = pitch; at < span; ++at)
                EXPECT_EQ(profile[at], profile[at - pitch]) << "the dots are not alike at " << at;
            int gap = static_cast<int>(std::max_element(profile.begin(), profile.begin() + pitch) - profile.begin());
            for (int at = 0; at < pitch; ++at) {
                if (at != gap) {
                    EXPECT_GE(profile[gap] - profile[at], 16)
                        << "the gap is not one light pixel: " << profile[gap] << " beside " << profile[at];
                }
            }
        }
        stop(game_.pid);
        game_.pid = -1;
        close(game_.errorOutput);
        game_.errorOutput = -1;
        errors_.clear();
    }
}

// Where a window lies on the screen: its centre, in screen pixels.
struct ScreenCentre {
    int x = 0;
    int y = 0;
};

std::optional<ScreenCentre> centreOnScreen(Display* connection, Window id)
{
    XWindowAttributes attributes;
    int x = 0;
    int y = 0;
    Window child = 0;
    if (!XGetWindowAttributes(connection, id, &attributes)
        || !XTranslateCoordinates(connection, id, DefaultRootWindow(connection), 0, 0, &x, &y, &child))
        return std::nullopt;
    return ScreenCentre { x + attributes.width / 2, y + attributes.height / 2 };
}

// The shown box of the game's window (a top-level window transient for it),
// and its centre and the window's; empty while there is none.
std::optional<std::pair<ScreenCentre, ScreenCentre>> boxAndWindowCentres(
    const std::string& display, const std::string& window)
{
    Window owner = std::stoul(window);
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection)
        return std::nullopt;
    std::optional<std::pair<ScreenCentre, ScreenCentre>> centres;
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(connection, DefaultRootWindow(connection), &rootReturn, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !centres; ++i) {
            Window forWindow = 0;
            XWindowAttributes attributes;
            if (children[i] == owner || !XGetTransientForHint(connection, children[i], &forWindow) || forWindow != owner
                || !XGetWindowAttributes(connection, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            auto box = centreOnScreen(connection, children[i]);
            auto game = centreOnScreen(connection, owner);
            if (box && game)
                centres = std::make_pair(*box, *game);
        }
        if (children)
            XFree(children);
    }
    XCloseDisplay(connection);
    return centres;
}

// The width of a box shown beside the game's window, if one shows.
std::optional<int> boxWidthBeside(const std::string& display, Window gameWindow)
{
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection)
        return std::nullopt;
    std::optional<int> width;
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(connection, DefaultRootWindow(connection), &rootReturn, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (children[i] != gameWindow && XGetWindowAttributes(connection, children[i], &attributes)
                && attributes.map_state == IsViewable)
                width = attributes.width;
        }
        if (children)
            XFree(children);
    }
    XCloseDisplay(connection);
    return width;
}

// The leaderboard key opens its box over the middle of the game's window,
// no wider than the window, with scores of both game types and a button to
// watch a best game; while it is open the game runs on: the settings key and
// Enter still switch the sound off.
TEST_F(WindowTest, TheLeaderboardBoxOpensOverTheMiddleOfTheWindowAndTheGameRunsOn)
{
    // A best game of the box, played by the driver where the window's game
    // keeps its files, and scores of both game types.
    std::filesystem::path data = dataDirectory() / "window-game";
    std::string scriptFile = (dataDirectory() / "best.script").string();
    std::ofstream(scriptFile) << "set gametype int 1\nset level int 8\nlaunch\nadvance 1\npress -5\nframes 1\n"
                                 "press 8\nframes 12\npress 4\nadvance 10\n";
    auto recorder = spawn({ SNAKE_BINARY, "--headless", "--server", uniqueLoopbackAddress(), "--data-dir",
                              data.string(), "--script", scriptFile },
        {});
    ASSERT_TRUE(recorder);
    ASSERT_EQ(waitForExit(recorder->pid, exitLimit), 0);
    ASSERT_TRUE(std::filesystem::exists(data / "best-1.strp"));
    std::ofstream(data / "leaderboard.json")
        << R"({"0":[{"score":12345678,"date":"2026-12-31","level":9},{"score":40,"date":"2026-12-30"}],)"
           R"("1":[{"score":99999,"date":"2027-01-01","level":1}]})";
    startGame();
    if (HasFatalFailure())
        return;
    pressKeys({ "F4" });
    std::optional<std::pair<ScreenCentre, ScreenCentre>> centres;
    // The box is placed over the window a frame or two after it shows.
    waitFor(
        [&] {
            centres = boxAndWindowCentres(display_, window_);
            return centres && std::abs(centres->first.x - centres->second.x) <= 1
                && std::abs(centres->first.y - centres->second.y) <= 1;
        },
        effectLimit, 50ms);
    ASSERT_TRUE(centres) << "no box over the window; the game said:\n" << errors_;
    EXPECT_NEAR(centres->first.x, centres->second.x, 1);
    EXPECT_NEAR(centres->first.y, centres->second.y, 1);
    Window gameWindow = std::stoul(window_);
    auto boxWidth = boxWidthBeside(display_, gameWindow);
    Display* connection = XOpenDisplay(display_.c_str());
    ASSERT_TRUE(connection);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(connection, gameWindow, &attributes));
    XCloseDisplay(connection);
    ASSERT_TRUE(boxWidth);
    EXPECT_LE(*boxWidth, attributes.width) << "the box is wider than the window";
    pressKeys({ "F3", "Return" });
    EXPECT_TRUE(waitForSettings("\"sound\": false")) << settingsText();
}

// A second game on the same data directory is refused with a box that names
// the directory; its lines are wrapped, so that the box fits a screen of
// 1,024 pixels, whatever the directory's name. The refused game has nothing
// to keep: the session's end (SIGTERM) and Ctrl-C (SIGINT) end it and take
// its box away.
class WindowRefusalTest : public WindowTest, public testing::WithParamInterface<int> { };

TEST_P(WindowRefusalTest, TheAlreadyRunningBoxFitsANarrowScreenAndASignalEndsIt)
{
    startGame();
    if (HasFatalFailure())
        return;
    Window gameWindow = std::stoul(window_);
    auto second = spawn({ SNAKE_BINARY, "--data-dir", gameData_.string(), "--server", uniqueLoopbackAddress() },
        { "DISPLAY=" + display_, "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=x11" }, -1, false, true);
    ASSERT_TRUE(second);
    std::optional<int> width;
    waitFor(
        [&] {
            width = boxWidthBeside(display_, gameWindow);
            return width.has_value();
        },
        effectLimit, 50ms);
    if (!width) {
        kill(-second->pid, SIGKILL);
        waitForExit(second->pid, exitLimit);
    }
    ASSERT_TRUE(width) << "no box for the second game";
    EXPECT_LE(*width, 1024);

    kill(second->pid, GetParam());
    auto status = waitForExit(second->pid, exitLimit);
    if (!status) {
        kill(-second->pid, SIGKILL);
        waitForExit(second->pid, exitLimit);
    }
    ASSERT_TRUE(status) << "the refused game stayed after " << sigabbrev_np(GetParam());
    EXPECT_EQ(*status, 128 + GetParam());
    std::optional<int> left = width;
    waitFor(
        [&] {
            left = boxWidthBeside(display_, gameWindow);
            return !left;
        },
        effectLimit, 50ms);
    if (left)
        kill(-second->pid, SIGKILL);
    EXPECT_FALSE(left) << "the box stayed after its game ended";
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowRefusalTest, testing::Values(SIGTERM, SIGINT),
    [](const testing::TestParamInfo<int>& signal) { return std::string(sigabbrev_np(signal.param)); });

// A game recorded by the driver, watched in the window: held, stepped one
// frame, sped up, it reaches the end its replay says, frame and score.
TEST_F(WindowTest, AWatchedReplayHoldsStepsAndReachesItsEnd)
{
    std::string replayFile = (dataDirectory() / "watched.strp").string();
    std::optional<replay::Replay> game = recordBoxGame(replayFile);
    ASSERT_EQ(game->ending, replay::Ending::Died);

    startWatching(replayFile);
    const std::string title = "Snake Tavrin: replay of a Box game, level 1 (watched.strp) - ";
    ASSERT_TRUE(waitForLog("replay: watching a game of level 1, game type 1, 1 inputs")) << errors_;
    pressKeys({ "space" });
    auto held = waitForLogLine("replay: held at frame ");
    ASSERT_TRUE(held) << errors_;
    unsigned heldAt = static_cast<unsigned>(std::stoul(*held));
    ASSERT_LT(heldAt, game->finalStep) << "held before the end";
    EXPECT_EQ(waitForTitle(title + "1x, held"), title + "1x, held");
    pressKeys({ "period" });
    EXPECT_TRUE(waitForLog("replay: frame " + std::to_string(heldAt + 1) + "\n")) << errors_;
    pressKeys({ "space", "plus" });
    EXPECT_TRUE(waitForLog("replay: speed 2x")) << errors_;
    EXPECT_EQ(waitForTitle(title + "2x"), title + "2x");
    EXPECT_TRUE(waitForLog("replay: the end at frame " + std::to_string(game->finalStep) + ": score "
        + std::to_string(game->finalScore) + ", the snake died"))
        << errors_;
    EXPECT_EQ(waitForTitle(title + "2x, at its end"), title + "2x, at its end");
    // Held at its end, Escape still leaves.
    pressKeys({ "Escape" });
    EXPECT_EQ(exitStatus(), 0) << errors_;
}

// Escape leaves a replay while it plays, and while it is held.
TEST_F(WindowTest, EscapeLeavesAWatchedReplayAtAnyMoment)
{
    std::string replayFile = (dataDirectory() / "left.strp").string();
    recordBoxGame(replayFile);
    if (HasFailure())
        return;
    for (bool held : { false, true }) {
        startWatching(replayFile);
        if (HasFatalFailure())
            return;
        if (held) {
            pressKeys({ "space" });
            ASSERT_TRUE(waitForLog("replay: held at frame ")) << errors_;
        }
        pressKeys({ "Escape" });
        EXPECT_TRUE(waitForLog("replay: left at frame ")) << errors_;
        auto status = exitStatus();
        EXPECT_EQ(status, 0) << (held ? "held: " : "playing: ") << errors_;
        if (!status)
            stop(game_.pid);
        close(game_.errorOutput);
        game_ = {};
        errors_.clear();
    }
}

} // namespace

#endif
