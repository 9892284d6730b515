/*
 * Carries out script commands on a game that runs on the headless backend. run() looks the first
 * word up in the commands table, which names the handler and tells whether "launch" must have come
 * before. A handler checks its arguments, acts through the runtime, the frame runner or the
 * engine's shared objects, and answers success or a message for the script's author. The
 * constructor sets up process-wide state and the destructor resets it, so two sessions must not
 * overlap.
 */
#include "app/HeadlessSession.h"

#include "app/HeadlessDump.h"
#include "app/StateSections.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Settings.h"
#include "game/GameScreen.h"
#include "host/RecordingHost.h"
#include "launch/GameServices.h"
#include "launch/KeptReplays.h"
#include "launch/ProcessState.h"
#include "shell/Board.h"
#include "shell/Scale.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

namespace {

// The most game time one "advance" runs: a day, five million frames.
constexpr double longestAdvance = 86400;

} // namespace

HeadlessSession::HeadlessSession(const AppOptions& options, const std::string& resourceRoot, std::ostream& out,
    std::string dataDirectory, bool temporary)
    : options_(options)
    , out_(out)
    , dataDirectory_(std::move(dataDirectory))
    , temporary_(temporary)
{
    // Reads the member dataDirectory_, since the parameter has been moved from by now.
    setUpProcess(
        { resourceRoot, dataDirectory_, options.iosLayout, options.serverHost, std::make_unique<RecordingHost>() });
    auto& director = engine::Director::instance();
    runtime_ = std::make_unique<engine::HeadlessRuntime>(options.size.value_or(engine::Size { 720, 1280 }));
    auto recording = std::make_unique<engine::RecordingHttpClient>(createGameHttpClient());
    // The director takes ownership of the client below; http_ only borrows it, and is valid only
    // while the director keeps that client.
    http_ = recording.get();
    director.setHttpClient(std::move(recording));
}

HeadlessSession::~HeadlessSession()
{
    // The pace is taken off before the player goes, so the runner is never left paced by a replay
    // without a player. The directory is removed last, after the teardown of everything that may
    // still use it.
    runner_.setPace(nullptr);
    player_.reset();
    resetProcessState();
    if (temporary_) {
        std::error_code ignored;
        std::filesystem::remove_all(dataDirectory_, ignored);
    }
}

bool HeadlessSession::hasEnded() const
{
    return engine::Director::instance().hasEnded();
}

HeadlessSession::Result HeadlessSession::launch(const ScriptLine& line)
{
    if (auto error = wrongArguments(line, 0, "launch"))
        return *error;
    // A second launch is refused, as the application and the process state are set up for one
    // launch per session.
    if (launched_)
        return badLine("the game is launched already");
    launched_ = true;
    application_.didFinishLaunching();
    // One pixel a point, drawn as the desktop window and the embedded game
    // draw it: where the dots come out whole pixels, so does every image.
    runtime_->setWholePixelPlacement(displayDotsOnWholePixels(1.0f));
    return {};
}

HeadlessSession::Result HeadlessSession::frames(const ScriptLine& line)
{
    if (auto error = wrongArguments(line, 1, "frames N"))
        return *error;
    int count = 0;
    if (!parseInt(line.words[1], count) || count < 0)
        return badLine("expected \"frames N\" with a whole number N >= 0");
    // Frames go through the runner, not straight to the runtime, so that a playing replay can hand
    // in its inputs between them. A count of 0 is accepted and asks for no frames.
    runner_.runFrames(count);
    return {};
}

HeadlessSession::Result HeadlessSession::advance(const ScriptLine& line)
{
    if (auto error = wrongArguments(line, 1, "advance S"))
        return *error;
    double seconds = 0;
    if (!parseNumber(line.words[1], seconds) || seconds < 0)
        return badLine("expected \"advance S\" with a number of seconds >= 0");
    // The limit itself is allowed: 86400 runs, 86401 is refused. The cast to int makes the message
    // say 86400 and not 86400.000000.
    if (seconds > longestAdvance)
        return badLine("expected \"advance S\" with at most " + std::to_string(int(longestAdvance))
            + " seconds (a day of game time), not " + line.words[1]);
    runner_.runFrames(engine::HeadlessRuntime::framesFor(seconds));
    return {};
}

HeadlessSession::Result HeadlessSession::touchDown(const ScriptLine& line)
{
    auto points = parsePoints(line.words, "touch-down X Y [X Y ...]");
    if (!points)
        return badLine(points.error());
    // All points of the line go down in one call, which is how a script makes a touch with several
    // fingers.
    runtime_->touchDown(*points);
    return {};
}

HeadlessSession::Result HeadlessSession::touchUp(const ScriptLine& line)
{
    auto points = parsePoints(line.words, "touch-up X Y [X Y ...]");
    if (!points)
        return badLine(points.error());
    runtime_->touchUp(*points);
    return {};
}

