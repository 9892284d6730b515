/*
 * Checks the text of the desktop leaderboard box when the server's part arrives whole, broken,
 * late or not at all. The fixture installs a client that only holds requests, connects the desktop
 * host to the online fetch and submits one local score. A test opens the box, then either answers
 * the held request or lets game time pass with advance(). Shown boxes are collected in order, so
 * their count tells whether the box is still waiting or was shown twice.
 */
#include "online/OnlineLeaderboard.h"

#include "engine/Director.h"
#include "engine/Scene.h"
#include "host/DesktopHost.h"
#include "online/ServerLinks.h"
#include "protocol/GameProtocol.h"
#include "support/GameFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Keeps the requests sent; the test answers them.
class HeldHttpClient final : public engine::HttpClient {
public:
    void send(engine::HttpRequest request) override { held.push_back(std::move(request)); }
    void setConnectTimeout(std::chrono::milliseconds) override { }
    std::chrono::milliseconds connectTimeout() const override { return std::chrono::milliseconds(1000); }
    int requestsInFlight() const override { return static_cast<int>(held.size()); }
    std::vector<engine::HttpRequest> held;
};

// Only the first entry has a game type and level; the other two leave them out, so their cells
// must read "-".
const char* threePlayers = R"({"players":3,"top":[
    {"rank":1,"player":17,"best":120,"games":4,"time":1700000000,"gameType":1,"level":8},
    {"rank":2,"player":42,"best":80,"games":9,"time":1700000001},
    {"rank":3,"player":5,"best":12,"games":1,"time":1700000002}]})";

// The box's text with each figure space (U+2007, which pads the columns) as
// "_", to be read in a test.
std::string plain(std::string text)
{
    // The figure space takes three bytes in UTF-8 and becomes one underscore, so a column's width
    // can be counted in characters. The loop ends because the replacement never matches again.
    for (std::size_t at; (at = text.find("\xE2\x80\x87")) != std::string::npos;)
        text.replace(at, 3, "_");
    return text;
}

class OnlineLeaderboardTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        auto client = std::make_unique<HeldHttpClient>();
        http = client.get();
        engine::Director::instance().setHttpClient(std::move(client));
        engine::Director::instance().runScene(engine::Scene::create());
        // The id is read from the fixture at each fetch, so a test can change uid between two
        // boxes without wiring the source again.
        desktop.setOnlineSource(
            [this](DesktopHost::OnlinePartShown shown) { OnlineLeaderboard::fetch(uid, std::move(shown)); });
        desktop.submitScore(0, 30);
    }

    // Answers the one request held; a failure carries status 0. The ASSERT leaves only this
    // function, so callers still check boxes themselves.
    void answer(bool succeeded, const std::string& body)
    {
        ASSERT_EQ(http->held.size(), 1u);
        engine::HttpResponse response;
        response.url = http->held[0].url;
        response.succeeded = succeeded;
        response.status = succeeded ? 200 : 0;
        response.body = body;
        // The request is taken out and the list cleared before the callback runs, so anything the
        // callback sends would stay held instead of being wiped.
        auto request = std::move(http->held[0]);
        http->held.clear();
        request.onReply(response);
    }

    HeldHttpClient* http = nullptr;
    std::string uid = "42-9f86d081884c7d65";
    std::vector<std::string> boxes;
    // Declared after boxes, so it is destroyed first and its callback has no chance to write to a
    // vector that is gone.
    DesktopHost desktop { [this](const std::string&, const std::string& text) { boxes.push_back(text); } };
};

TEST_F(OnlineLeaderboardTest, TheBoxGivesTheLocalScoresTheServersTopAndThePlayersNumberAndRank)
{
    desktop.showLeaderBoard();
    ASSERT_EQ(http->held.size(), 1u);
    EXPECT_EQ(http->held[0].url, endpointLink(protocol::port::id, protocol::path::leaderboard));
    EXPECT_TRUE(boxes.empty()) << "the box waits for the server's reply";
    answer(true, threePlayers);
    ASSERT_EQ(boxes.size(), 1u);
    std::string text = plain(boxes[0]);
    EXPECT_EQ(text.find("On this computer\n" + plain(DesktopHost::localColumnHeaders())), 0u) << text;
    // The literals are split by column: the rank is padded to 2 characters, the score to 8 and the
    // level to 5. The online rows below add a player number padded to 6.
    EXPECT_NE(text.find("_1.__"
                        "______30"
                        "__"
                        "____-"
                        "___"),
        std::string::npos)
        << "the local score, no level kept: " << text;
    // The server's rows, best first, each with the game type and level of
    // its best game where the server gives them.
    EXPECT_NE(text.find("Online, 3 players\n" + plain(OnlineLeaderboard::columnHeaders())
                  + "_1.__"
                    "____17"
                    "__"
                    "_____120"
                    "__"
                    "____8"
                    "___"
                    "Box\n"
                    "_2.__"
                    "____42"
                    "__"
                    "______80"
                    "__"
                    "____-"
                    "___"
                    "-\n"
                    "_3.__"
                    "_____5"
                    "__"
                    "______12"
                    "__"
                    "____-"
                    "___"
                    "-\n"),
        std::string::npos)
        << text;
    // The number is the part of the uid before the dash, 42, which the reply lists at rank 2.
    EXPECT_NE(text.find("You are player 42, at rank 2."), std::string::npos) << text;
    advance(2 * DesktopHost::onlineWaitSeconds);
    EXPECT_EQ(boxes.size(), 1u) << "the end of the wait shows nothing more";
}

