/*
 * Plays the game from a text script with no window and prints its state as JSON when the script
 * asks for it. runHeadlessDriver picks the stream, and runHeadlessScript prepares and locks the
 * data directory, builds a HeadlessSession and feeds it one line at a time. The session looks up
 * the first word in a command table and calls the member function found there, which drives the
 * runtime, the AppDelegate or the settings. A handler returns an error for a bad line, and the
 * first error stops the run. The session's constructor sets up the process-wide state and its
 * destructor resets it.
 */
#include "app/HeadlessDriver.h"

#include "app/DesktopPaths.h"
#include "app/ReplayPlayer.h"
#include "app/StateSections.h"
#include "engine/Director.h"
#include "engine/DirectoryLock.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/headless/HeadlessRuntime.h"
#include "engine/headless/RecordingHttpClient.h"
#include "game/GameScreen.h"
#include "host/RecordingHost.h"
#include "launch/GameServices.h"
#include "launch/KeptReplays.h"
#include "launch/ProcessState.h"
#include "shell/AppDelegate.h"
#include "shell/Board.h"
#include "shell/SettingsKeys.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

// The most game time one "advance" runs: a day, five million frames.
constexpr double longestAdvance = 86400;

// A bad line: what was expected, for the message that stops the run.
engine::Error badLine(std::string message)
{
    return engine::makeError(std::move(message));
}

// Splits at whitespace, so a run of blanks makes no empty words, and the '\r' of a line that ends
// in "\r\n" is dropped instead of staying on the last word.
std::vector<std::string> splitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream stream(line);
    std::string word;
    while (stream >> word)
        words.push_back(word);
    return words;
}

