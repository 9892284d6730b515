// The best game of each type is kept beside the settings as a replay, and
// only a higher score of a game that died takes its place.
#include "launch/KeptReplays.h"

#include "engine/FileUtils.h"
#include "launch/ProcessState.h"
#include "replay/Replay.h"
#include "support/DriverRun.h"
#include "support/Loopback.h"
#include "support/TemporaryDirectory.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <rapidjson/document.h>
#include <string>

namespace {

// Every field but type, score and ending is fixed, so two calls with the same arguments give equal
// replays; the tests compare KeptReplays::last() with a fresh call on that ground.
replay::Replay gameOf(int gameType, int score, replay::Ending ending = replay::Ending::Died)
{
    replay::Replay game;
    game.gameVersion = SNAKE_VERSION;
    game.level = 8;
    game.gameType = gameType;
    game.inputs = { { 7, replay::InputKind::Key, 6 } };
    game.finalStep = 100;
    game.finalScore = score;
    game.ending = ending;
    return game;
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty data directory
// and no best of any type.
class KeptReplaysTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(data_.path().empty());
        // Best replays are written under the data directory given here, so this has to come before
        // the first call to KeptReplays.
        setUpProcess({ SNAKE_TEST_RESOURCES "/", data_.path().string(), false, {}, nullptr });
    }
    void TearDown() override { resetProcessState(); }

    std::filesystem::path file(const std::string& name) const { return data_.path() / name; }

    // Reads the best back from disk, so a test sees what was written and not what is held in
    // memory. A missing file and one that cannot be read both give -1.
    int keptScore(int gameType) const
    {
        auto best = KeptReplays::readFile(KeptReplays::bestReplayPath(gameType));
        return best ? best->finalScore : -1;
    }

    // As a member it is created before SetUp and destroyed after TearDown, so the directory
    // outlasts the process state that points into it.
    TemporaryDirectory data_ { "kept-replays" };
};

TEST_F(KeptReplaysTest, OnlyAHigherScoreOfAGameThatDiedReplacesTheBest)
{
    struct Step {
        replay::Replay game;
        int keptAfter; // in best-3.strp; -1 for no file
    };
    const Step steps[] = {
        { gameOf(3, 40, replay::Ending::Left), -1 }, // a game left may go on: no final score
        { gameOf(3, 0), -1 }, // a game that scored nothing is no best, even the first
        { gameOf(3, 40), 40 }, { gameOf(3, 40), 40 }, // the earlier of two equal games stays
        { gameOf(3, 12), 40 }, { gameOf(3, 95), 95 }, { gameOf(0, 500), 95 }, // another type has its own file
    };
    for (const Step& step : steps) {
        KeptReplays::keep(step.game);
        EXPECT_EQ(keptScore(3), step.keptAfter) << "after a game of " << step.game.finalScore;
        EXPECT_EQ(KeptReplays::last(), step.game) << "the last game is always kept";
    }
    EXPECT_EQ(KeptReplays::bestReplayPath(3), (file("best-3.strp")).string());
    EXPECT_EQ(keptScore(0), 500);
}

TEST_F(KeptReplaysTest, AGamePlayedBackIsNotThePlayersBest)
{
    KeptReplays::setPlayingBack(true);
    KeptReplays::keep(gameOf(1, 300));
    EXPECT_FALSE(std::filesystem::exists(file("best-1.strp")));
    EXPECT_EQ(KeptReplays::last(), gameOf(1, 300));
    KeptReplays::setPlayingBack(false);
    KeptReplays::keep(gameOf(1, 20));
    EXPECT_EQ(keptScore(1), 20);
}

TEST_F(KeptReplaysTest, ADamagedBestIsSetAsideForTheNextGame)
{
    std::ofstream(file("best-2.strp"), std::ios::binary) << "STRP\x01 no longer a game";
    KeptReplays::keep(gameOf(2, 7));
    EXPECT_EQ(keptScore(2), 7);
    std::ifstream aside(file("best-2.strp.damaged"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), std::string("STRP\x01 no longer a game"));
}

// In the box at level 8, just begun: the snake goes down and left to the
// first food, eats it and runs into the wall on the left.
const std::string eatOneThenDie = "frames 1\npress 8\nframes 12\npress 4\nadvance 10\n";