TEST_F(OnlineLeaderboardTest, APlayerOutsideTheListOrWithoutANumberIsToldSoPlainly)
{
    struct Case {
        std::string uid;
        std::string said;
    };
    // Only digits followed by a dash count as a player number. "7-abcdef" has one but is not in
    // the list; the others are empty, have nothing or a letter before the dash, or have no dash.
    const Case cases[] = {
        { "7-abcdef", "You are player 7, not among the best 3." },
        { "", "You have no player number yet" },
        { "-abcdef", "You have no player number yet" },
        { "x7-abcdef", "You have no player number yet" },
        { "12345", "You have no player number yet" },
    };
    for (const Case& c : cases) {
        uid = c.uid;
        boxes.clear();
        desktop.showLeaderBoard();
        answer(true, threePlayers);
        ASSERT_EQ(boxes.size(), 1u) << c.uid;
        EXPECT_NE(boxes[0].find(c.said), std::string::npos) << c.uid << ":\n" << boxes[0];
        // Lets this box's wait run out, so that its end cannot fall into the next case.
        advance(2 * DesktopHost::onlineWaitSeconds);
    }
}

TEST_F(OnlineLeaderboardTest, WithoutAnAnswerOrWithABrokenOneTheLocalScoresAreShownAlone)
{
    struct Case {
        const char* name;
        bool succeeded;
        const char* body;
    };
    // One bad part drops the whole online section: a list with a single entry lacking its player
    // is treated like a reply that is not JSON.
    const Case cases[] = {
        { "no server", false, "" },
        { "not JSON", true, "<html>" },
        { "no list", true, R"({"players":3})" },
        { "an entry without a player", true, R"({"players":1,"top":[{"rank":1,"best":3,"games":1}]})" },
        { "a negative count", true, R"({"players":-1,"top":[]})" },
    };
    for (const Case& c : cases) {
        boxes.clear();
        desktop.showLeaderBoard();
        answer(c.succeeded, c.body);
        ASSERT_EQ(boxes.size(), 1u) << c.name << ": at once";
        EXPECT_EQ(boxes[0].find("Online"), std::string::npos) << c.name;
        // Alone, the local scores start straight with the column headers; the "On this computer"
        // title appears only when an online part follows.
        EXPECT_EQ(boxes[0].find(DesktopHost::localColumnHeaders()), 0u) << c.name << ": " << boxes[0];
        advance(2 * DesktopHost::onlineWaitSeconds);
        EXPECT_EQ(boxes.size(), 1u) << c.name;
    }

    // A server that takes the request and says nothing: the local part once
    // the wait is over, and a late reply changes nothing.
    boxes.clear();
    desktop.showLeaderBoard();
    // Half the wait passes without a box; the next step brings the total to one and a half waits,
    // past the limit.
    advance(DesktopHost::onlineWaitSeconds / 2);
    EXPECT_TRUE(boxes.empty());
    advance(DesktopHost::onlineWaitSeconds);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].find("Online"), std::string::npos);
    // The request is still held after the box was shown, so this reply reaches a fetch whose box
    // is already closed to changes.
    answer(true, threePlayers);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(OnlineLeaderboardTest, TheBoxListsTenOfALongerList)
{
    std::string body = R"({"players":40,"top":[)";
    // Rank n is player 100 + n with a best of 200 - n, so player 110 is the last row that fits and
    // player 111 the first left out.
    for (int rank = 1; rank <= 12; ++rank)
        body += (rank > 1 ? "," : "") + std::string(R"({"rank":)") + std::to_string(rank) + R"(,"player":)"
            + std::to_string(100 + rank) + R"(,"best":)" + std::to_string(200 - rank) + R"(,"games":1,"time":0})";
    body += "]}";
    // Player 112 is twelfth: not among the ten rows shown, yet in the reply, so the rank can still
    // be told.
    uid = "112-secret";
    desktop.showLeaderBoard();
    answer(true, body);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(plain(boxes[0]).find("10.__"
                                   "___110"
                                   "__"),
        std::string::npos)
        << boxes[0];
    EXPECT_EQ(plain(boxes[0]).find("___111"
                                   "__"),
        std::string::npos)
        << boxes[0];
    EXPECT_NE(boxes[0].find("You are player 112, at rank 12."), std::string::npos) << boxes[0];
}

} // namespace
