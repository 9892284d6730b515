// A recorded game played again through the driver reproduces the game: its
// "game" member is the same, byte for byte, at the step the recording was
// taken, and the game played again records the same replay. The games are
// played by a small pilot that reads each dump and steers for food (or the
// bonus), away from walls and the snake, so that they turn, eat, meet
// bonuses and die or are left as real games do.
#include "launch/KeptReplays.h"
#include "replay/Replay.h"
#include "support/DriverPilot.h"
#include "support/DriverRun.h"
#include "support/Loopback.h"
#include "support/TemporaryDirectory.h"
#include "verify/ReplayVerifier.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <rapidjson/document.h>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using namespace pilot;

// How a case's game goes: its settings, what the pilot seeks, how long it
// plays, and how it ends.
struct GamePlan {
    const char* name;
    int level;
    int gameType;
    Seek seek;
    // Frames to play at most; the game may die sooner.
    int frames;
    // Leave with the right soft key and continue the game for this many
    // frames more: the replay is the continued game's.
    int framesAfterContinuing = 0;
    // What the game must have met, so that the case tests what it says.
    bool mustEat = false;
    bool mustEatBonus = false;
    bool mustMissBonus = false;
};

void PrintTo(const GamePlan& plan, std::ostream* out)
{
    *out << plan.name;
}

// A game played by the pilot in the driver, and where it stood at its last
// dump: frames since its game screen was made, and that dump.
struct PlayedGame {
    DriverRun run;
    int step = 0;
    std::string lastDump;
    bool sawBonus = false;
    int bonusPoints = 0;
};

AppOptions driverOptions(const std::filesystem::path& dataDirectory)
{
    AppOptions options;
    options.headless = true;
    options.serverHost = uniqueLoopbackAddress();
    options.dataDirectory = dataDirectory.string();
    return options;
}

