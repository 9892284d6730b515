// The shell's members of the headless driver's dump ("screen", "sound", "host")
// and the keypad's codes as the driver presses them.
#include "support/DriverRun.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One member of a dump line, as compact JSON ("" when absent).
std::string member(const std::string& line, const char* name)
{
    rapidjson::Document dump;
    dump.Parse(line.c_str());
    // A line that does not parse, or lacks the member, must be caught here: RapidJSON asserts when
    // the const-free lookup below finds no such name.
    if (dump.HasParseError() || !dump.IsObject() || !dump.HasMember(name))
        return "";
    rapidjson::StringBuffer buffer;
    // This writer puts in no spaces and strings keep their quotes, so a screen comes back as
    // "menu" with its quotes and can be compared exactly.
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    dump[name].Accept(writer);
    return buffer.GetString();
}

// Each dump lists only what happened since the one before: the two host calls of the first are
// gone from the third, which holds just the click of its own press. The game shows right after -5,
// but the leave by -6 is given a frame before its dump.
TEST(ShellDriverTest, pressTapsTheControlOfACodeAndTheDumpShowsScreenSoundAndHost)
{
    auto run = runDriverScript("launch\nframes 1\ndump\nadvance 0.2\ndump\n"
                               "press -5\ndump\npress -6\nframes 1\ndump\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    ASSERT_EQ(run.lines.size(), 4u);
    EXPECT_EQ(member(run.lines[0], "screen"), "\"menu\"");
    EXPECT_EQ(member(run.lines[0], "host"), R"([["hideBannerAds"],["hideBannerAds"]])");
    EXPECT_EQ(member(run.lines[0], "sound"), R"({"enabled":true,"played":[]})");
    EXPECT_EQ(member(run.lines[1], "host"), R"([["hideBannerAds"],["hideBannerAds"]])");
    EXPECT_EQ(member(run.lines[2], "screen"), "\"game\"") << "the left soft key chose \"New game\"";
    EXPECT_EQ(member(run.lines[2], "sound"), R"({"enabled":true,"played":["tack.ogg"]})");
    EXPECT_EQ(member(run.lines[2], "host"), "[]");
    EXPECT_EQ(member(run.lines[3], "screen"), "\"menu\"");
}

TEST(ShellDriverTest, everyCodeOfTheLayoutCanBePressedAndOthersAreABadLine)
{
    struct Case {
        bool ios;
        std::vector<int> codes;
        // A code this layout lacks, pressed last because it stops the run.
        int missing;
    };
    // In an order that never ends the run: the right soft key only leaves
    // the options list (opened by -7) or the game (started by -5).
    const Case cases[] = {
        { false, { 1, 2, 3, 4, 5, 6, 7, 8, 9, -1, -2, -3, -4, -8, -7, -6, -5 }, 0 },
        { true, { -1, -2, -3, -4, -5, -6 }, 5 },
    };
    for (const Case& c : cases) {
        // This dump takes out whatever the launch gathered, leaving the second with the sounds of
        // the presses alone.
        std::string script = "launch\ndump\n";
        for (int code : c.codes)
            script += "press " + std::to_string(code) + "\n";
        // The dump has to come before the bad press, which ends the script with status 2; both
        // dumps are still printed.
        script += "dump\npress " + std::to_string(c.missing) + "\n";
        auto run = runDriverScript(script, c.ios);
        EXPECT_EQ(run.status, 2) << (c.ios ? "ios" : "standard");
        EXPECT_NE(
            run.errors.find("no control on the board sends key code " + std::to_string(c.missing)), std::string::npos)
            << run.errors;
        ASSERT_EQ(run.lines.size(), 2u) << run.errors;
        // One click is expected for each press, so the six codes of the second case give six
        // "tack.ogg" entries, with a comma before all but the first.
        std::string clicks;
        for (std::size_t i = 0; i < c.codes.size(); ++i)
            clicks += std::string(i ? "," : "") + "\"tack.ogg\"";
        EXPECT_EQ(member(run.lines[1], "sound"), R"({"enabled":true,"played":[)" + clicks + "]}");
    }
}

// The dump after "back" prints nothing: the second and last line is the end event, and ending this
// way is a success, status 0.
TEST(ShellDriverTest, theBackKeyOnTheMenuEndsTheRunAndStoredSoundOffShows)
{
    auto run = runDriverScript("set sound bool false\nlaunch\ndump\nback\ndump\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    ASSERT_EQ(run.lines.size(), 2u);
    EXPECT_EQ(member(run.lines[0], "sound"), R"({"enabled":false,"played":[]})");
    EXPECT_EQ(run.lines[1], R"({"event":"end"})");
}

} // namespace