HeadlessSession::Result HeadlessSession::tap(const ScriptLine& line)
{
    if (auto error = wrongArguments(line, 2, "tap X Y"))
        return *error;
    auto points = parsePoints(line.words, "tap X Y");
    if (!points)
        return badLine(points.error());
    // The count check above leaves exactly one X Y pair, so front() is the whole list.
    runtime_->tap(points->front());
    return {};
}

HeadlessSession::Result HeadlessSession::press(const ScriptLine& line)
{
    if (auto error = wrongArguments(line, 1, "press CODE"))
        return *error;
    int code = 0;
    if (!parseInt(line.words[1], code))
        return badLine("expected \"press CODE\" with a whole-number key code");
    // Looked up at the moment of the press, so the result follows the layout then on the board.
    // Unlike a desktop key, which is ignored when no control sends its code, the command fails and
    // stops the script.
    auto centre = controlCentreForKeyCode(code);
    if (!centre)
        return badLine("no control on the board sends key code " + line.words[1]);
    runtime_->tap(*centre);
    return {};
}

HeadlessSession::Result HeadlessSession::back(const ScriptLine& line)
{
    if (auto error = wrongArguments(line, 0, "back"))
        return *error;
    // Only a release is sent; there is no press before it.
    runtime_->releaseKey(engine::KeyCode::Back);
    return {};
}

HeadlessSession::Result HeadlessSession::background(const ScriptLine& line)
{
    if (auto error = wrongArguments(line, 0, "background"))
        return *error;
    runner_.enterBackground();
    return {};
}

HeadlessSession::Result HeadlessSession::foreground(const ScriptLine& line)
{
    if (auto error = wrongArguments(line, 0, "foreground"))
        return *error;
    runner_.enterForeground();
    return {};
}

HeadlessSession::Result HeadlessSession::waitHttp(const ScriptLine& line)
{
    if (line.arguments() > 1)
        return badLine("expected \"wait-http [S]\"");
    double seconds = 20;
    // The count is tested first, so words[1] is read only when it exists; without it the wait is
    // at most 20 seconds.
    if (line.arguments() == 1 && (!parseNumber(line.words[1], seconds) || seconds < 0))
        return badLine("expected \"wait-http [S]\" with a number of seconds >= 0");
    // Running out of time is not an error: the command succeeds even when requests are still in
    // flight.
    waitForHttp(seconds);
    return {};
}

HeadlessSession::Result HeadlessSession::replay(const ScriptLine& line)
{
    if (line.arguments() < 1)
        return badLine("expected \"replay FILE\"");
    // The path is the rest of the line, not one word, so it may contain spaces.
    auto game = KeptReplays::readFile(line.restOfLine());
    if (!game)
        return badLine(game.error());
    // The file has been read by now, so an unreadable one leaves the current replay alone. From
    // here on the old replay is gone, even if the new one fails to start.
    runner_.setPace(nullptr);
    player_.reset();
    auto player = std::make_unique<ReplayPlayer>(std::move(*game));
    auto started = player->start();
    if (!started)
        return badLine(started.error());
    // Kept only once it has started, so a dump never shows a replay that failed to start.
    player_ = std::move(player);
    // Frames one at a time while it plays, so that its inputs reach the
    // game before the frame of their step.
    runner_.setPace(&replayInputs_);
    return {};
}

HeadlessSession::Result HeadlessSession::saveReplay(const ScriptLine& line)
{
    if (line.arguments() < 1)
        return badLine("expected \"save-replay FILE\"");
    std::optional<replay::Replay> game;
    Board* board = Board::getInstance();
    // A game on the screen comes first, recorded up to now with its present score. The
    // isGameScreen() test is what justifies the static_cast.
    if (board && board->currentScreen() && board->currentScreen()->isGameScreen()) {
        auto& screen = static_cast<GameScreen&>(*board->currentScreen());
        game = screen.recorder().soFar(screen.rules().score);
    }
    // Otherwise the game held by KeptReplays is written, so the command also works away from the
    // game screen.
    if (!game)
        game = KeptReplays::last();
    if (!game)
        return badLine("no game has been recorded yet");
    auto written = engine::FileUtils::writeFileAtomically(line.restOfLine(), replay::encode(*game));
    if (!written)
        return badLine("cannot write the replay: " + written.error());
    return {};
}

HeadlessSession::Result HeadlessSession::screenshot(const ScriptLine& line)
{
    if (line.arguments() < 1)
        return badLine("expected \"screenshot FILE\"");
    std::string path = line.restOfLine();
    auto saved = runtime_->saveScreenshot(path);
    if (!saved)
        return badLine("cannot write the screenshot: " + saved.error());
    return {};
}

