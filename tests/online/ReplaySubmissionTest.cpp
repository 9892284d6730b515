// A finished game's replay follows its score update to the game server, so
// that the server can play it again; only a game it can verify is sent, and
// the server's verdict is only logged.
#include "app/ReplayPlayer.h"
#include "engine/Log.h"
#include "game/GameScreenAccess.h"
#include "launch/KeptReplays.h"
#include "online/OnlineFixture.h"
#include "online/ReplayGames.h"
#include "replay/Replay.h"
#include "rules/KeyCodes.h"
#include "shell/BoardParts.h"
#include "shell/SettingsKeys.h"
#include "support/FoodSeeker.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::string idLink = "http://127.0.0.1:7777/getid?";
// The id goes in as given, so callers pass it already escaped: "p%201" for an id of "p 1".
std::string updateLink(const std::string& id, int score)
{
    return "http://127.0.0.1:7777/update?_id=" + id + "&best_score=" + std::to_string(score) + "&";
}

// No id is stored here, and that decides what a finished game sends first: with a uid set by the
// test it is the score update, without one the request for an id. Requests stay in the client's
// list after they are answered, so the indexes given to reply() and fail() count all requests in
// the order sent.
class ReplaySubmission : public OnlineFixture {
protected:
    void SetUp() override
    {
        OnlineFixture::SetUp();
        settings().setBool(SettingsKey::ads, true); // no ads-switch request in the way
        launch();
        // With nothing sent at launch, index 0 is the first request that the test itself causes.
        ASSERT_TRUE(http().requests.empty());
    }

    // As the game screen hands a finished game over: its result, once.
    void finish(const replay::Replay& game)
    {
        // The true marks the game as finished, which lets its score go to the server; a game
        // reported with false sends nothing at all.
        BoardParts::instance().reportGame({ game.gameType, game.level, game.finalScore, true, game });
    }

    // Picks out the replays, as the id and update requests carry no body. The pointers lead into
    // the client's own list, so use them before another request can be added to it. The cast is
    // needed because http() is not const.
    std::vector<const engine::HttpRequest*> posts() const
    {
        std::vector<const engine::HttpRequest*> found;
        for (const auto& request : const_cast<ReplaySubmission*>(this)->http().requests)
            if (request.body)
                found.push_back(&request);
        return found;
    }

    // The one replay sent, read back as the server reads it.
    replay::Replay sentReplay()
    {
        auto sent = posts();
        EXPECT_EQ(sent.size(), 1u);
        // An ASSERT cannot be used in a function that returns a value, so a missing or unreadable
        // replay is reported by EXPECT and an empty one is returned, which then fails the caller's
        // comparison too.
        if (sent.empty())
            return {};
        EXPECT_EQ(sent[0]->body->contentType, "application/octet-stream");
        auto game = replay::decode(sent[0]->body->bytes);
        EXPECT_TRUE(game) << game.error();
        return game ? *game : replay::Replay {};
    }
};

// One way for the update to end; answer gets the client and the index of the update's request.
struct UpdateOutcome {
    const char* name;
    std::function<void(ScriptedHttpClient&, std::size_t)> answer;
};

// GoogleTest finds this by overload and prints the case's name in its messages instead of the raw
// bytes of the struct.
void PrintTo(const UpdateOutcome& outcome, std::ostream* out)
{
    *out << outcome.name;
}

class AfterTheUpdate : public ReplaySubmission, public testing::WithParamInterface<UpdateOutcome> { };

// The update's result does not matter, only that it is over: a refusal, a 500 or no reply lets the
// replay go just as an acceptance does.
TEST_P(AfterTheUpdate, TheReplayGoesUnderTheSameIdOnceTheUpdateIsAnswered)
{
    settings().setString(SettingsKey::uid, "abc");
    finish(gameOf(40));
    ASSERT_EQ(urls(), (std::vector<std::string> { updateLink("abc", 40) })) << "the update goes first, alone";
    GetParam().answer(http(), 0);
    ASSERT_EQ(urls(), (std::vector<std::string> { updateLink("abc", 40), replayLink("abc") }));
    EXPECT_STREQ(http().requests[1].method(), "POST");
    EXPECT_EQ(http().requests[1].tag, "SEND REPLAY");
    EXPECT_EQ(http().requests[1].body->bytes, replay::encode(gameOf(40)));
    EXPECT_EQ(sentReplay(), gameOf(40));
}

