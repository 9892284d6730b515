// Whole games through the headless driver, each in a process of its own so
// that the never-seeded random generator starts where a new game's does.
#include "support/Loopback.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The driver's output lines for `script`.
std::vector<std::string> runGame(const std::string& script)
{
    static int runs = 0;
    std::string path
        = testing::TempDir() + "game-script-" + std::to_string(::getpid()) + "-" + std::to_string(runs++) + ".txt";
    std::ofstream(path) << script;
    // One address for every run: the requests, with their host, are part of the dumps compared.
    static const std::string server = uniqueLoopbackAddress();
    std::string command = std::string(SNAKE_EMULATOR SNAKE_BINARY) + " --headless --server " + server + " --script "
        + path + " 2>/dev/null";
    std::vector<std::string> lines;
    FILE* output = ::popen(command.c_str(), "r");
    if (!output)
        return lines;
    std::string line;
    for (int character; (character = std::fgetc(output)) != EOF;) {
        if (character == '\n')
            lines.push_back(std::exchange(line, {}));
        else
            line += static_cast<char>(character);
    }
    EXPECT_EQ(::pclose(output), 0);
    std::remove(path.c_str());
    return lines;
}

std::vector<rapidjson::Document> dumpsOf(const std::vector<std::string>& lines)
{
    std::vector<rapidjson::Document> dumps;
    for (const std::string& line : lines) {
        dumps.emplace_back();
        dumps.back().Parse(line.c_str());
        EXPECT_FALSE(dumps.back().HasParseError()) << line;
    }
    return dumps;
}

using Points = std::vector<std::vector<int>>;

Points pointsOf(const rapidjson::Value& dump)
{
    Points points;
    for (auto& point : dump["game"]["snake"]["points"].GetArray())
        points.push_back({ point[0].GetInt(), point[1].GetInt() });
    return points;
}

std::vector<std::string> stringsOf(const rapidjson::Value& array)
{
    std::vector<std::string> strings;
    for (auto& item : array.GetArray())
        strings.emplace_back(item.GetString());
    return strings;
}

std::string settingOf(const rapidjson::Value& dump, const char* key)
{
    const rapidjson::Value& settings = dump["settings"];
    if (!settings.HasMember(key))
        return "(none)";
    const rapidjson::Value& value = settings[key];
    if (value.IsBool())
        return value.GetBool() ? "true" : "false";
    if (value.IsInt())
        return std::to_string(value.GetInt());
    return value.GetString();
}

// Level 8 in the box: down, left to the first food, saved and continued on
// the way, then into the left wall and back to the menu.
const char* const boxGame = R"(set level int 8
set gametype int 1
launch
advance 0.3
press -5
dump
press 8
advance 0.07
dump
advance 0.13
dump
press 4
advance 0.07
dump
press -6
dump
press -5
dump
advance 1
dump
press 5
advance 0.26
dump
advance 0.13
dump
advance 4.6
dump
)";