PlayedGame playWithPilot(
    const GamePlan& plan, const std::filesystem::path& dataDirectory, const std::string& replayFile)
{
    // Frames between two looks at the game: well under a move at any level.
    constexpr int framesPerLook = 3;
    PlayedGame played;
    LineSink printed;
    std::vector<std::string> queue = { "set level int " + std::to_string(plan.level),
        "set gametype int " + std::to_string(plan.gameType), "launch", "advance 1", "press -5" };
    enum class Phase { Playing, Continuing, Done } phase = Phase::Playing;
    int framesLeft = plan.frames;
    int previousScore = 0;
    int previousFoodCount = 0;
    auto finish = [&] {
        queue.push_back("save-replay " + replayFile);
        queue.push_back("quit");
        phase = Phase::Done;
    };
    PilotSource source([&]() -> std::optional<std::string> {
        if (queue.empty() && phase != Phase::Done) {
            std::optional<GameView> game;
            if (!printed.lines.empty())
                game = readGame(printed.lines.back());
            if (game) {
                played.lastDump = printed.lines.back();
                played.sawBonus = played.sawBonus || game->bonus.has_value();
                // More than a food's worth at once is the bonus.
                if (game->score - previousScore > (game->foodCount - previousFoodCount) * game->level)
                    played.bonusPoints
                        += game->score - previousScore - (game->foodCount - previousFoodCount) * game->level;
                previousScore = game->score;
                previousFoodCount = game->foodCount;
            }
            bool over = game && game->gameOver;
            if (framesLeft <= 0 || over) {
                if (phase == Phase::Playing && plan.framesAfterContinuing > 0 && !over) {
                    // Leave, then Continue (the first entry), then any key starts it.
                    queue = { "press -6", "frames 2", "press -5", "press 5" };
                    played.step = 0;
                    framesLeft = plan.framesAfterContinuing;
                    phase = Phase::Continuing;
                } else {
                    finish();
                }
            } else if (game && game->running) {
                int heading = chooseHeading(*game, plan.seek);
                if (heading != game->direction && heading != game->pendingTurn)
                    queue.push_back("press " + std::to_string(headingKey[static_cast<std::size_t>(heading)]));
            }
            if (phase != Phase::Done) {
                queue.push_back("frames " + std::to_string(framesPerLook));
                queue.push_back("dump");
                framesLeft -= framesPerLook;
                played.step += framesPerLook;
            }
        }
        if (queue.empty())
            return std::nullopt;
        std::string next = queue.front();
        queue.erase(queue.begin());
        return next;
    });
    std::istream script(&source);
    std::ostream out(&printed);
    std::ostringstream errors;
    played.run.status = runHeadlessScript(driverOptions(dataDirectory), SNAKE_TEST_RESOURCES "/", script, out, errors);
    played.run.errors = errors.str();
    played.run.lines = printed.lines;
    return played;
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

class ReplayOfAGame : public testing::TestWithParam<GamePlan> { };

TEST_P(ReplayOfAGame, ReproducesItsGameByteForByte)
{
    const GamePlan& plan = GetParam();
    TemporaryDirectory played("replay-played");
    TemporaryDirectory replayed("replay-replayed");
    std::string file = (played.path() / "game.strp").string();
    PlayedGame game = playWithPilot(plan, played.path(), file);
    ASSERT_EQ(game.run.status, 0) << game.run.errors;
    std::optional<GameView> last = readGame(game.lastDump);
    ASSERT_TRUE(last) << "the game ended with a dump of it";
    if (plan.mustEat) {
        EXPECT_GT(last->foodCount, 1) << "the snake ate";
    }
    if (plan.mustEatBonus) {
        EXPECT_GT(game.bonusPoints, 0) << "the snake ate a bonus";
    }
    if (plan.mustMissBonus) {
        EXPECT_TRUE(game.sawBonus);
        EXPECT_EQ(game.bonusPoints, 0) << "no bonus was eaten";
    }
    auto recorded = KeptReplays::readFile(file);
    ASSERT_TRUE(recorded) << recorded.error();
    EXPECT_EQ(recorded->continued.has_value(), plan.framesAfterContinuing > 0);
    EXPECT_EQ(recorded->ending, last->gameOver ? replay::Ending::Died : replay::Ending::Left);

    // Played again after a game that drew a number: the replay puts the
    // generator back where its game found it.
    std::string again = (replayed.path() / "again.strp").string();
    auto run = runDriverScript("launch\nadvance 1\npress -5\nframes 10\npress -6\nframes 1\nreplay " + file
            + "\nframes " + std::to_string(game.step) + "\ndump\nsave-replay " + again + "\n",
        driverOptions(replayed.path()));
    ASSERT_EQ(run.status, 0) << run.errors;
    ASSERT_EQ(run.lines.size(), 1u) << run.out;
    EXPECT_EQ(rawMember(run.lines[0], "game"), rawMember(game.lastDump, "game")) << plan.name;
    EXPECT_NE(run.lines[0].find("\"replay\":{\"step\":" + std::to_string(game.step)), std::string::npos)
        << run.lines[0];
    EXPECT_EQ(readBytes(again), readBytes(file)) << "the game played again records the same replay";

    // The server's verifier, on the rules alone, agrees with the whole game:
    // a game that died verifies with its score and its last step; a game
    // left, or one that continues a saved game, cannot be verified.
    verify::Verdict verdict = verify::verifyReplay(readBytes(file), verify::VerifierSettings { SNAKE_VERSION });
    if (plan.framesAfterContinuing > 0) {
        EXPECT_EQ(verdict.refusal, verify::Refusal::ContinuedGame) << verdict.reason;
    } else if (!last->gameOver) {
        EXPECT_EQ(verdict.refusal, verify::Refusal::UnfinishedGame) << verdict.reason;
    } else {
        ASSERT_TRUE(verdict.verified()) << verdict.reason;
        EXPECT_EQ(
            *verdict.game, (verify::VerifiedGame { last->score, plan.gameType, plan.level, recorded->finalStep }));
    }
}

const GamePlan plans[] = {
    { "turns", 4, 0, Seek::Food, 240 },
    { "food", 8, 0, Seek::Food, 900, 0, true },
    { "bonusEaten", 8, 0, Seek::Bonus, 2400, 0, true, true },
    { "bonusMissed", 6, 0, Seek::FoodAvoidingBonus, 2400, 0, true, false, true },
    { "leaveAndContinue", 8, 0, Seek::Food, 600, 600, true },
    { "maze1", 8, 1, Seek::Food, 900 },
    { "maze2", 8, 2, Seek::Food, 900 },
    { "maze3", 8, 3, Seek::Food, 900 },
    { "maze4", 8, 4, Seek::Food, 900 },
    { "maze5", 8, 5, Seek::Food, 900 },
};

INSTANTIATE_TEST_SUITE_P(Games, ReplayOfAGame, testing::ValuesIn(plans),
    [](const testing::TestParamInfo<GamePlan>& plan) { return std::string(plan.param.name); });

} // namespace