INSTANTIATE_TEST_SUITE_P(Outcomes, AfterTheUpdate,
    testing::Values(
        UpdateOutcome { "accepted", [](ScriptedHttpClient& h, std::size_t i) { h.reply(i, R"({"ec":0})"); } },
        UpdateOutcome { "refused", [](ScriptedHttpClient& h, std::size_t i) { h.reply(i, R"({"ec":1})"); } },
        UpdateOutcome { "serverError", [](ScriptedHttpClient& h, std::size_t i) { h.reply(i, "<html>", 500); } },
        // A time-out and a refused connection alike end without a reply.
        UpdateOutcome { "noReply", [](ScriptedHttpClient& h, std::size_t i) { h.fail(i); } }),
    [](const testing::TestParamInfo<UpdateOutcome>& named) { return std::string(named.param.name); });

// Each request waits for the one before: id, then update, then replay. The id holds a space, so
// both later links must carry it escaped as %20.
TEST_F(ReplaySubmission, AFirstGameWaitsForItsIdAndItsUpdate)
{
    finish(gameOf(12));
    ASSERT_EQ(urls(), (std::vector<std::string> { idLink }));
    http().reply(0, R"({"ec":0,"_id":"p 1"})");
    ASSERT_EQ(urls(), (std::vector<std::string> { idLink, updateLink("p%201", 12) }));
    http().reply(1, R"({"ec":0})");
    EXPECT_EQ(urls(), (std::vector<std::string> { idLink, updateLink("p%201", 12), replayLink("p%201") }));
    EXPECT_EQ(sentReplay(), gameOf(12));
}

// The reply has no id, so the first game ends there. The second game asks for an id again, and a
// replay of 12 points still waiting would show up as an extra request or as the wrong game.
TEST_F(ReplaySubmission, WithoutAnIdTheReplayIsDroppedAndTheNextGameSendsOnlyItsOwn)
{
    finish(gameOf(12));
    http().reply(0, R"({"ec":1})");
    EXPECT_EQ(urls(), (std::vector<std::string> { idLink }));

    finish(gameOf(30));
    http().reply(1, R"({"_id":"p1"})");
    http().reply(2, R"({"ec":0})");
    EXPECT_EQ(urls(), (std::vector<std::string> { idLink, idLink, updateLink("p1", 30), replayLink("p1") }));
    EXPECT_EQ(sentReplay(), gameOf(30));
}

// Update 1 belongs to the game of 6 points and is answered first, so that replay goes out first.
// Keeping just one waiting replay, or sending them in the order played, would fail here.
TEST_F(ReplaySubmission, EachReplayFollowsItsOwnUpdateWhenTheirRepliesCross)
{
    settings().setString(SettingsKey::uid, "abc");
    finish(gameOf(5));
    finish(gameOf(6));
    http().reply(1, R"({"ec":0})");
    http().reply(0, R"({"ec":0})");
    ASSERT_EQ(posts().size(), 2u);
    EXPECT_EQ(replay::decode(posts()[0]->body->bytes)->finalScore, 6);
    EXPECT_EQ(replay::decode(posts()[1]->body->bytes)->finalScore, 5);
}

// Requests 0 and 1 both ask for an id, and their replies bring updates 2 and 3. Update 3, under
// "second", is answered first and takes the replay of the later game, 20 points, with it. The
// answer to update 2 then finds nothing left to send. So "first answered" means the update, not
// the id.
TEST_F(ReplaySubmission, TwoIdsAskedForAtOnceSendTheReplayOnceUnderTheFirstAnswered)
{
    finish(gameOf(10));
    finish(gameOf(20));
    http().reply(0, R"({"_id":"first"})");
    http().reply(1, R"({"_id":"second"})");
    ASSERT_EQ(urls().size(), 4u);
    http().reply(3, R"({"ec":0})");
    http().reply(2, R"({"ec":0})");
    EXPECT_EQ(urls().back(), replayLink("second"));
    EXPECT_EQ(sentReplay(), gameOf(20));
}

