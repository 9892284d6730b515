#include "server/ServerFixture.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

std::string database(TestServer& server)
{
    return (server.folder() / "server.db").string();
}

TEST(GameServer, IssuesUniqueRandomIdsUnderConcurrentRequests)
{
    TestServer server;
    ASSERT_TRUE(server.running());
    std::mutex lock;
    std::set<std::string> ids;
    std::atomic<int> failures = 0;
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t) {
        clients.emplace_back([&] {
            httplib::Client client(server.address(), 7777);
            for (int i = 0; i < 60; ++i) {
                auto result = client.Get("/getid");
                auto reply = jsonOf(result ? result->body : "");
                if (!result || result->status != 200 || !reply.IsObject() || reply["ec"].GetInt() != 0) {
                    ++failures;
                    continue;
                }
                std::lock_guard guard(lock);
                ids.insert(reply["_id"].GetString());
            }
        });
    }
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(ids.size(), 480u);
    // The player's number, then 128 random bits in hexadecimal.
    std::set<std::string> secrets;
    for (const std::string& id : ids) {
        auto dash = id.find('-');
        ASSERT_NE(dash, std::string::npos) << id;
        EXPECT_EQ(id.find_first_not_of("0123456789"), dash) << id;
        std::string secret = id.substr(dash + 1);
        EXPECT_EQ(secret.size(), 32u) << id;
        EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        secrets.insert(secret);
    }
    EXPECT_EQ(secrets.size(), 480u);
    EXPECT_EQ(countRows(database(server), "SELECT COUNT(*) FROM players"), 480);
}

TEST(GameServer, KeepsEachPlayersBestAndEveryGame)
{
    TestServer server;
    std::string alice = newId(server.address());
    std::string bob = newId(server.address());
    ASSERT_FALSE(alice.empty());
    for (const char* score : { "120", "20", "300", "0" })
        EXPECT_EQ(get(server.address(), 7777, "/update?_id=" + alice + "&best_score=" + score + "&").body, "{\"ec\":0}");
    EXPECT_EQ(get(server.address(), 7777, "/update?best_score=2147483647&_id=" + bob).body, "{\"ec\":0}");
    std::string outsider = newId(server.address()); // has no game: not on the board

    auto board = jsonOf(get(server.address(), 7777, "/leaderboard").body);
    ASSERT_TRUE(board.IsObject());
    EXPECT_EQ(board["players"].GetInt(), 2);
    ASSERT_EQ(board["top"].Size(), 2u);
    EXPECT_EQ(board["top"][0]["best"].GetInt64(), 2147483647);
    EXPECT_EQ(board["top"][1]["best"].GetInt(), 300);
    EXPECT_EQ(board["top"][1]["games"].GetInt(), 4);
    EXPECT_EQ(countRows(database(server), "SELECT COUNT(*) FROM scores"), 5);

    auto page = get(server.address(), 7777, "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<table>"), std::string::npos);
    EXPECT_NE(page.body.find("2 players have finished a game"), std::string::npos);
    EXPECT_NE(page.body.find(">300<"), std::string::npos);
    for (const std::string& id : { alice, bob, outsider })
        EXPECT_EQ(page.body.find(id), std::string::npos) << "a player's id is their key: it is never shown";

    // Nor is it kept: the database holds a hash of the secret part only.
    std::ifstream file(database(server), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::ifstream log(database(server) + "-wal", std::ios::binary);
    bytes.append((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 0u);
    for (const std::string& id : { alice, bob, outsider })
        EXPECT_EQ(bytes.find(id.substr(id.find('-') + 1)), std::string::npos);
}

TEST(GameServer, RefusesBadUpdatesAndStoresNothing)
{
    TestServer server;
    std::string id = newId(server.address());
    ASSERT_FALSE(id.empty());
    for (const std::string& query : std::vector<std::string> { "", "?_id=" + id, "?best_score=5", "?_id=&best_score=5", "?_id=" + id + "&best_score=",
             "?_id=" + id + "&best_score=-1", "?_id=" + id + "&best_score=%2B5", "?_id=" + id + "&best_score=1.5",
             "?_id=" + id + "&best_score=12abc", "?_id=" + id + "&best_score=%205",
             "?_id=" + id + "&best_score=2147483648", "?_id=" + id + "&best_score=99999999999",
             "?_id=nobody&best_score=5", "?_id=" + id + "x&best_score=5", "?_id=" + std::string(200, 'a') + "&best_score=5",
             "?_id=" + id.substr(0, id.find('-')) + "-" + std::string(32, '0') + "&best_score=5",
             "?_id=" + std::to_string(std::stoll(id) + 1) + id.substr(id.find('-')) + "&best_score=5",
             "?_id=-" + id.substr(id.find('-') + 1) + "&best_score=5",
             "?_id=99999999999999999999" + id.substr(id.find('-')) + "&best_score=5" }) {
        auto answer = get(server.address(), 7777, "/update" + query);
        EXPECT_EQ(answer.status, 200) << query;
        EXPECT_EQ(answer.body, "{\"ec\":1}") << query;
    }
    // Too long, or too many parameters: refused before any handler.
    std::string padded = "/update?_id=" + id + "&best_score=5&pad=" + std::string(1100, 'x');
    EXPECT_EQ(get(server.address(), 7777, padded).status, 414);
    std::string many = "/update?_id=" + id + "&best_score=5";
    for (int i = 0; i < 10; ++i)
        many += "&p" + std::to_string(i) + "=1";
    EXPECT_EQ(get(server.address(), 7777, many).status, 414);
    EXPECT_EQ(get(server.address(), 7777, "/getid?" + std::string(9000, 'a')).status, 414);

    EXPECT_EQ(countRows(database(server), "SELECT COUNT(*) FROM scores"), 0);
    EXPECT_EQ(countRows(database(server), "SELECT SUM(games) FROM players"), 0);
}

TEST(GameServer, AnswersTheAdsSwitchAsConfigured)
{
    for (int show : { 0, 1 }) {
        server::ServerOptions options;
        options.adsShow = show;
        TestServer server(options);
        EXPECT_EQ(get(server.address(), 6789, "/getAds?appid=0&platform=0&").body,
            "{\"show\":" + std::to_string(show) + "}");
    }
}

class PromotionServing : public testing::Test {
protected:
    void SetUp() override
    {
        promo_ = std::make_unique<TemporaryDirectory>("snake-promo");
        std::ofstream(promo_->path() / "invite.png", std::ios::binary) << "\x89PNG fake image bytes";
        std::ofstream(promo_->path() / ".hidden.png") << "hidden";
        std::filesystem::create_directory(promo_->path() / "sub");
        std::ofstream(promo_->path() / "sub" / "x.png") << "nested";
        outside_ = std::make_unique<TemporaryDirectory>("snake-outside");
        std::ofstream(outside_->path() / "secret.png") << "secret";
        std::filesystem::create_symlink(outside_->path() / "secret.png", promo_->path() / "link.png");
        server::ServerOptions options;
        options.promoDirectory = promo_->path().string();
        options.promoImage = "invite.png";
        options.promoUrl = "http://127.0.0.1:7777/";
        server_ = std::make_unique<TestServer>(options);
    }
    std::unique_ptr<TemporaryDirectory> promo_;
    std::unique_ptr<TemporaryDirectory> outside_;
    std::unique_ptr<TestServer> server_;
};

TEST_F(PromotionServing, OffersTheImageThatItServesItself)
{
    auto offer = jsonOf(get(server_->address(), 8989, "/ads?gameId=1&platform=android&").body);
    ASSERT_TRUE(offer.IsObject());
    EXPECT_EQ(offer["ec"].GetInt(), 0);
    EXPECT_STREQ(offer["url"].GetString(), "http://127.0.0.1:7777/");
    std::string image = offer["focusImage"].GetString();
    EXPECT_EQ(image, "http://" + server_->address() + ":8989/promo/invite.png");
    auto served = get(server_->address(), 8989, image.substr(image.find("/promo/")));
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, "\x89PNG fake image bytes");
}