TEST(ScriptedGame, BoxGameFromTheMenuToTheWallAndBack)
{
    auto dumps = dumpsOf(runGame(boxGame));
    ASSERT_EQ(dumps.size(), 10u);

    // The first food goes to the first free cell: the unseeded generator's
    // first number is 0, and the snake is drawn only after it is placed.
    const auto& fresh = dumps[0];
    EXPECT_STREQ(fresh["screen"].GetString(), "game");
    EXPECT_EQ(fresh["game"]["walls"].GetInt(), 44);
    EXPECT_EQ(fresh["game"]["food"][0].GetInt(), 1);
    EXPECT_EQ(fresh["game"]["food"][1].GetInt(), 1);
    EXPECT_EQ(pointsOf(fresh), (Points { { 3, 4 }, { 3, 3 }, { 3, 3 } }));
    EXPECT_EQ(stringsOf(fresh["game"]["field"]),
        (std::vector<std::string> { "################", "#..............#", "#..............#", "#..............#",
            "#..tHn.........#", "#..............#", "#f.............#", "################" }));

    // Down pressed at clock 0 waits for tick 3, then turns as a step.
    const auto& turned = dumps[1];
    EXPECT_EQ(pointsOf(turned), (Points { { 2, 4 }, { 3, 4 }, { 3, 3 } }));
    EXPECT_EQ(turned["game"]["snake"]["direction"].GetInt(), 1);
    EXPECT_EQ(turned["game"]["snake"]["stepParity"].GetInt(), 1);
    EXPECT_EQ(stringsOf(turned["game"]["field"])[4], "#..t+..........#");
    EXPECT_EQ(stringsOf(turned["game"]["field"])[5], "#...H..........#");
    EXPECT_EQ(stringsOf(turned["game"]["field"])[6], "#f..n..........#");

    EXPECT_EQ(pointsOf(dumps[2]), (Points { { 1, 4 }, { 2, 4 }, { 3, 4 } }));
    EXPECT_EQ(pointsOf(dumps[3]), (Points { { 1, 3 }, { 1, 4 }, { 2, 4 } }));
    EXPECT_EQ(stringsOf(dumps[3]["game"]["field"])[6], "#fnH+..........#");

    // Left with the right soft key: saved.
    const auto& left = dumps[4];
    EXPECT_STREQ(left["screen"].GetString(), "menu");
    EXPECT_EQ(settingOf(left, "saved"), "true");
    EXPECT_EQ(settingOf(left, "snake"), "0103010402040102");
    EXPECT_EQ(settingOf(left, "target"), "0101");
    EXPECT_EQ(settingOf(left, "btarget"), "");
    EXPECT_EQ(settingOf(left, "score"), "0");
    EXPECT_EQ(settingOf(left, "count_target"), "1");
    EXPECT_EQ(stringsOf(left["menu"]["entries"])[0], "Continue");

    // Continued: still until a key.
    for (int i : { 5, 6 }) {
        const auto& waiting = dumps[static_cast<std::size_t>(i)];
        EXPECT_FALSE(waiting["game"]["running"].GetBool());
        EXPECT_EQ(pointsOf(waiting), (Points { { 1, 3 }, { 1, 4 }, { 2, 4 } }));
        EXPECT_EQ(waiting["game"]["snake"]["direction"].GetInt(), 2);
    }

    const auto& ate = dumps[7];
    EXPECT_EQ(pointsOf(ate), (Points { { 1, 1 }, { 1, 2 }, { 1, 3 } }));
    EXPECT_EQ(ate["game"]["score"].GetInt(), 8);
    EXPECT_EQ(ate["game"]["foodCount"].GetInt(), 2);
    EXPECT_EQ(stringsOf(ate["sound"]["played"]), (std::vector<std::string> { "tack.ogg", "sound_an_hat_nho.ogg" }));

    // Into column 0, a wall: the host hears the game type and the score first.
    const auto& dead = dumps[8];
    EXPECT_TRUE(dead["game"]["gameOver"].GetBool());
    EXPECT_FALSE(dead["game"]["running"].GetBool());
    EXPECT_EQ(stringsOf(dead["sound"]["played"]), (std::vector<std::string> { "sound_die.ogg" }));
    ASSERT_EQ(dead["host"].Size(), 1u);
    EXPECT_STREQ(dead["host"][0][0].GetString(), "submitScore");
    EXPECT_EQ(dead["host"][0][1].GetInt(), 1);
    EXPECT_EQ(dead["host"][0][2].GetInt(), 8);
    EXPECT_EQ(settingOf(dead, "saved"), "false");
    EXPECT_EQ(stringsOf(dead["game"]["field"])[6], "#-t............#");

    const auto& menu = dumps[9];
    EXPECT_STREQ(menu["screen"].GetString(), "menu");
    EXPECT_EQ(stringsOf(menu["menu"]["entries"])[0], "New game");
    EXPECT_EQ(settingOf(menu, "snake"), "0103010402040102");
}

TEST(ScriptedGame, SameScriptPlaysTheSameGame)
{
    std::string script = "set level int 8\nlaunch\nadvance 0.3\npress -5\n";
    // Steer about with a dump after every key, long enough to eat food four
    // times at places the generator picks.
    const int keys[] = { 8, 4, 2, 6, 8, 6, 2, 4, 1, 9, 3, 7 };
    for (int round = 0; round < 6; ++round)
        for (int key : keys)
            script
                += "press " + std::to_string(key) + "\nadvance 0." + std::to_string(2 + (round + key) % 7) + "\ndump\n";
    auto first = runGame(script);
    auto second = runGame(script);
    ASSERT_EQ(first.size(), 72u);
    EXPECT_EQ(first, second);
}

} // namespace