// A game whose score is submitted but whose replay must stay here; playingBack marks a game that
// is being watched rather than played.
struct Unverifiable {
    const char* name;
    replay::Replay game;
    bool playingBack;
};

void PrintTo(const Unverifiable& c, std::ostream* out)
{
    *out << c.name;
}

replay::Replay continuedGame()
{
    // Differs from a game that would be sent only in its continued record, so that record alone
    // must hold it back.
    replay::Replay game = gameOf(25);
    game.continued = replay::ContinuedRecord { "5,5,3;5,4,3", "2,2", "", "25", "3" };
    return game;
}

// More than the server takes: a long game of many keys.
replay::Replay hugeGame()
{
    // One key at each of the steps 0 to 199,999, alternating 4 and 2. The final step is raised to
    // 200,000 so that it lies after the last input; the score stays 25, which is what the update
    // must carry.
    replay::Replay game = gameOf(25);
    game.inputs.clear();
    for (std::uint32_t step = 0; step < 200'000; ++step)
        game.inputs.push_back({ step, replay::InputKind::Key, step % 2 ? 2 : 4 });
    game.finalStep = 200'000;
    return game;
}

class NotSent : public ReplaySubmission, public testing::WithParamInterface<Unverifiable> { };

TEST_P(NotSent, NothingFollowsTheUpdate)
{
    settings().setString(SettingsKey::uid, "abc");
    // Set before the game is reported, so that the report already sees it.
    KeptReplays::setPlayingBack(GetParam().playingBack);
    finish(GetParam().game);
    http().reply(0, R"({"ec":0})");
    // The update still goes out with the game's score; only the replay is held back.
    EXPECT_EQ(urls(), (std::vector<std::string> { updateLink("abc", GetParam().game.finalScore) }));
}

INSTANTIATE_TEST_SUITE_P(Games, NotSent,
    testing::Values(Unverifiable { "left", gameOf(9, replay::Ending::Left), false },
        // It began from a saved record that no replay vouches for.
        Unverifiable { "continued", continuedGame(), false }, Unverifiable { "playedBack", gameOf(9), true },
        Unverifiable { "largerThanTheServerTakes", hugeGame(), false }),
    [](const testing::TestParamInfo<Unverifiable>& named) { return std::string(named.param.name); });

// A game left before its end (the key, the background) goes to no server,
// but it is kept as the last game all the same.
TEST_F(ReplaySubmission, AGameNotFinishedSendsNothingAndIsKept)
{
    settings().setString(SettingsKey::uid, "abc");
    replay::Replay left = gameOf(9, replay::Ending::Left);
    // Reported with false, unlike the "left" case above, so there is not even a score update.
    BoardParts::instance().reportGame({ left.gameType, left.level, left.finalScore, false, left });
    EXPECT_TRUE(http().requests.empty());
    EXPECT_EQ(KeptReplays::last(), left);
}

// A reply to the replay, with the exact text and level of the one log line it must cause.
struct VerdictCase {
    const char* name;
    const char* body;
    long status; // 0: no reply at all
    const char* line;
    engine::LogLevel level;
};

void PrintTo(const VerdictCase& c, std::ostream* out)
{
    *out << c.name;
}

class ServerVerdict : public ReplaySubmission, public testing::WithParamInterface<VerdictCase> {
protected:
    void TearDown() override
    {
        // The sink refers to a vector local to the test body. Clearing it here as well covers a
        // body that ends early, and doing so before the base teardown keeps later log lines away
        // from that vector.
        engine::setLogSink({});
        ReplaySubmission::TearDown();
    }
};

TEST_P(ServerVerdict, IsLoggedAndNeverRetried)
{
    const VerdictCase& c = GetParam();
    settings().setString(SettingsKey::uid, "abc");
    finish(gameOf(40));
    http().reply(0, R"({"ec":0})");
    ASSERT_EQ(posts().size(), 1u);

    // Listening starts after the update is answered and stops right after the replay's reply, so
    // the single line counted below can come only from the verdict.
    std::vector<std::pair<engine::LogLevel, std::string>> lines;
    engine::setLogSink([&](engine::LogLevel level, std::string_view text) { lines.emplace_back(level, text); });
    if (c.status == 0)
        http().fail(1);
    else
        http().reply(1, c.body, c.status);
    engine::setLogSink({});

    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, c.line);
    EXPECT_EQ(lines[0].first, c.level);
    // Nothing is sent again at once; a "try later" only after a wait of its own.
    advance(5);
    // The two requests are the update and the replay. Five seconds is shorter than the wait before
    // a resend, so the busy cases also pass.
    EXPECT_EQ(http().requests.size(), 2u) << "a replay is sent once";
}

