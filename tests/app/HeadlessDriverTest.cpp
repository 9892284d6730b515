#include "support/DriverRun.h"

#include <fstream>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sstream>

namespace {

} // namespace

TEST(HeadlessDriverTest, LaunchAdvanceScreenshotDumpPrintsValidJson)
{
    auto shot = testing::TempDir() + "driver-shot.png";
    auto run = runDriverScript("launch\nadvance 1\nscreenshot " + shot + "\nset level int 6\ndump\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    rapidjson::Document dump;
    dump.Parse(run.out.c_str());
    ASSERT_FALSE(dump.HasParseError()) << run.out;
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
    };
    for (const auto& c : cases) {
        auto run = runDriverScript(c.script);
        EXPECT_EQ(run.status, 2) << c.script;
        EXPECT_NE(run.errors.find(c.expected), std::string::npos) << c.script << " gave " << run.errors;
    }
}

TEST(HeadlessDriverTest, StringSettingTakesTheRestOfTheLine)
{
    auto run = runDriverScript("set snake string 0305 0304 end\nset uid string \ndump\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    rapidjson::Document dump;
    dump.Parse(run.out.c_str());
    EXPECT_STREQ(dump["settings"]["snake"].GetString(), "0305 0304 end");
    EXPECT_STREQ(dump["settings"]["uid"].GetString(), "");
}
