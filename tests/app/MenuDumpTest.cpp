// The menus through the headless driver: keys pressed on the keypad, and the
// dump's "menu" and "level" members that report what the display shows.
#include "support/DriverRun.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Copies the texts out, so that a list can be compared with a plain vector and printed when it
// differs. The value must be an array of strings: rapidjson asserts on both.
std::vector<std::string> stringsOf(const rapidjson::Value& array)
{
    std::vector<std::string> strings;
    for (auto& item : array.GetArray())
        strings.emplace_back(item.GetString());
    return strings;
}

} // namespace

TEST(MenuDumpTest, theMenuMemberFollowsTheVisibleList)
{
    // The stored game puts "Continue" at the head of the main list. Pressing -1 on the first entry
    // wraps round to the last, index 3, and the list scrolls so that its first visible entry is 1.
    // After -7 and 6 the options list is shown with its second entry selected.
    auto run = runDriverScript("set saved bool true\nlaunch\ndump\npress -1\ndump\npress -7\npress 6\ndump\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    ASSERT_EQ(run.lines.size(), 3U);
    struct Expected {
        const char* list;
        std::vector<std::string> entries;
        int selected;
        int firstVisible;
        const char* number;
    };
    // The number is the selected index plus one, as text: index 3 shows "4".
    const std::vector<Expected> expected = {
        { "main", { "Continue", "New game", "Level", "Game type" }, 0, 0, "1" },
        { "main", { "Continue", "New game", "Level", "Game type" }, 3, 1, "4" },
        { "options", { "Sound", "Premium" }, 1, 0, "2" },
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Adds the dump to the message of any check that fails in this round.
        SCOPED_TRACE(run.lines[i]);
        rapidjson::Document dump;
        dump.Parse(run.lines[i].c_str());
        ASSERT_FALSE(dump.HasParseError());
        EXPECT_STREQ(dump["screen"].GetString(), "menu");
        EXPECT_FALSE(dump.HasMember("level"));
        const auto& menu = dump["menu"];
        EXPECT_STREQ(menu["list"].GetString(), expected[i].list);
        EXPECT_EQ(stringsOf(menu["entries"]), expected[i].entries);
        EXPECT_EQ(menu["selected"].GetInt(), expected[i].selected);
        EXPECT_EQ(menu["firstVisible"].GetInt(), expected[i].firstVisible);
        EXPECT_STREQ(menu["number"].GetString(), expected[i].number);
    }
}

TEST(MenuDumpTest, theLevelScreenReportsItsLevelAndStoresItOnLeaving)
{
    // With "Continue" on top, two presses of -2 reach "Level" at index 2 and -5 opens it. The
    // frame after each -5 lets the screen change before the dump.
    auto run = runDriverScript("set saved bool true\nset level int 7\nlaunch\npress -2\npress -2\npress -5\nframes 1\n"
                               "dump\npress -4\npress -4\ndump\npress -5\nframes 1\ndump\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    ASSERT_EQ(run.lines.size(), 3U);
    std::vector<rapidjson::Document> dumps(3);
    for (std::size_t i = 0; i < dumps.size(); ++i) {
        dumps[i].Parse(run.lines[i].c_str());
        ASSERT_FALSE(dumps[i].HasParseError()) << run.lines[i];
    }
    EXPECT_STREQ(dumps[0]["screen"].GetString(), "level");
    EXPECT_FALSE(dumps[0].HasMember("menu"));
    EXPECT_EQ(dumps[0]["level"]["level"].GetInt(), 7);
    // Two presses of -4 from 7 give 8, not 9: the level stops there.
    EXPECT_EQ(dumps[1]["level"]["level"].GetInt(), 8);

    EXPECT_STREQ(dumps[2]["screen"].GetString(), "menu");
    EXPECT_FALSE(dumps[2].HasMember("level"));
    // Once the level has gone from 7 to 8, the saved flag is cleared, and "Continue" leaves the
    // menu with it.
    EXPECT_EQ(stringsOf(dumps[2]["menu"]["entries"]), (std::vector<std::string> { "New game", "Level", "Game type" }));
    EXPECT_EQ(dumps[2]["settings"]["level"].GetInt(), 8);
    EXPECT_FALSE(dumps[2]["settings"]["saved"].GetBool());
}

TEST(MenuDumpTest, theRightSoftKeyOnTheMainListEndsTheGame)
{
    // The key ends the run with status 0, so the dump after it is not printed and the end event is
    // the only line.
    auto run = runDriverScript("launch\npress -6\ndump\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    ASSERT_EQ(run.lines.size(), 1U);
    EXPECT_EQ(run.lines[0], "{\"event\":\"end\"}");
}