// The whole road: a game in the box dies against its wall, the game-over
// display passes, and the best of the box is that game, which plays again
// to the same death.
TEST(KeptReplaysDriverTest, AGameThatDiedIsKeptAsItsTypesBestAndPlaysAgain)
{
    TemporaryDirectory data("kept-best");
    AppOptions options;
    options.headless = true;
    options.serverHost = uniqueLoopbackAddress();
    options.dataDirectory = (data.path() / "player").string();
    auto played = runDriverScript(
        "set gametype int 1\nset level int 8\nlaunch\nadvance 1\npress -5\n" + eatOneThenDie, options);
    ASSERT_EQ(played.status, 0) << played.errors;
    std::string best = (data.path() / "player" / "best-1.strp").string();
    auto game = KeptReplays::readFile(best);
    ASSERT_TRUE(game) << game.error();
    EXPECT_EQ(game->ending, replay::Ending::Died);
    EXPECT_EQ(game->gameType, 1);
    EXPECT_GT(game->finalScore, 0);

    options.dataDirectory = (data.path() / "watcher").string();
    auto again = runDriverScript("launch\nadvance 1\nreplay " + best + "\nframes " + std::to_string(game->finalStep - 1)
            + "\ndump\nframes 1\ndump\n",
        options);
    ASSERT_EQ(again.status, 0) << again.errors;
    ASSERT_EQ(again.lines.size(), 2u) << again.out;
    EXPECT_NE(again.lines[0].find("\"gameOver\":false"), std::string::npos) << "alive a frame before its end";
    EXPECT_NE(
        again.lines[1].find("\"gameOver\":true,\"score\":" + std::to_string(game->finalScore) + ","), std::string::npos)
        << again.lines[1];
    EXPECT_NE(again.lines[1].find("\"finished\":true"), std::string::npos) << again.lines[1];
}

// The requests of a driver's dump, as "METHOD URL BYTES" ("GET URL 0").
std::vector<std::string> requestsIn(const std::string& dump)
{
    rapidjson::Document state;
    state.Parse(dump.c_str());
    std::vector<std::string> requests;
    // RapidJSON asserts when a missing member is read, so the shape is checked first. A dump
    // without "http" gives an empty list.
    if (state.HasParseError() || !state.IsObject() || !state.HasMember("http"))
        return requests;
    for (const auto& request : state["http"].GetArray()) {
        std::string method = request.HasMember("method") ? request["method"].GetString() : "GET";
        std::size_t bytes = request.HasMember("bytes") ? request["bytes"].GetUint64() : 0;
        requests.push_back(method + " " + request["url"].GetString() + " " + std::to_string(bytes));
    }
    return requests;
}

// With no server there, the update fails, and the replay follows it all the
// same; watching that game again sends no replay.
TEST(KeptReplaysDriverTest, AGameThatDiedSendsItsReplayAfterItsUpdate)
{
    TemporaryDirectory data("sent-replay");
    AppOptions options;
    options.headless = true;
    options.serverHost = uniqueLoopbackAddress();
    options.dataDirectory = (data.path() / "player").string();
    auto played = runDriverScript("set uid string abc\nset gametype int 1\nset level int 8\nlaunch\nadvance 1\npress "
                                  "-5\n"
            + eatOneThenDie + "wait-http\ndump\n",
        options);
    ASSERT_EQ(played.status, 0) << played.errors;
    ASSERT_EQ(played.lines.size(), 1u) << played.out;
    std::string best = (data.path() / "player" / "best-1.strp").string();
    auto game = KeptReplays::readFile(best);
    ASSERT_TRUE(game) << game.error();
    std::string server = "http://" + options.serverHost + ":7777/";
    auto requests = requestsIn(played.lines[0]);
    ASSERT_GE(requests.size(), 2u) << played.lines[0];
    EXPECT_EQ(requests[requests.size() - 2],
        "GET " + server + "update?_id=abc&best_score=" + std::to_string(game->finalScore) + "& 0");
    EXPECT_EQ(requests.back(), "POST " + server + "replay?_id=abc " + std::to_string(replay::encode(*game).size()));

    options.dataDirectory = (data.path() / "watcher").string();
    auto watched = runDriverScript(
        "set uid string abc\nlaunch\nadvance 1\nreplay " + best + "\nadvance 12\nwait-http\ndump\n", options);
    ASSERT_EQ(watched.status, 0) << watched.errors;
    ASSERT_EQ(watched.lines.size(), 1u) << watched.out;
    for (const std::string& request : requestsIn(watched.lines[0]))
        EXPECT_NE(request.rfind("POST ", 0), 0u) << request;
}

} // namespace
