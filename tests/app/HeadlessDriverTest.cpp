/*
 * Runs short scripts through the headless driver and checks its exit status, its error text and
 * the JSON it prints, one line for each dump. The scripts run inside the test process through
 * runDriverScript, except where a test needs a process of its own and starts the built binary
 * through a shell. Status 0 means the script ran to its end, 2 a line that could not be carried
 * out, and 1 a data directory that could not be had. In-process runs share the flags and the
 * random generator with the tests, and some tests disturb that state first on purpose.
 */
#include "engine/DirectoryLock.h"
#include "online/ServerLinks.h"
#include "shell/Scale.h"
#include "support/DriverRun.h"
#include "support/Loopback.h"
#include "support/TemporaryDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sstream>
#include <sys/wait.h>

namespace {

} // namespace

TEST(HeadlessDriverTest, LaunchAdvanceScreenshotDumpPrintsValidJson)
{
    auto shot = testing::TempDir() + "driver-shot.png";
    // The level is set after the launch, and the dump must still report 6, not the default 4: it
    // shows the settings as they are when it is printed.
    auto run = runDriverScript("launch\nadvance 1\nscreenshot " + shot + "\nset level int 6\ndump\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    rapidjson::Document dump;
    dump.Parse(run.out.c_str());
    ASSERT_FALSE(dump.HasParseError()) << run.out;
    // Only the advance moves the clock; neither the launch nor the screenshot adds to the 1
    // second.
    EXPECT_DOUBLE_EQ(dump["time"].GetDouble(), 1.0);
    EXPECT_EQ(dump["settings"]["level"].GetInt(), 6);
    EXPECT_TRUE(dump["sound"]["played"].IsArray());
    EXPECT_TRUE(dump["http"].IsArray());
    EXPECT_TRUE(std::ifstream(shot).good());
}

TEST(HeadlessDriverTest, BadLinesStopWithTheirNumberAndStatusTwo)
{
    struct Case {
        const char* script;
        const char* expected;
    };
    const Case cases[] = {
        { "launch\n\nfly away\n", "line 3: unknown command \"fly\"" },
        { "frames many\n", "line 1: expected \"frames N\"" },
        { "advance -1\n", "line 1: expected \"advance S\"" },
        { "tap 1 2\n", "line 1: \"tap\" needs \"launch\" first" },
        { "launch\ntouch-down 1\n", "line 2: expected \"touch-down X Y" },
        { "set sound maybe true\n", "line 1: expected the type bool, int or string" },
        { "set sound bool yes\n", "line 1: expected true or false" },
        { "launch\nlaunch\n", "line 2: the game is launched already" },
        { "dump extra\n", "line 1: expected \"dump\"" },
        // A run of frames too long to count is said, not skipped.
        { "launch\nadvance 1e10\n", "line 2: expected \"advance S\" with at most 86400 seconds" },
        { "advance 86401\n", "line 1: expected \"advance S\" with at most" },
    };
    for (const auto& c : cases) {
        auto run = runDriverScript(c.script);
        EXPECT_EQ(run.status, 2) << c.script;
        EXPECT_NE(run.errors.find(c.expected), std::string::npos) << c.script << " gave " << run.errors;
    }
}

// What one game left in the process (the sound flag, the layout, the game
// server's host) is gone when the next run starts and after it ends.
TEST(HeadlessDriverTest, EachRunStartsFromAFreshProcessState)
{
    // An empty host puts the built-in one back, so the value read next is what must be in force
    // again after the run.
    setServerHost({});
    const std::string buildHost = serverHost();
    // These three calls stand for a previous game that changed everything; the run has to undo
    // them both for itself and for whoever comes after it.
    setSound(false);
    setIosLayout(true);
    setServerHost("203.0.113.9");
    AppOptions options;
    options.headless = true;
    options.serverHost = uniqueLoopbackAddress();
    auto run = runDriverScript("dump\nlaunch\nframes 2\ndump\n", options);
    ASSERT_EQ(run.status, 0) << run.errors;
    ASSERT_EQ(run.lines.size(), 2u) << run.out;
    rapidjson::Document before;
    before.Parse(run.lines[0].c_str());
    // This dump comes before the launch, so the sound flag must be back on before the script's
    // first line.
    EXPECT_TRUE(before["sound"]["enabled"].GetBool()) << run.lines[0];
    rapidjson::Document launched;
    launched.Parse(run.lines[1].c_str());
    // Without this flag an empty request list would pass the loop with nothing checked.
    bool anyRequest = false;
    for (const auto& request : launched["http"].GetArray()) {
        anyRequest = true;
        EXPECT_NE(std::string(request["url"].GetString()).find("//" + options.serverHost + ":"), std::string::npos)
            << "the run's host, not the one a previous game set";
    }
    EXPECT_TRUE(anyRequest) << run.lines[1];
    EXPECT_FALSE(isIosLayout());
    EXPECT_EQ(serverHost(), buildHost);
}

// Food and bonus come from the process's random numbers: a game run after
// others in the same process (which drew numbers of their own) plays as the
// same script does in a fresh process.
TEST(HeadlessDriverTest, AGameAfterOthersInTheProcessPlaysAsInAFreshOne)
{
    std::string script = "set level int 8\nlaunch\nadvance 0.3\npress -5\n";
    // Long enough to eat several times at places the generator picks.
    for (int key : { 8, 4, 2, 6, 8, 6, 2, 4, 1, 9, 3, 7, 8, 4, 2, 6 })
        script += "press " + std::to_string(key) + "\nadvance 0." + std::to_string(2 + key % 7) + "\ndump\n";
    TemporaryDirectory work("driver-fresh");
    std::ofstream(work.path() / "script") << script;
    // A process started by the shell has a random generator nobody has drawn from. Only its
    // standard output reaches the file, so every line read back should be a dump.
    std::string command = SNAKE_EMULATOR "'" SNAKE_BINARY "' --headless --server " + uniqueLoopbackAddress()
        + " --script '" + (work.path() / "script").string() + "' > '" + (work.path() / "fresh").string()
        + "' 2> /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream freshFile(work.path() / "fresh");
    std::vector<std::string> fresh;
    for (std::string line; std::getline(freshFile, line);)
        fresh.push_back(line);

    // Keeps just the "game" member of each dump, written out again as text, so that differences
    // elsewhere, such as in the requests, do not matter. A line without a game replaces the whole
    // result by one message, which cannot equal sixteen games and shows the line in the failure.
    auto gamesOf = [](const std::vector<std::string>& lines) {
        std::vector<std::string> games;
        for (const auto& line : lines) {
            rapidjson::Document dump;
            dump.Parse(line.c_str());
            if (!dump.IsObject() || !dump.HasMember("game"))
                return std::vector<std::string> { "not a game: " + line };
            rapidjson::StringBuffer text;
            rapidjson::Writer<rapidjson::StringBuffer> writer(text);
            dump["game"].Accept(writer);
            games.emplace_back(text.GetString());
        }
        return games;
    };
    auto expected = gamesOf(fresh);
    ASSERT_EQ(expected.size(), 16u);
    // A game that stood still would be equal in every run and prove nothing.
    ASSERT_NE(expected.front(), expected.back()) << "the game moved";
    for (int earlierDraws : { 0, 1, 7 }) {
        // lrand48 draws from state shared by the whole process, so each round starts from another
        // place in the sequence, also moved on by the games of earlier rounds.
        for (int i = 0; i < earlierDraws; ++i)
            lrand48();
        EXPECT_EQ(gamesOf(runDriverScript(script).lines), expected) << earlierDraws << " numbers drawn before";
    }
}

TEST(HeadlessDriverTest, StringSettingTakesTheRestOfTheLine)
{
    // The first value keeps its inner spaces. The second line ends right after the space that
    // follows the type, which stores an empty string.
    auto run = runDriverScript("set snake string 0305 0304 end\nset uid string \ndump\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    rapidjson::Document dump;
    dump.Parse(run.out.c_str());
    EXPECT_STREQ(dump["settings"]["snake"].GetString(), "0305 0304 end");
    EXPECT_STREQ(dump["settings"]["uid"].GetString(), "");
}

TEST(HeadlessDriverTest, ASecondGameOnTheSameDataDirectoryIsRefused)
{
    TemporaryDirectory data("driver-lock");
    // The test itself holds the lock, so the run must be refused even though both are in one
    // process.
    auto held = engine::DirectoryLock::acquire(data.path().string());
    ASSERT_TRUE(held) << held.error();
    AppOptions options;
    options.headless = true;
    options.dataDirectory = data.path().string();
    auto refused = runDriverScript("set level int 6\nlaunch\n", options);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(
        refused.errors.find("another Snake Tavrin is already running on " + data.path().string()), std::string::npos)
        << refused.errors;
    // The script sets the level before it launches, so a missing settings file shows that the
    // refusal came before any line had stored something.
    EXPECT_FALSE(std::filesystem::exists(data.path() / "settings.json")) << "it wrote nothing";
    // Dropping the lock frees the directory; the same script with the same options then has to
    // succeed.
    held->reset();
    EXPECT_EQ(runDriverScript("set level int 6\nlaunch\n", options).status, 0) << "free once the first has gone";
}

// Without a data directory the driver makes a temporary one; when it cannot,
// it says so and stops, and never writes into the current folder instead.
TEST(HeadlessDriverTest, ATemporaryDirectoryThatCannotBeMadeStopsTheRunWithStatusOne)
{
    TemporaryDirectory work("driver-tmpdir");
    std::string notAFolder = (work.path() / "file").string();
    std::ofstream(notAFolder) << "x";
    // Two ways to fail: a folder that does not exist, and a path that is a plain file.
    for (const std::string& tmpdir : { (work.path() / "missing").string(), notAFolder }) {
        // The cd makes the work folder the current one, where a wrongly placed settings.json would
        // be found below. TMPDIR is set for the game alone, not for printf, and the pipeline's
        // status is the game's. The doubled backslashes leave the line breaks for printf to make.
        std::string command = "cd '" + work.path().string() + "' && printf 'set level int 6\\nlaunch\\n' | TMPDIR='"
            + tmpdir + "' " SNAKE_EMULATOR "'" SNAKE_BINARY "' --headless --server " + uniqueLoopbackAddress()
            + " > out.txt 2> err.txt";
        int status = std::system(command.c_str());
        // std::system returns a wait status, which holds an exit code only if the shell ended
        // normally.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << tmpdir;
        std::ifstream errors(work.path() / "err.txt");
        std::string text((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("snake-tavrin: "), std::string::npos) << text;
        EXPECT_FALSE(std::filesystem::exists(work.path() / "settings.json"));
    }
}