TEST_F(PromotionServing, ServesNoNameOutsideThePromotionFolder)
{
    for (const char* target : { "/promo/../server.db", "/promo/..%2Fserver.db", "/promo/%2e%2e%2fserver.db",
             "/promo/%2E%2E/server.db", "/promo/.hidden.png", "/promo/link.png", "/promo/sub", "/promo/sub/x.png",
             "/promo/sub%2Fx.png", "/promo/missing.png", "/promo/", "/promo/%00invite.png", "/promo/invite.png%00" }) {
        auto answer = get(server_->address(), 8989, target);
        EXPECT_NE(answer.status, 200) << target;
        EXPECT_EQ(answer.body.find("secret"), std::string::npos) << target;
        EXPECT_EQ(answer.body.find("nested"), std::string::npos) << target;
        EXPECT_EQ(answer.body.find("hidden"), std::string::npos) << target;
    }
}

TEST(GameServer, WithoutAPromotionTheOfferIsRefused)
{
    TestServer server;
    EXPECT_EQ(get(server.address(), 8989, "/ads?gameId=1&platform=android&").body, "{\"ec\":1}");
}

TEST(ServerNames, OnlyPlainFileNamesAreServable)
{
    for (const char* name : { "invite.png", "a-b_c.1.jpg", "X" })
        EXPECT_TRUE(server::isServableName(name)) << name;
    for (const char* name : { "", ".", "..", ".x", "a/b", "a\\b", "a b", "a%2fb", "\xC3\xA9.png" })
        EXPECT_FALSE(server::isServableName(name)) << name;
}

} // namespace
