// A replay the game server asked for again later is kept in the data
// directory and sent again, one at a time, after the server's Retry-After
// and a wait that doubles, in this run and the next, until a verdict; the
// kept ones are bounded in count and age.
#include "online/ReplayResend.h"

#include "launch/KeptReplays.h"
#include "online/OnlineFixture.h"
#include "online/ReplayGames.h"
#include "replay/Replay.h"
#include "shell/BoardParts.h"
#include "shell/SettingsKeys.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr const char* tryLater = R"({"ec":1,"reason":"try later"})";

class ReplayResendTest : public OnlineFixture {
protected:
    void SetUp() override
    {
        OnlineFixture::SetUp();
        // Stored for the next process too: no ads-switch request in the way.
        settings().setBool(SettingsKey::ads, true);
        settings().setString(SettingsKey::uid, "abc");
        launch();
        ASSERT_TRUE(http().requests.empty());
    }

    // A finished game whose update is answered and whose replay is told to
    // try later: request 1 is the replay.
    void finishToldToTryLater(const replay::Replay& game, long status, int retryAfter)
    {
        BoardParts::instance().reportGame({ game.gameType, game.level, game.finalScore, true, game });
        http().reply(0, R"({"ec":0})");
        ASSERT_EQ(http().requests.size(), 2u);
        http().reply(1, tryLater, status, retryAfter);
    }

    // The indexes of the requests that carry a body: the replays.
    std::vector<std::size_t> posts()
    {
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < http().requests.size(); ++i)
            if (http().requests[i].body)
                found.push_back(i);
        return found;
    }

    std::vector<std::string> keptFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dataDirectory()))
            if (entry.path().extension() == ".strq")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

TEST_F(ReplayResendTest, ATryLaterIsSentAgainAfterItsRetryAfterOneAtATimeUntilAVerdict)
{
    finishToldToTryLater(gameOf(40), 503, 90);
    EXPECT_EQ(keptFiles().size(), 1u);
    std::string sentBytes = http().requests[1].body->bytes;

    // Not before the server's 90 s, though the game's own first wait is 30.
    advance(85);
    EXPECT_EQ(http().requests.size(), 2u);
    advance(10);
    ASSERT_EQ(http().requests.size(), 3u);
    EXPECT_EQ(http().requests[2].url, replayLink("abc"));
    EXPECT_EQ(http().requests[2].tag, "SEND REPLAY AGAIN");
    ASSERT_TRUE(http().requests[2].body);
    EXPECT_EQ(http().requests[2].body->bytes, sentBytes);
    // No reply yet: nothing more goes out, however long.
    advance(2 * ReplayResend::longestWait);
    EXPECT_EQ(http().requests.size(), 3u);

    // Busy again, without a Retry-After: the wait doubles to 60 s. Then no
    // reply at all is no verdict either: 120 s.
    http().reply(2, tryLater, 503);
    advance(55);
    EXPECT_EQ(http().requests.size(), 3u);
    advance(10);
    ASSERT_EQ(http().requests.size(), 4u);
    http().fail(3);
    advance(115);
    EXPECT_EQ(http().requests.size(), 4u);
    advance(10);
    ASSERT_EQ(http().requests.size(), 5u);
    EXPECT_EQ(keptFiles().size(), 1u);

    // A verdict ends it.
    http().reply(4, R"({"ec":0,"verified":true,"score":40})");
    EXPECT_TRUE(keptFiles().empty());
    advance(2 * ReplayResend::longestWait);
    EXPECT_EQ(http().requests.size(), 5u);
}

TEST_F(ReplayResendTest, AReplayToldToTryLaterIsSentAgainAtTheNextLaunchUntilRefused)
{
    replay::Replay game = gameOf(25);
    finishToldToTryLater(game, 429, 5);
    ASSERT_EQ(keptFiles().size(), 1u);

    // The next process sends it after its first wait (besides what every
    // launch asks, the promotion).
    startNewProcess();
    launch();
    EXPECT_TRUE(posts().empty());
    advance(ReplayResend::firstWait + 1);
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(http().requests[posts()[0]].url, replayLink("abc"));
    auto sent = replay::decode(http().requests[posts()[0]].body->bytes);
    ASSERT_TRUE(sent) << sent.error();
    EXPECT_EQ(*sent, game);

    http().reply(posts()[0], R"({"ec":1,"verified":false,"reason":"replay: the snake dies at step 9"})");
    EXPECT_TRUE(keptFiles().empty());
    startNewProcess();
    launch();
    advance(10 * ReplayResend::firstWait);
    EXPECT_TRUE(posts().empty());
}

TEST_F(ReplayResendTest, KeptReplaysAreBoundedInCountAndAgeAndADamagedOneIsDropped)
{
    std::time_t now = 1'700'000'000;
    std::vector<std::string> sent;
    ReplayResend::Done pending;
    ReplayResend resend(
        [&](const std::string& uid, const std::string&, ReplayResend::Done done) {
            sent.push_back(uid);
            pending = std::move(done);
        },
        [&] { return now; });
    for (int i = 0; i < 10; ++i)
        resend.keep("id-" + std::to_string(i), replay::encode(gameOf(i)), 0);
    std::vector<std::string> kept = keptFiles();
    ASSERT_EQ(kept.size(), ReplayResend::mostKept);
    EXPECT_EQ(kept.front(), "resend-10.strq") << "the oldest two made room";

    // One at a time, oldest first; the next a moment after a verdict.
    advance(ReplayResend::firstWait + 1);
    ASSERT_EQ(sent, (std::vector<std::string> { "id-2" }));
    advance(ReplayResend::longestWait);
    EXPECT_EQ(sent.size(), 1u);
    pending(ReplayVerdict { ReplayVerdict::Kind::Verified, 2, 0, {} });
    advance(ReplayResend::nextGap + 0.5);
    EXPECT_EQ(sent, (std::vector<std::string> { "id-2", "id-3" }));
    EXPECT_EQ(keptFiles().size(), ReplayResend::mostKept - 1);

    // A damaged file is dropped; a week and a day later, all are.
    std::ofstream(dataDirectory() / "resend-99.strq") << "12 abc\nnot a replay";
    EXPECT_EQ(resend.keptFiles().size(), ReplayResend::mostKept - 1);
    EXPECT_EQ(keptFiles().size(), ReplayResend::mostKept - 1);
    now += ReplayResend::longestKept + 24 * 60 * 60;
    EXPECT_TRUE(resend.keptFiles().empty());
    EXPECT_TRUE(keptFiles().empty());
}
