/*
 * Drives score submission from the game's side against a recorded HTTP layer, with no server
 * behind it. A test submits a score, answers requests by their index in http().requests, then
 * compares the URLs sent and the stored uid. With a uid stored, the update goes out at once;
 * without one, an id request goes first, and a valid reply both stores the id and releases the
 * update.
 */
#include "online/OnlineFixture.h"
#include "shell/SettingsKeys.h"

#include <gtest/gtest.h>

namespace {

const std::string idLink = "http://127.0.0.1:7777/getid?";
// Inserts the id unescaped, so it gives the right URL just for ids that need no percent-encoding.
std::string updateLink(const std::string& id, int score)
{
    return "http://127.0.0.1:7777/update?_id=" + id + "&best_score=" + std::to_string(score) + "&";
}

class ScoreSubmission : public OnlineFixture {
protected:
    void SetUp() override
    {
        OnlineFixture::SetUp();
        settings().setBool(SettingsKey::ads, true); // no ads-switch request in the way
        launch();
        // The tests answer requests by index from 0, so launching must not have sent one.
        ASSERT_TRUE(http().requests.empty());
    }
};

TEST_F(ScoreSubmission, TheFirstGameFetchesAnIdAndThenSendsTheScoreUnderIt)
{
    board()->submitScore(120);
    ASSERT_EQ(urls(), (std::vector<std::string> { idLink }));
    EXPECT_EQ(http().requests[0].tag, "GET UID");
    http().reply(0, R"({"ec":0,"_id":"p1"})");
    EXPECT_EQ(settings().getString(SettingsKey::uid, ""), "p1");
    ASSERT_EQ(urls(), (std::vector<std::string> { idLink, updateLink("p1", 120) }));
    EXPECT_EQ(http().requests[1].tag, "UPDATE SCORE");

    // Later games send the update alone; its reply is not looked at.
    board()->submitScore(0);
    ASSERT_EQ(urls().back(), updateLink("p1", 0));
    // Reply 1 belongs to the first update and reply 2 to the second. Neither the 500 nor the
    // refusal causes a retry or drops the stored id.
    http().reply(1, "not json", 500);
    http().reply(2, R"({"ec":1})");
    EXPECT_EQ(http().requests.size(), 3u);
    EXPECT_EQ(settings().getString(SettingsKey::uid, ""), "p1");
}

TEST_F(ScoreSubmission, AStoredIdIsUsedAsItIs)
{
    settings().setString(SettingsKey::uid, "abc");
    board()->submitScore(0);
    EXPECT_EQ(urls(), (std::vector<std::string> { updateLink("abc", 0) }));
}

struct BadIdReply {
    const char* name;
    const char* body;
    long status;
};

void PrintTo(const BadIdReply& c, std::ostream* out)
{
    *out << c.name;
}

class FailingIdReply : public ScoreSubmission, public testing::WithParamInterface<BadIdReply> { };

TEST_P(FailingIdReply, StoresNothingAndSendsNothingAndTheNextGameAsksAgain)
{
    board()->submitScore(7);
    http().reply(0, GetParam().body, GetParam().status);
    EXPECT_FALSE(settings().has(SettingsKey::uid));
    EXPECT_EQ(urls(), (std::vector<std::string> { idLink }));
    board()->submitScore(8);
    EXPECT_EQ(urls(), (std::vector<std::string> { idLink, idLink }));
}

// Several bodies carry a usable "p1", so that the status or the ec value alone must stop them.
INSTANTIATE_TEST_SUITE_P(Replies, FailingIdReply,
    testing::Values(BadIdReply { "ecOne", R"({"ec":1,"_id":"p1"})", 200 },
        BadIdReply { "serverError", R"({"ec":0,"_id":"p1"})", 500 }, BadIdReply { "notJson", "<html>busy</html>", 200 },
        BadIdReply { "notAnObject", R"(["p1"])", 200 }, BadIdReply { "idMissing", R"({"ec":0})", 200 },
        BadIdReply { "idANumber", R"({"ec":0,"_id":12})", 200 }, BadIdReply { "idEmpty", R"({"ec":0,"_id":""})", 200 },
        BadIdReply { "idTooLong",
            R"({"ec":0,"_id":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})",
            200 },
        BadIdReply { "ecNotANumber", R"({"ec":"0","_id":"p1"})", 200 }),
    [](const testing::TestParamInfo<BadIdReply>& named) { return std::string(named.param.name); });

TEST_F(ScoreSubmission, ATransferThatFailsStoresNothing)
{
    board()->submitScore(7);
    http().fail(0);
    EXPECT_FALSE(settings().has(SettingsKey::uid));
    EXPECT_EQ(http().requests.size(), 1u);
}

TEST_F(ScoreSubmission, TwoGamesBeforeTheFirstIdReplySendTheLatestScoreUnderEachId)
{
    board()->submitScore(10);
    board()->submitScore(20);
    ASSERT_EQ(urls(), (std::vector<std::string> { idLink, idLink }));
    // This reply has no ec and is still accepted, unlike one whose ec is the string "0". Both
    // updates carry 20, because the score is taken when the reply arrives, not when the id was
    // requested.
    http().reply(0, R"({"_id":"first"})");
    http().reply(1, R"({"ec":0,"_id":"second"})");
    EXPECT_EQ(settings().getString(SettingsKey::uid, ""), "second");
    EXPECT_EQ(urls(), (std::vector<std::string> { idLink, idLink, updateLink("first", 20), updateLink("second", 20) }));
}

TEST_F(ScoreSubmission, AnIdOfAnyBytesCannotAddParametersToTheUpdate)
{
    board()->submitScore(5);
    http().reply(0, R"({"ec":0,"_id":"x&best_score=99999#"})");
    // Percent-encoding turns & into %26, = into %3D and # into %23, so the real best_score=5 stays
    // a parameter of its own.
    EXPECT_EQ(urls().back(), "http://127.0.0.1:7777/update?_id=x%26best_score%3D99999%23&best_score=5&");
}

} // namespace