namespace {

replay::Replay shortGame()
{
    replay::Replay game;
    game.gameVersion = SNAKE_VERSION;
    game.level = 4;
    game.inputs = { { 10, replay::InputKind::Key, 2 } };
    game.finalStep = 20;
    game.ending = replay::Ending::Left;
    return game;
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

// Whatever is wrong with a replay file, the driver says what and stops with
// status 2, as it does for any bad line; it never plays part of one.
TEST(ReplayDriverTest, ABadReplayIsAClearErrorWithStatusTwo)
{
    TemporaryDirectory files("replay-bad");
    const std::filesystem::path& dir = files.path();
    std::string good = replay::encode(shortGame());
    writeBytes(dir / "good.strp", good);
    writeBytes(dir / "text.strp", "this is no replay");
    writeBytes(dir / "cut.strp", good.substr(0, good.size() / 2));
    writeBytes(dir / "huge.strp", std::string(replay::largestEncoding + 1, 'S'));
    std::string newer = good;
    newer[4] = static_cast<char>(replay::formatVersion + 1);
    writeBytes(dir / "newer.strp", newer);
    replay::Replay older = shortGame();
    older.gameVersion = "0.9.0";
    writeBytes(dir / "older.strp", replay::encode(older));

    struct Case {
        std::string script;
        std::string expected;
    };
    auto in = [&](const char* name) { return (dir / name).string(); };
    const Case cases[] = {
        { "launch\nreplay " + in("missing.strp") + "\n", "line 2: file: cannot read " + in("missing.strp") },
        { "launch\nreplay " + in("text.strp") + "\n", "line 2: " + in("text.strp") + ": replay: not a replay" },
        { "launch\nreplay " + in("cut.strp") + "\n", "line 2: " + in("cut.strp") + ": replay: the checksum" },
        { "launch\nreplay " + in("huge.strp") + "\n", "over the limit of 4194304" },
        { "launch\nreplay " + in("newer.strp") + "\n", "replay: format version 2 is newer than this game reads (1)" },
        { "launch\nreplay " + in("older.strp") + "\n", "line 2: replay: it was recorded by version \"0.9.0\"" },
        { "launch\nreplay\n", "line 2: expected \"replay FILE\"" },
        { "replay " + in("good.strp") + "\n", "line 1: \"replay\" needs \"launch\" first" },
        { "launch\nadvance 1\npress -5\nreplay " + in("good.strp") + "\n",
            "line 4: replay: a replay starts from the main menu" },
        { "launch\nsave-replay " + in("none.strp") + "\n", "line 2: no game has been recorded yet" },
    };
    for (const Case& c : cases) {
        auto run = runDriverScript(c.script, driverOptions(files.path() / "data"));
        EXPECT_EQ(run.status, 2) << c.script;
        EXPECT_NE(run.errors.find(c.expected), std::string::npos) << c.script << " gave " << run.errors;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "none.strp"));
}

// A game left in the middle, by the right soft key or by the app going to
// the background, is played again up to its leave: the leave comes with the
// frame after its step, the menu takes the game's place, and the replay is
// over. The saved game of the replayed one is the recorded one's.
TEST(ReplayDriverTest, TheReplayEndsWithTheGamesLeave)
{
    struct Case {
        const char* leave;
        replay::Input input;
    };
    const Case cases[] = {
        { "press -6", { 60, replay::InputKind::Key, -6 } },
        { "background\nforeground", { 60, replay::InputKind::Background, 0 } },
    };
    for (const Case& c : cases) {
        TemporaryDirectory files("replay-leave");
        std::string file = (files.path() / "left.strp").string();
        auto played = runDriverScript("launch\nadvance 1\npress -5\nframes 30\npress 2\nframes 30\n"
                + std::string(c.leave) + "\ndump\nsave-replay " + file + "\n",
            driverOptions(files.path() / "played"));
        ASSERT_EQ(played.status, 0) << played.errors;
        auto game = KeptReplays::readFile(file);
        ASSERT_TRUE(game) << game.error();
        ASSERT_EQ(game->inputs.size(), 2u) << c.leave;
        EXPECT_EQ(game->inputs[0], (replay::Input { 30, replay::InputKind::Key, 2 }));
        EXPECT_EQ(game->inputs[1], c.input) << c.leave;
        EXPECT_EQ(game->finalStep, 60u);
        EXPECT_EQ(game->ending, replay::Ending::Left);

        auto run = runDriverScript("launch\nadvance 1\nreplay " + file + "\nframes 60\ndump\nframes 1\ndump\n",
            driverOptions(files.path() / "replayed"));
        ASSERT_EQ(run.status, 0) << run.errors;
        ASSERT_EQ(run.lines.size(), 2u) << run.out;
        EXPECT_NE(run.lines[0].find("\"screen\":\"game\""), std::string::npos) << run.lines[0];
        EXPECT_NE(
            run.lines[0].find("\"replay\":{\"step\":60,\"finalStep\":60,\"inputs\":1,\"of\":2,\"finished\":false}"),
            std::string::npos)
            << run.lines[0];
        EXPECT_NE(run.lines[1].find("\"screen\":\"menu\""), std::string::npos) << run.lines[1];
        EXPECT_NE(
            run.lines[1].find("\"replay\":{\"step\":61,\"finalStep\":60,\"inputs\":2,\"of\":2,\"finished\":true}"),
            std::string::npos)
            << run.lines[1];
        // From the saved snake to the food count, as the recorded game saved them.
        auto savedRecord = [](const std::string& line) {
            std::size_t from = line.find("\"snake\":");
            return line.substr(from, line.find("\"count_target\":", from) - from);
        };
        EXPECT_EQ(savedRecord(run.lines[1]), savedRecord(played.lines[0])) << c.leave;
    }
}