HeadlessSession::Result HeadlessSession::dumpState(const ScriptLine& line)
{
    if (auto error = wrongArguments(line, 0, "dump"))
        return *error;
    // The player is null until a replay has started, and the dump then leaves its section out.
    writeDump(out_, *runtime_, *http_, player_.get());
    return {};
}

HeadlessSession::Result HeadlessSession::quit(const ScriptLine& line)
{
    if (auto error = wrongArguments(line, 0, "quit"))
        return *error;
    // Only sets a flag: the driver reads it through quitRequested() after the command and stops
    // reading the script.
    quit_ = true;
    return {};
}

HeadlessSession::Result HeadlessSession::set(const ScriptLine& script)
{
    const std::vector<std::string>& words = script.words;
    const std::string& line = script.text;
    // Three words are enough at this point, because "set KEY string" with nothing after it stores
    // an empty string.
    if (words.size() < 3)
        return badLine("expected \"set KEY bool|int|string VALUE\"");
    const std::string& key = words[1];
    const std::string& type = words[2];
    auto& settings = engine::Settings::instance();
    if (type == "string") {
        // The value is the rest of the line after the type and one space.
        std::size_t at = line.find(type, line.find(key, line.find("set") + 3) + key.size()) + type.size();
        // The searches run in turn past "set", the key and the type, so a key named "string" is
        // not taken for the type. In "set name string a b" the key is found at 4 and the type at
        // 9, so at is 15 and the value starts at 16: "a b". Further spaces after the first belong
        // to the value. With nothing after the type, at equals the line's size and the value is
        // empty.
        std::string value = at < line.size() ? line.substr(at + 1) : std::string();
        // std::getline leaves the carriage return of a script with Windows line ends, which must
        // not become part of the value.
        if (!value.empty() && value.back() == '\r')
            value.pop_back();
        settings.setString(key, value);
        return {};
    }
    if (words.size() != 4)
        return badLine("expected \"set KEY " + type + " VALUE\"");
    if (type == "bool") {
        if (words[3] != "true" && words[3] != "false")
            return badLine("expected true or false, not \"" + words[3] + "\"");
        // The check above leaves only "true" and "false", so one comparison decides the value.
        settings.setBool(key, words[3] == "true");
    } else if (type == "int") {
        int value = 0;
        if (!parseInt(words[3], value))
            return badLine("expected a whole number, not \"" + words[3] + "\"");
        settings.setInt(key, value);
    } else {
        return badLine("expected the type bool, int or string, not \"" + type + "\"");
    }
    return {};
}

void HeadlessSession::waitForHttp(double seconds)
{
    // The deadline is in real time, as network answers do not follow game time. With 0 seconds it
    // has passed at once, and no frame runs.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    auto& director = engine::Director::instance();
    while (http_->requestsInFlight() > 0 && std::chrono::steady_clock::now() < deadline) {
        // Frames keep running during the wait, so that tasks queued for the director are carried
        // out; game time therefore moves on too.
        runner_.runFrames(1);
        if (director.hasEnded())
            return;
        // Sleeps only when no task is queued: a queued one is handled by the next frame without
        // delay, while an idle wait neither spins the processor nor races through game time.
        if (director.pendingTaskCount() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The flag marks commands refused before "launch". "set" is free of it, so that settings can be in
// place when the game starts. The first matching name wins, so names must be unique.
const HeadlessSession::Command HeadlessSession::commands[] = {
    { "set", false, &HeadlessSession::set },
    { "launch", false, &HeadlessSession::launch },
    { "frames", false, &HeadlessSession::frames },
    { "advance", false, &HeadlessSession::advance },
    { "touch-down", true, &HeadlessSession::touchDown },
    { "touch-up", true, &HeadlessSession::touchUp },
    { "tap", true, &HeadlessSession::tap },
    { "press", true, &HeadlessSession::press },
    { "back", true, &HeadlessSession::back },
    { "background", true, &HeadlessSession::background },
    { "foreground", true, &HeadlessSession::foreground },
    { "wait-http", false, &HeadlessSession::waitHttp },
    { "replay", true, &HeadlessSession::replay },
    { "save-replay", false, &HeadlessSession::saveReplay },
    { "screenshot", false, &HeadlessSession::screenshot },
    { "dump", false, &HeadlessSession::dumpState },
    { "quit", false, &HeadlessSession::quit },
};

engine::Result<void> HeadlessSession::run(const std::vector<std::string>& words, const std::string& text)
{
    ScriptLine line { words, text };
    for (const Command& command : commands) {
        // Needs at least one word; the driver skips blank lines before calling.
        if (words[0] != command.name)
            continue;
        if (command.needsLaunch && !launched_)
            return badLine("\"" + words[0] + "\" needs \"launch\" first");
        return (this->*command.run)(line);
    }
    // Reached only when no name matched, since a match returns from within the loop.
    return badLine("unknown command \"" + words[0] + "\"");
}