// Succeeds only when the whole text is one number that fits an int: "12x" leaves `end` short of
// the text's end, and a number too large gives a range error. std::from_chars takes neither
// leading blanks nor a '+'.
bool parseInt(const std::string& text, int& value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// std::from_chars also reads "inf" and "nan". The isfinite test turns them away here, because a
// range check such as `seconds < 0` is false for a NaN and would let it through.
bool parseNumber(const std::string& text, double& value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

class HeadlessSession {
public:
    // `dataDirectory` is made and locked by the caller; `temporary` removes
    // it at the end.
    HeadlessSession(const AppOptions& options, const std::string& resourceRoot, std::ostream& out,
        std::string dataDirectory, bool temporary)
        : options_(options)
        , out_(out)
        , dataDirectory_(std::move(dataDirectory))
        , temporary_(temporary)
    {
        // This comes first because setUpProcess resets the director, and the runtime and the HTTP
        // client below are meant for the director as it is after that. The path is read from
        // dataDirectory_, since the parameter has been moved from by now.
        setUpProcess(
            { resourceRoot, dataDirectory_, options.iosLayout, options.serverHost, std::make_unique<RecordingHost>() });
        auto& director = engine::Director::instance();
        runtime_ = std::make_unique<engine::HeadlessRuntime>(options.size.value_or(engine::Size { 720, 1280 }));
        auto recording = std::make_unique<engine::RecordingHttpClient>(createGameHttpClient());
        // The director owns the client once it is handed over. This plain pointer stays behind so
        // that dump and waitForHttp can ask about requests, and it is good only while the director
        // keeps that client.
        http_ = recording.get();
        director.setHttpClient(std::move(recording));
    }

    // The order matters: the player goes while the scene still stands, then the director and the
    // settings are taken down, and only then is a temporary directory deleted. A failed deletion
    // is ignored, and a directory named in the options is left in place.
    ~HeadlessSession()
    {
        player_.reset();
        resetProcessState();
        if (temporary_) {
            std::error_code ignored;
            std::filesystem::remove_all(dataDirectory_, ignored);
        }
    }

    bool hasEnded() const { return engine::Director::instance().hasEnded(); }
    bool quitRequested() const { return quit_; }

    // One line of the script: its words and the whole text.
    struct Line {
        // Both members refer to the caller's strings, so a Line must not outlive the call to run
        // that made it.
        const std::vector<std::string>& words;
        const std::string& text;
        // The command itself is the first word, hence one less: "tap 10 20" has two arguments.
        // With no words the subtraction would wrap round, so blank lines have to be skipped before
        // a Line is made.
        std::size_t arguments() const { return words.size() - 1; }
    };

    // Runs one line: a command and its arguments.
    [[nodiscard]] engine::Result<void> run(const std::vector<std::string>& words, const std::string& text);

private:
    using Result = engine::Result<void>;
    struct Command {
        const char* name;
        // Checked once, where the command is dispatched, so the handlers do not test for the
        // launch themselves.
        bool needsLaunch;
        Result (HeadlessSession::*run)(const Line&);
    };
    // Every command of the script, in the order the driver's page lists them.
    static const Command commands[];

    // Answers an error that quotes the usage when the count differs, and nothing when it fits:
    // "tap 10" has one argument where two are expected. Commands with optional arguments or a file
    // name check their own counts.
    static std::optional<engine::Error> wrongArguments(const Line& line, std::size_t count, const char* usage)
    {
        if (line.arguments() != count)
            return badLine(std::string("expected \"") + usage + "\"");
        return std::nullopt;
    }

    Result launch(const Line& line)
    {
        if (auto error = wrongArguments(line, 0, "launch"))
            return *error;
        // didFinishLaunching runs once a session; launched_ is never cleared, so not even
        // "background" makes a second launch possible.
        if (launched_)
            return badLine("the game is launched already");
        launched_ = true;
        application_.didFinishLaunching();
        return {};
    }

    Result frames(const Line& line)
    {
        if (auto error = wrongArguments(line, 1, "frames N"))
            return *error;
        int count = 0;
        if (!parseInt(line.words[1], count) || count < 0)
            return badLine("expected \"frames N\" with a whole number N >= 0");
        runFrames(count);
        return {};
    }

    Result advance(const Line& line)
    {
        if (auto error = wrongArguments(line, 1, "advance S"))
            return *error;
        double seconds = 0;
        if (!parseNumber(line.words[1], seconds) || seconds < 0)
            return badLine("expected \"advance S\" with a number of seconds >= 0");
        // Tested before the seconds are turned into frames, so framesFor is given at most 86400.
        // Exactly a day is still accepted.
        if (seconds > longestAdvance)
            return badLine("expected \"advance S\" with at most " + std::to_string(int(longestAdvance))
                + " seconds (a day of game time), not " + line.words[1]);
        runFrames(engine::HeadlessRuntime::framesFor(seconds));
        return {};
    }

    Result touchDown(const Line& line)
    {
        auto points = parsePoints(line.words, "touch-down X Y [X Y ...]");
        if (!points)
            return badLine(points.error());
        runtime_->touchDown(*points);
        return {};
    }

    Result touchUp(const Line& line)
    {
        auto points = parsePoints(line.words, "touch-up X Y [X Y ...]");
        if (!points)
            return badLine(points.error());
        runtime_->touchUp(*points);
        return {};
    }

    Result tap(const Line& line)
    {
        // parsePoints alone would accept several pairs, so the count is held to one pair first. A
        // successful parse has at least one point, which is what makes front() valid below.
        if (auto error = wrongArguments(line, 2, "tap X Y"))
            return *error;
        auto points = parsePoints(line.words, "tap X Y");
        if (!points)
            return badLine(points.error());
        runtime_->tap(points->front());
        return {};
    }

    Result press(const Line& line)
    {
        if (auto error = wrongArguments(line, 1, "press CODE"))
            return *error;
        int code = 0;
        if (!parseInt(line.words[1], code))
            return badLine("expected \"press CODE\" with a whole-number key code");
        // The key code is not sent as a key. The control that sends it is looked up and its centre
        // tapped, so the press reaches the game by way of a touch, and a code with no control on
        // the board is an error.
        auto centre = controlCentreForKeyCode(code);
        if (!centre)
            return badLine("no control on the board sends key code " + line.words[1]);
        runtime_->tap(*centre);
        return {};
    }

    Result back(const Line& line)
    {
        if (auto error = wrongArguments(line, 0, "back"))
            return *error;
        // Back is sent as a release alone, with no press before it.
        runtime_->releaseKey(engine::KeyCode::Back);
        return {};
    }

    Result background(const Line& line)
    {
        if (auto error = wrongArguments(line, 0, "background"))
            return *error;
        application_.didEnterBackground();
        return {};
    }

    Result foreground(const Line& line)
    {
        if (auto error = wrongArguments(line, 0, "foreground"))
            return *error;
        application_.willEnterForeground();
        return {};
    }

    Result waitHttp(const Line& line)
    {
        if (line.arguments() > 1)
            return badLine("expected \"wait-http [S]\"");
        // These are seconds of real time, unlike those of "advance", which are game time. Without
        // an argument the wait is at most 20 of them.
        double seconds = 20;
        if (line.arguments() == 1 && (!parseNumber(line.words[1], seconds) || seconds < 0))
            return badLine("expected \"wait-http [S]\" with a number of seconds >= 0");
        waitForHttp(seconds);
        return {};
    }

    // The rest of the line after the command: a file name, spaces and all.
    static std::string restOfLine(const Line& line)
    {
        // The first match of the command is the command itself, as only blanks can stand before
        // it. From "  screenshot  my shot.png \r" this leaves "  my shot.png \r", and the two
        // trims make that "my shot.png". Callers check first that there is an argument.
        std::string rest = line.text.substr(line.text.find(line.words[0]) + line.words[0].size());
        rest.erase(0, rest.find_first_not_of(" \t"));
        rest.erase(rest.find_last_not_of(" \t\r") + 1);
        return rest;
    }

    // Frames one at a time while a replay plays, so that its inputs reach
    // the game before the frame of their step.
    void runFrames(int count)
    {
        // With no replay there is nothing to hand over between frames, so the runtime gets the
        // whole count in one call.
        if (!player_) {
            runtime_->runFrames(count);
            return;
        }
        auto& director = engine::Director::instance();
        // The end is looked for before every frame, since the frame before may have ended the
        // game; the rest of the count is then dropped.
        for (int i = 0; i < count && !director.hasEnded(); ++i) {
            player_->beforeFrame();
            runtime_->runFrames(1);
        }
    }

    Result replay(const Line& line)
    {
        if (line.arguments() < 1)
            return badLine("expected \"replay FILE\"");
        auto game = KeptReplays::readFile(restOfLine(line));
        if (!game)
            return badLine(game.error());
        // The old player has to go before the new one starts: its destructor turns the
        // playing-back flag off, and run later it would do so under the new replay. If the new
        // replay cannot start, no replay is playing afterwards.
        player_.reset();
        auto player = std::make_unique<ReplayPlayer>(std::move(*game));
        auto started = player->start();
        if (!started)
            return badLine(started.error());
        player_ = std::move(player);
        return {};
    }

    // The game on display so far, else the last one that left the screen.
    Result saveReplay(const Line& line)
    {
        if (line.arguments() < 1)
            return badLine("expected \"save-replay FILE\"");
        std::optional<replay::Replay> game;
        Board* board = Board::getInstance();
        // isGameScreen is what makes the cast below valid. Before the launch, or on another
        // screen, `game` stays empty and the kept replay is tried instead.
        if (board && board->currentScreen() && board->currentScreen()->isGameScreen()) {
            auto& screen = static_cast<GameScreen&>(*board->currentScreen());
            game = screen.recorder().soFar(screen.rules().score);
        }
        if (!game)
            game = KeptReplays::last();
        if (!game)
            return badLine("no game has been recorded yet");
        auto written = engine::FileUtils::writeFileAtomically(restOfLine(line), replay::encode(*game));
        if (!written)
            return badLine("cannot write the replay: " + written.error());
        return {};
    }

    Result screenshot(const Line& line)
    {
        if (line.arguments() < 1)
            return badLine("expected \"screenshot FILE\"");
        std::string path = restOfLine(line);
        auto saved = runtime_->saveScreenshot(path);
        if (!saved)
            return badLine("cannot write the screenshot: " + saved.error());
        return {};
    }

    Result dumpState(const Line& line)
    {
        if (auto error = wrongArguments(line, 0, "dump"))
            return *error;
        dump();
        return {};
    }

    Result quit(const Line& line)
    {
        if (auto error = wrongArguments(line, 0, "quit"))
            return *error;
        quit_ = true;
        return {};
    }

    Result set(const Line& line) { return runSet(line.words, line.text); }

    [[nodiscard]] engine::Result<void> runSet(const std::vector<std::string>& words, const std::string& line)
    {
        // Three words are enough at this point because a string may be empty: "set KEY string"
        // stores an empty value. The other types ask for exactly four words further down.
        if (words.size() < 3)
            return badLine("expected \"set KEY bool|int|string VALUE\"");
        const std::string& key = words[1];
        const std::string& type = words[2];
        auto& settings = engine::Settings::instance();
        // Taken from the raw line, because the split words have lost the blanks inside the value.
        // The type is searched for after the end of the key, so a key with the same text is not
        // mistaken for it: in "set string string x" the key is found at 4, the type at 11, `at`
        // becomes 17, and the value starts at 18 with "x". A second blank after the type already
        // belongs to the value.
        if (type == "string") {
            // The value is the rest of the line after the type and one space.
            std::size_t at = line.find(type, line.find(key, line.find("set") + 3) + key.size()) + type.size();
            std::string value = at < line.size() ? line.substr(at + 1) : std::string();
            // Only the '\r' of a "\r\n" line end is dropped; blanks at the end are kept as part of
            // the value.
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

    // Reads the words after the command as X Y pairs. There must be at least one pair and no odd
    // number left over: "touch-down 10 20 30 40" has five words and gives (10, 20) and (30, 40).
    // One bad number refuses the whole line, so no touch of it reaches the game.
    static engine::Result<std::vector<engine::Vec2>> parsePoints(
        const std::vector<std::string>& words, const std::string& usage)
    {
        if (words.size() < 3 || (words.size() - 1) % 2 != 0)
            return badLine("expected \"" + usage + "\"");
        std::vector<engine::Vec2> points;
        for (std::size_t i = 1; i + 1 < words.size(); i += 2) {
            double x = 0;
            double y = 0;
            if (!parseNumber(words[i], x) || !parseNumber(words[i + 1], y))
                return badLine("expected \"" + usage + "\" with numbers");
            points.push_back({ static_cast<float>(x), static_cast<float>(y) });
        }
        return points;
    }

    // Runs frames until no request is in flight, the time is up or the game ends, so game time
    // goes on during the wait and a replay still gets its inputs. The steady clock keeps changes
    // of the system time out of the deadline. Running out of time is not an error: the script goes
    // on with the requests still open, and 0 seconds runs no frame.
    void waitForHttp(double seconds)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        auto& director = engine::Director::instance();
        while (http_->requestsInFlight() > 0 && std::chrono::steady_clock::now() < deadline) {
            runFrames(1);
            if (director.hasEnded())
                return;
            // With no task waiting in the director another frame would most likely find nothing
            // new, so the loop rests for a millisecond instead of keeping a core busy. When tasks
            // are waiting, the next frame follows at once.
            if (director.pendingTaskCount() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Builds one object in memory and writes it out in one go. Helpers called without a Key before
    // them, such as writeSettings, add their own key to the open object, so they must run while it
    // is open and between complete members. The endl flushes, so a program that reads the output
    // through a pipe gets the dump before it sends its next command.
    void dump()
    {
        rapidjson::StringBuffer buffer;
        JsonWriter json(buffer);
        json.StartObject();
        json.Key("time");
        // Rounded to a millionth of a second, so that the noise of added frame times stays out of
        // the output: 1.2345678 is written as 1.234568.
        json.Double(std::round(engine::Director::instance().time() * 1e6) / 1e6);
        writeScreenState(json);
        writeMenuState(json);
        writeGameState(json);
        writeReplayState(json);
        writeSettings(json);
        json.Key("sound");
        json.StartObject();
        json.Key("enabled");
        json.Bool(isSoundOnForDump());
        json.Key("played");
        json.StartArray();
        for (auto& file : runtime_->soundPlayer().takePlayed())
            json.String(file.c_str());
        json.EndArray();
        json.EndObject();
        json.Key("host");
        writeHostCalls(json);
        json.Key("http");
        json.StartArray();
        for (auto& request : http_->takeSentRequests()) {
            json.StartObject();
            json.Key("url");
            json.String(request.url.c_str());
            json.Key("tag");
            json.String(request.tag.c_str());
            // Only a POST has these, so that a GET is listed as it always was.
            if (!request.method.empty()) {
                json.Key("method");
                json.String(request.method.c_str());
                json.Key("bytes");
                json.Uint64(request.bytes);
            }
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
        out_ << buffer.GetString() << std::endl;
    }

    // "replay", once a replay has started: where it is.
    void writeReplayState(JsonWriter& json) const
    {
        // The key is left out altogether without a player, so a dump with no "replay" means that
        // none has started.
        if (!player_)
            return;
        json.Key("replay");
        json.StartObject();
        json.Key("step");
        json.Uint(player_->step());
        json.Key("finalStep");
        json.Uint(player_->game().finalStep);
        json.Key("inputs");
        json.Uint64(player_->delivered());
        json.Key("of");
        json.Uint64(player_->game().inputs.size());
        json.Key("finished");
        json.Bool(player_->finished());
        json.EndObject();
    }

    static void writeSettings(JsonWriter& json)
    {
        auto& settings = engine::Settings::instance();
        json.Key("settings");
        json.StartObject();
        for (auto& setting : storedSettings) {
            // A setting that was never stored is left out, not written with a default, so a dump
            // tells "not set" from "set to 0".
            const engine::SettingValue* value = settings.find(setting.key);
            if (!value)
                continue;
            // The length is passed along, so the key's characters need no terminating null.
            json.Key(setting.key.data(), static_cast<rapidjson::SizeType>(setting.key.size()));
            // The last branch takes whatever is neither a bool nor an int to be a string; std::get
            // would throw for another type, so a new kind of setting needs a branch here.
            if (auto* flag = std::get_if<bool>(value))
                json.Bool(*flag);
            else if (auto* number = std::get_if<int>(value))
                json.Int(*number);
            else
                json.String(std::get<std::string>(*value).c_str());
        }
        json.EndObject();
    }

    AppOptions options_;
    std::ostream& out_;
    std::string dataDirectory_;
    bool temporary_;
    bool launched_ = false;
    bool quit_ = false;
    std::unique_ptr<engine::HeadlessRuntime> runtime_;
    engine::RecordingHttpClient* http_ = nullptr;
    AppDelegate application_;
    // The replay that plays, once one has started; it goes before the scene.
    std::unique_ptr<ReplayPlayer> player_;
};

// The names are compared whole, and the order has no effect on which command is found. Commands
// that send input to the game, move it to or from the background or start a replay wait for the
// launch; the others, "set" and "frames" among them, work before it too.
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

// Finds the command by a walk through the table and calls its handler on this session. There must
// be at least one word.
engine::Result<void> HeadlessSession::run(const std::vector<std::string>& words, const std::string& text)
{
    Line line { words, text };
    for (const Command& command : commands) {
        if (words[0] != command.name)
            continue;
        // Comes before the handler looks at the arguments, so "tap" with no numbers before the
        // launch is told about the launch, not about its usage.
        if (command.needsLaunch && !launched_)
            return badLine("\"" + words[0] + "\" needs \"launch\" first");
        return (this->*command.run)(line);
    }
    return badLine("unknown command \"" + words[0] + "\"");
}

} // namespace

// Answers 0 when the script runs out, quits or the game ends, 1 when the data directory cannot be
// made or locked, and 2 at the first bad line. What earlier lines did, and the dumps they wrote,
// stands.
int runHeadlessScript(const AppOptions& options, const std::string& resourceRoot, std::istream& script,
    std::ostream& out, std::ostream& errors)
{
    std::string dataDirectory = options.dataDirectory;
    bool temporary = dataDirectory.empty();
    if (temporary) {
        auto made = makeTemporaryDirectory();
        if (!made) {
            errors << "snake-tavrin: " << made.error() << std::endl;
            return 1;
        }
        dataDirectory = *made;
    } else {
        std::error_code ignored;
        std::filesystem::create_directories(dataDirectory, ignored);
    }
    // One game per data directory: a second would overwrite the first one's
    // saved game.
    auto lock = engine::DirectoryLock::acquire(dataDirectory);
    if (!lock) {
        errors << "snake-tavrin: " << lock.error() << std::endl;
        // No session exists yet whose destructor would remove the temporary directory, so it is
        // removed here.
        if (temporary) {
            std::error_code ignored;
            std::filesystem::remove_all(dataDirectory, ignored);
        }
        return 1;
    }
    // Declared after the lock and so destroyed before it: the game is taken down, and a temporary
    // directory removed, while the lock is still held. That holds for each return below.
    HeadlessSession session(options, resourceRoot, out, dataDirectory, temporary);
    std::string line;
    int number = 0;
    while (std::getline(script, line)) {
        // Counted before blank lines and comments are skipped, so the number in an error message
        // is the line's place in the script.
        ++number;
        auto words = splitWords(line);
        // The words carry no leading blanks, so an indented '#' starts a comment as well. A '#'
        // later in a line is an ordinary character.
        if (words.empty() || words[0][0] == '#')
            continue;
        auto ran = session.run(words, line);
        if (!ran) {
            errors << "snake-tavrin: script line " << number << ": " << ran.error() << std::endl;
            return 2;
        }
        // Asked after each command, since several of them run frames that can end the game. The
        // event line tells a reader of the output that the game ended by itself; "quit" and the
        // end of the script print none.
        if (session.hasEnded()) {
            out << "{\"event\":\"end\"}" << std::endl;
            return 0;
        }
        if (session.quitRequested())
            break;
    }
    return 0;
}

int runHeadlessDriver(const AppOptions& options, const std::string& resourceRoot)
{
    // An empty path means standard input, so commands can be piped in one at a time.
    if (options.scriptPath.empty())
        return runHeadlessScript(options, resourceRoot, std::cin, std::cout, std::cerr);
    std::ifstream script(options.scriptPath);
    if (!script) {
        std::cerr << "snake-tavrin: cannot read the script \"" << options.scriptPath << "\"" << std::endl;
        return 2;
    }
    return runHeadlessScript(options, resourceRoot, script, std::cout, std::cerr);
}