// The status alone does not decide. A 422 with a reason is a refusal like a 200 with one, while
// 503 and 429 mean busy, even without a body. A bare {"ec":1} is an unknown id at 200 but a
// failure at 500, and "verified" without a score is no verdict. A line break inside a reason is
// logged as "?", so one reply cannot make two lines. Verified and busy replies are logged as Info,
// the rest as Warning.
INSTANTIATE_TEST_SUITE_P(Replies, ServerVerdict,
    testing::Values(VerdictCase { "verified", R"({"ec":0,"verified":true,"score":40})", 200,
                        "replay: the game server verified the game of 40 points", engine::LogLevel::Info },
        VerdictCase { "refused", R"({"ec":1,"verified":false,"reason":"replay: the score is not the game's"})", 200,
            "replay: the game server refused the game: replay: the score is not the game's",
            engine::LogLevel::Warning },
        VerdictCase { "refusedWithItsOwnStatus", R"({"ec":1,"verified":false,"reason":"replay: version 0.9"})", 422,
            "replay: the game server refused the game: replay: version 0.9", engine::LogLevel::Warning },
        // A reason is the server's text, and our log's lines are our own.
        VerdictCase { "refusedWithABreakInItsReason", "{\"ec\":1,\"reason\":\"replay: x\\n[info] forged\"}", 200,
            "replay: the game server refused the game: replay: x?[info] forged", engine::LogLevel::Warning },
        VerdictCase { "queueFull", R"({"ec":1,"reason":"try later"})", 503,
            "replay: the game server is busy (try later); the game is sent again later", engine::LogLevel::Info },
        VerdictCase { "queueFullWithoutABody", "", 503,
            "replay: the game server is busy (try later); the game is sent again later", engine::LogLevel::Info },
        VerdictCase { "budgetSpent", R"({"ec":1,"reason":"try later"})", 429,
            "replay: the game server is busy (try later); the game is sent again later", engine::LogLevel::Info },
        VerdictCase { "unknownId", R"({"ec":1})", 200,
            "replay: the game server knows no player of this id; the game stays unverified",
            engine::LogLevel::Warning },
        VerdictCase { "storeFailed", R"({"ec":1})", 500,
            "replay: the game server could not take the game (status 500); the game stays unverified",
            engine::LogLevel::Warning },
        VerdictCase { "verifiedWithoutAScore", R"({"ec":0,"verified":true})", 200,
            "replay: the game server's reply (status 200) is neither a verdict nor a refusal; the game stays "
            "unverified",
            engine::LogLevel::Warning },
        VerdictCase { "notJson", "<html>bad gateway</html>", 502,
            "replay: the game server's reply (status 502) is not a JSON object; the game stays unverified",
            engine::LogLevel::Warning },
        VerdictCase { "noReply", "", 0,
            "replay: no reply from the game server (Couldn't connect to server); the game stays unverified",
            engine::LogLevel::Warning }),
    [](const testing::TestParamInfo<VerdictCase>& named) { return std::string(named.param.name); });

// Whole games on the game screen, in the box, whose walls end a game that
// stops steering.
class PlayedGame : public ReplaySubmission {
protected:
    // Calls OnlineFixture's SetUp, not that of ReplaySubmission, which would launch the game
    // before the id, level and game type are stored.
    void SetUp() override
    {
        OnlineFixture::SetUp();
        settings().setBool(SettingsKey::ads, true);
        settings().setString(SettingsKey::uid, "abc");
        settings().setInt(SettingsKey::level, 8);
        settings().setInt(SettingsKey::gametype, 1);
        launch();
        advance(0.25);
    }

    // Null once another screen is current, which is how the helpers and tests notice that a game
    // is over. Ask again after each frame rather than keeping the pointer.
    GameScreen* game() const { return screenAs<GameScreen>(); }

    void openGame(bool resume)
    {
        auto screen = GameScreen::create(resume);
        ASSERT_TRUE(screen);
        board()->changeScreen(screen);
    }

    // Steers to the food until the snake has eaten once.
    void eatOnce()
    {
        // Gives up after 3600 frames, a minute of game time. The loop also ends if the snake dies
        // first, and the ASSERTs below tell these cases from a meal.
        for (int frame = 0; frame < 60 * 60 && game() && GameScreenAccess(*game()).score() == 0; ++frame) {
            if (auto key = seekFood(GameScreenAccess(*game()).rules(), false))
                game()->onKeyDown(*key);
            frames(1);
        }
        ASSERT_TRUE(game());
        ASSERT_GT(GameScreenAccess(*game()).score(), 0);
    }

    // Lets the snake run into the box's wall and the game-over display pass.
    void dieAndReturnToTheMenu()
    {
        // No key is pressed any more. Time passes a second at a time, 30 at most, until the game
        // screen is gone.
        for (int second = 0; second < 30 && game(); ++second)
            advance(1);
        ASSERT_FALSE(game());
        ASSERT_TRUE(board()->currentScreen()->isMenuScreen());
    }
};

TEST_F(PlayedGame, AGameThatDiedAfterEatingSendsItsUpdateThenItsReplay)
{
    openGame(false);
    eatOnce();
    dieAndReturnToTheMenu();
    ASSERT_TRUE(KeptReplays::last());
    const replay::Replay& played = *KeptReplays::last();
    EXPECT_EQ(played.ending, replay::Ending::Died);
    ASSERT_GT(played.finalScore, 0);
    ASSERT_EQ(urls(), (std::vector<std::string> { updateLink("abc", played.finalScore) }));
    http().reply(0, R"({"ec":0})");
    EXPECT_EQ(urls().back(), replayLink("abc"));
    EXPECT_EQ(sentReplay(), played);

    // Watching that game again plays it to the same death and sends no replay.
    ReplayPlayer player(played);
    ASSERT_TRUE(player.start());
    // Runs for at most 7200 frames, two minutes of game time, and needs both the player to be
    // finished and the menu to be back, so the game-over display is played through as well.
    for (int frame = 0; frame < 60 * 120 && !(player.finished() && board()->currentScreen()->isMenuScreen()); ++frame) {
        player.beforeFrame();
        frames(1);
    }
    ASSERT_TRUE(board()->currentScreen()->isMenuScreen());
    // Requests 0 and 1 are the first game's update and replay. A replay goes out only once its
    // update is answered, so whatever the playback sent is answered here; otherwise the check
    // below would pass without proving anything. The size is read anew each time round, so a
    // request caused by a reply is answered too.
    for (std::size_t i = 2; i < http().requests.size(); ++i)
        http().reply(i, R"({"ec":0})");
    EXPECT_EQ(posts().size(), 1u);
}

TEST_F(PlayedGame, AGameLeftAndThenContinuedSendsItsUpdateButNoReplay)
{
    openGame(false);
    eatOnce();
    game()->onKeyDown(KeyCodes::rightSoftKey);
    ASSERT_FALSE(game()) << "the right soft key leaves the game";
    // Leaving the game stores it, and the resumed screen below depends on that record.
    ASSERT_TRUE(settings().getBool(SettingsKey::saved, false));
    EXPECT_TRUE(http().requests.empty()) << "a game left submits nothing";

    openGame(true);
    game()->onKeyDown(5); // a continued game waits for a key
    dieAndReturnToTheMenu();
    ASSERT_TRUE(KeptReplays::last());
    EXPECT_TRUE(KeptReplays::last()->continued);
    // Both sittings together give one update, with the final score of the continued game.
    ASSERT_EQ(urls(), (std::vector<std::string> { updateLink("abc", KeptReplays::last()->finalScore) }));
    http().reply(0, R"({"ec":0})");
    EXPECT_TRUE(posts().empty());
}

} // namespace
