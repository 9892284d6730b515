/*
 * Drives a running server over loopback HTTP and checks each answer against what its score store
 * then holds. The StoreFacing tests run once for each store and look from two sides: requests or
 * direct store calls go in, then the leaderboard and plain SQL counts show what was kept. The rest
 * need no choice of store: they upgrade a hand-made SQLite file, serve promotion images from
 * temporary folders, and hold back a store's answer while the server stops. Exact totals rest on
 * each test starting with an empty store, so a test that shares one would break its counts.
 */
#include "server/GameServer.h"

#include "StoreCalls.h"
#include "server/RequestParsing.h"
#include "server/ServerFixture.h"
#include "server/SqliteStore.h"
#include "support/Loopback.h"
#include "support/TestPostgres.h"
#include "support/WaitFor.h"

#include <atomic>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// The tests that reach the store, once on each: the SQLite file and a
// PostgreSQL cluster of the test's own.
class StoreFacing : public StoreFacingServer { };

// The last argument makes the parameter the suffix of the test's name. GoogleTest accepts only
// letters, digits and underscores there, so a new store's value must keep to them.
INSTANTIATE_TEST_SUITE_P(Stores, StoreFacing, testing::Values("sqlite", "postgresql"),
    [](const testing::TestParamInfo<const char*>& store) { return std::string(store.param); });

// Eight threads ask for 60 ids each, so 480 must come back, all different. Failures are counted in
// an atomic and judged after the join, which keeps the assertions on the main thread.
TEST_P(StoreFacing, IssuesUniqueRandomIdsUnderConcurrentRequests)
{
    TestServer& server = *server_;
    std::mutex lock;
    std::set<std::string> ids;
    std::atomic<int> failures = 0;
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t) {
        clients.emplace_back([&] {
            httplib::Client client(server.address(), 7777);
            for (int i = 0; i < 60; ++i) {
                auto result = client.Get("/getid");
                // A request that got no answer is parsed as an empty text, so the null result is
                // never dereferenced. The condition below relies on its order: "ec" is read only
                // once the reply is known to be an object.
                auto reply = jsonOf(result ? result->body : "");
                if (!result || result->status != 200 || !reply.IsObject() || reply["ec"].GetInt() != 0) {
                    ++failures;
                    continue;
                }
                // Taken only after the answer has come, so that the requests themselves still
                // overlap.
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
        // The first character that is not a digit must be the first dash, so nothing but digits
        // stands before it.
        EXPECT_EQ(id.find_first_not_of("0123456789"), dash) << id;
        std::string secret = id.substr(dash + 1);
        EXPECT_EQ(secret.size(), 32u) << id;
        EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        secrets.insert(secret);
    }
    // The secrets are compared without their numbers, since differing numbers alone would make the
    // whole ids unique even if a secret were repeated.
    EXPECT_EQ(secrets.size(), 480u);
    // One row for each id handed out: no request made a player without answering with it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM players"), 480);
}

TEST_P(StoreFacing, KeepsEachPlayersBestAndEveryGame)
{
    // The board of every score, on which unverified updates rank.
    useServer(mixedBoard());
    TestServer& server = *server_;
    std::string alice = newId(server.address());
    std::string bob = newId(server.address());
    ASSERT_FALSE(alice.empty());
    // The best goes 120, 120, 300, 300 while the games go up to 4: a lower score counts as a game
    // but leaves the best alone. The trailing & must be tolerated too.
    for (const char* score : { "120", "20", "300", "0" })
        EXPECT_EQ(
            get(server.address(), 7777, "/update?_id=" + alice + "&best_score=" + score + "&").body, "{\"ec\":0}");
    EXPECT_EQ(get(server.address(), 7777, "/update?best_score=99999999&_id=" + bob).body, "{\"ec\":0}");
    std::string outsider = newId(server.address()); // has no game: not on the board

    auto board = jsonOf(get(server.address(), 7777, "/leaderboard").body);
    ASSERT_TRUE(board.IsObject());
    // Three players exist but only two have a game, and the board counts only those.
    EXPECT_EQ(board["players"].GetInt(), 2);
    ASSERT_EQ(board["top"].Size(), 2u);
    EXPECT_EQ(board["top"][0]["best"].GetInt64(), 99999999); // the highest a game can reach
    EXPECT_EQ(board["top"][1]["best"].GetInt(), 300);
    EXPECT_EQ(board["top"][1]["games"].GetInt(), 4);
    // Alice's four games and Bob's one: games below the best are kept as rows as well.
    EXPECT_EQ(count("SELECT COUNT(*) FROM scores"), 5);

    auto page = get(server.address(), 7777, "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<table>"), std::string::npos);
    EXPECT_NE(page.body.find("2 players have finished a game"), std::string::npos);
    // The brackets pin the whole text of an element, so 1300 or 3000 would not match.
    EXPECT_NE(page.body.find(">300<"), std::string::npos);
    for (const std::string& id : { alice, bob, outsider })
        EXPECT_EQ(page.body.find(id), std::string::npos) << "a player's id is their key: it is never shown";

    // Nor is it kept: the database holds a hash of the secret part only.
    if (isPostgres()) {
        // The escape encoding leaves printable bytes as they are, so a secret stored as plain text
        // would be found by position().
        for (const std::string& id : { alice, bob, outsider })
            EXPECT_EQ(count("SELECT COUNT(*) FROM players WHERE position('" + id.substr(id.find('-') + 1)
                          + "' in encode(secret_hash, 'escape')) > 0"),
                0);
        return;
    }
    std::ifstream file(sqliteFile(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // In write-ahead mode recent commits may still be only in the -wal file, so both files are
    // searched. If there is no such file, the stream adds nothing.
    std::ifstream log(sqliteFile() + "-wal", std::ios::binary);
    bytes.append((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // Without this, a file that could not be read would pass the search below with nothing in it.
    ASSERT_GT(bytes.size(), 0u);
    for (const std::string& id : { alice, bob, outsider })
        EXPECT_EQ(bytes.find(id.substr(id.find('-') + 1)), std::string::npos);
}

TEST_P(StoreFacing, RefusesBadUpdatesAndStoresNothing)
{
    TestServer& server = *server_;
    std::string id = newId(server.address());
    ASSERT_FALSE(id.empty());
    // Each query breaks one rule: a missing or empty field, a score that is not plain digits (%2B5
    // decodes to +5, %205 to a space and 5), or one above 99999999, with values on both sides of
    // the 32-bit limit. The ids are malformed, pair a real number with a wrong secret, or pair the
    // real secret with the next number; stoll stops at the dash, so it yields the number alone.
    // Twenty nines do not fit in 64 bits. All get the same answer, so a caller cannot tell a wrong
    // secret from an unknown player.
    for (const std::string& query : std::vector<std::string> { "", "?_id=" + id, "?best_score=5", "?_id=&best_score=5",
             "?_id=" + id + "&best_score=", "?_id=" + id + "&best_score=-1", "?_id=" + id + "&best_score=%2B5",
             "?_id=" + id + "&best_score=1.5", "?_id=" + id + "&best_score=12abc", "?_id=" + id + "&best_score=%205",
             "?_id=" + id + "&best_score=100000000", "?_id=" + id + "&best_score=2147483647",
             "?_id=" + id + "&best_score=2147483648", "?_id=" + id + "&best_score=99999999999",
             "?_id=nobody&best_score=5", "?_id=" + id + "x&best_score=5",
             "?_id=" + std::string(200, 'a') + "&best_score=5",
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
    // The id and score here are valid, so only the length can be the reason for the refusal.
    EXPECT_EQ(get(server.address(), 7777, padded).status, 414);
    std::string many = "/update?_id=" + id + "&best_score=5";
    for (int i = 0; i < 10; ++i)
        many += "&p" + std::to_string(i) + "=1";
    // Two real parameters and ten more make twelve; the address itself stays short, so it is their
    // number that is refused.
    EXPECT_EQ(get(server.address(), 7777, many).status, 414);
    EXPECT_EQ(get(server.address(), 7777, "/getid?" + std::string(9000, 'a')).status, 414);

    EXPECT_EQ(count("SELECT COUNT(*) FROM scores"), 0);
    // The one player made above has a row, so the sum is 0 and not null.
    EXPECT_EQ(count("SELECT SUM(games) FROM players"), 0);
}

// The board is kept between requests: every acknowledged game must still be
// on it at the very next request, wherever on the board it lands.
TEST_P(StoreFacing, TheBoardShowsEveryAcknowledgedGameAtOnce)
{
    using server::StoreOutcome;
    // The store is called directly, not over HTTP, because the ranking depends on times that the
    // test must choose itself.
    server::ScoreStore& store = server_->store();
    auto secret = [](int i) { return "secret-" + std::to_string(i); };
    std::vector<std::int64_t> numbers(120);
    for (int i = 0; i < 120; ++i)
        ASSERT_EQ(store_calls::addPlayer(store, secret(i), 1000, numbers[i]), StoreOutcome::Done);
    EXPECT_EQ(std::set<std::int64_t>(numbers.begin(), numbers.end()).size(), 120u);
    // Players 0 to 109 get bests of 0, 10, up to 1090, all at time 5000. Players 110 to 119 have
    // no game yet and serve as newcomers below.
    for (int i = 0; i < 110; ++i)
        ASSERT_EQ(store_calls::recordScore(store, numbers[i], secret(i), 10 * i, 5000), StoreOutcome::Done);
    auto board = [&](int limit) {
        auto readRead = store.leaderboard(limit);
        EXPECT_EQ(readRead.outcome, StoreOutcome::Done);
        server::Leaderboard read = std::move(readRead.value);
        return read;
    };
    // Ranks start at 1, which leaves 0 to mean that the player is not on the board read.
    auto rankOf = [](const server::Leaderboard& read, std::int64_t number) {
        for (std::size_t i = 0; i < read.top.size(); ++i)
            if (read.top[i].number == number)
                return static_cast<int>(i) + 1;
        return 0;
    };
    server::Leaderboard first = board(100);
    EXPECT_EQ(first.players, 110);
    ASSERT_EQ(first.top.size(), 100u);
    EXPECT_EQ(first.top.front().number, numbers[109]);
    // The board of 100 runs from player 109 with 1090 down to player 10 with 100; players 0 to 9
    // are counted but not shown.
    EXPECT_EQ(first.top.back().number, numbers[10]);

    struct Game {
        int player;
        std::int64_t score;
        std::int64_t time;
        int rank; // on the board right after it; 0 when off it
        std::int64_t players;
    };
    // The rows build on one another and must stay in this order. Player 109, for instance, is
    // third with 1090 only because players 0 and 1 have just reached 5000, and player 116 then
    // takes that third place with 3000.
    for (const Game& game : {
             Game { 0, 5000, 6000, 1, 110 }, // from off the board to its top
             Game { 1, 5000, 6001, 2, 110 }, // the same best, later: below
             Game { 1, 4999, 6002, 2, 110 }, // lower than the best: a game more, no move
             Game { 109, 1, 6003, 3, 110 }, // on the board, lower: a game more
             Game { 115, 0, 6004, 0, 111 }, // a first game off the board: counted
             Game { 116, 3000, 6005, 3, 112 }, // a first game onto it
         }) {
        ASSERT_EQ(store_calls::recordScore(store, numbers[game.player], secret(game.player), game.score, game.time),
            StoreOutcome::Done);
        server::Leaderboard read = board(100);
        EXPECT_EQ(read.players, game.players) << "after player " << game.player;
        EXPECT_EQ(rankOf(read, numbers[game.player]), game.rank) << "player " << game.player;
        // A player who climbs onto the full board pushes the last one off, so its length does not
        // change.
        EXPECT_EQ(read.top.size(), 100u);
    }
    server::Leaderboard last = board(3);
    ASSERT_EQ(last.top.size(), 3u);
    EXPECT_EQ(last.top[0].best, 5000);
    EXPECT_EQ(last.top[0].bestTime, 6000);
    // Player 1 has played 10, 5000 and 4999. The last came at 6002 but did not beat the best, so
    // the best keeps its time of 6001.
    EXPECT_EQ(last.top[1].games, 3);
    EXPECT_EQ(last.top[1].bestTime, 6001);
    EXPECT_EQ(last.top[2].number, numbers[116]);
    // Player 116's 3000 moved player 109 from third to fourth; its two games are the 1090 and the
    // later 1.
    EXPECT_EQ(rankOf(board(100), numbers[109]), 4);
    EXPECT_EQ(board(100).top[3].games, 2);

    // A wrong secret for a real number and a good secret for an unknown number give the same
    // outcome. Both carry 9999, which would top the board, so the read after them shows that
    // neither reached it.
    EXPECT_EQ(store_calls::recordScore(store, numbers[0], "not the secret", 9999, 7000), StoreOutcome::UnknownPlayer);
    EXPECT_EQ(
        store_calls::recordScore(store, numbers.back() + 1000, secret(0), 9999, 7000), StoreOutcome::UnknownPlayer);
    EXPECT_EQ(board(1).top[0].best, 5000);
    EXPECT_EQ(store.check(), StoreOutcome::Done);
}

// Games of the same players from many clients at once land in shared
// batches, several games of one player in one commit: none is lost, and
// each player's best is the highest score.
TEST_P(StoreFacing, CountsEveryGameOfPlayersPlayingAtOnce)
{
    server::ScoreStore& store = server_->store();
    std::vector<std::int64_t> numbers(4);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(store_calls::addPlayer(store, "p" + std::to_string(i), 1, numbers[i]), server::StoreOutcome::Done);
    std::atomic<int> failures = 0;
    std::vector<std::thread> clients;
    for (int t = 0; t < 16; ++t) {
        clients.emplace_back([&, t] {
            for (int n = 0; n < 50; ++n) {
                // Each thread goes round the four players from a different start, so all four are
                // written at the same time; each ends with 200 of the 800 games.
                int player = (t + n) % 4;
                if (store_calls::recordScore(store, numbers[player], "p" + std::to_string(player), t * 100 + n, 2)
                    != server::StoreOutcome::Done)
                    ++failures;
            }
        });
    }
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(failures, 0);
    auto boardRead = store.leaderboard(100);
    ASSERT_EQ(boardRead.outcome, server::StoreOutcome::Done);
    server::Leaderboard board = std::move(boardRead.value);
    EXPECT_EQ(board.players, 4);
    ASSERT_EQ(board.top.size(), 4u);
    std::int64_t games = 0;
    for (const auto& entry : board.top)
        games += entry.games;
    EXPECT_EQ(games, 800);
    // The highest score comes from the last thread's last game: 15 * 100 + 49.
    EXPECT_EQ(board.top[0].best, 1549);
    EXPECT_EQ(count("SELECT COUNT(*) FROM scores"), 800);
}

// A file from before the schema had versions is brought up to date with
// its players and games; a file from a newer server is refused unchanged.
TEST(SqliteSchema, UpgradesAnOldFileAndRefusesANewerOne)
{
    TemporaryDirectory folder("snake-schema");
    std::string path = (folder.path() / "server.db").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The old layout sets no user_version, which SQLite then reads as 0. The three players cover a
    // best above zero, no game at all, and one game that scored 0.
    ASSERT_EQ(
        sqlite3_exec(db,
            "CREATE TABLE players (number INTEGER PRIMARY KEY, secret_hash BLOB NOT NULL, created INTEGER NOT NULL,"
            " best INTEGER NOT NULL DEFAULT 0, best_time INTEGER NOT NULL DEFAULT 0, games INTEGER NOT NULL DEFAULT 0);"
            "CREATE TABLE scores (player INTEGER NOT NULL REFERENCES players(number), score INTEGER NOT NULL,"
            " time INTEGER NOT NULL);"
            "CREATE INDEX players_by_best ON players(best DESC, best_time) WHERE games > 0;"
            "INSERT INTO players VALUES (1, x'00', 10, 70, 20, 2), (2, x'00', 11, 0, 0, 0), (3, x'00', 12, 0, 30, 1);"
            "INSERT INTO scores VALUES (1, 70, 20), (1, 5, 21), (3, 0, 30);",
            nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    {
        // The inner block destroys the store before the file is read and altered through other
        // connections.
        auto storeOpened = server::SqliteStore::open(path);
        ASSERT_TRUE(storeOpened) << storeOpened.error();
        auto store = std::move(*storeOpened);
        auto boardRead = store->leaderboard(100);
        ASSERT_EQ(boardRead.outcome, server::StoreOutcome::Done);
        server::Leaderboard board = std::move(boardRead.value);
        // Player 2 has no game and is left out, while player 3 counts with a best of 0: having
        // played decides, not the score.
        EXPECT_EQ(board.players, 2);
        ASSERT_EQ(board.top.size(), 2u);
        EXPECT_EQ(board.top[0].number, 1);
        EXPECT_EQ(board.top[1].number, 3);
        EXPECT_EQ(board.top[1].best, 0);
        // The upgraded rows hold a single zero byte as their hash, which no secret's hash can
        // equal.
        EXPECT_EQ(store_calls::recordScore(*store, 2, "anything", 1, 40), server::StoreOutcome::UnknownPlayer);
    }
    EXPECT_EQ(countRows(path, "PRAGMA user_version"), 4);
    // The three old games are still there, and the refused score added no fourth.
    EXPECT_EQ(countRows(path, "SELECT COUNT(*) FROM scores"), 3);

    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    auto refused = server::SqliteStore::open(path);
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.error().find("schema is version 99, newer than this server's 4"), std::string::npos)
        << refused.error();
    // The refusal must leave the newer file's rows as they were.
    EXPECT_EQ(countRows(path, "SELECT COUNT(*) FROM players"), 3);
}

TEST(GameServer, AnswersTheAdsSwitchAsConfigured)
{
    // The switch is part of the options a server is built with, so each value needs a server of
    // its own.
    for (int show : { 0, 1 }) {
        server::ServerOptions options;
        options.adsShow = show;
        TestServer server(options);
        EXPECT_EQ(
            get(server.address(), 6789, "/getAds?appid=0&platform=0&").body, "{\"show\":" + std::to_string(show) + "}");
    }
}

class PromotionServing : public testing::Test {
protected:
    // Lays out one image that may be served and beside it a hidden file, a subfolder and a link
    // leading out of the folder. Each forbidden file holds a word of its own, so a test can tell
    // from an answer's body which one leaked.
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
    // Members are destroyed in reverse order, so the server goes first and the folders it serves
    // from outlive it. Keep server_ last.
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
    // The offer gives a full address on the server itself, built from the file's name; the test
    // then cuts it at /promo/ to fetch the same image.
    EXPECT_EQ(image, "http://" + server_->address() + ":8989/promo/invite.png");
    auto served = get(server_->address(), 8989, image.substr(image.find("/promo/")));
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, "\x89PNG fake image bytes");
}

TEST_F(PromotionServing, ServesNoNameOutsideThePromotionFolder)
{
    // The targets climb out with plain and encoded dots and slashes, or name the hidden file, the
    // link, the subfolder and a missing file. The two with %00 stand next to the name of a real
    // image, so a name cut short at the zero byte would show up as a 200.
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
    // The name is judged as it stands, without decoding: in "a%2fb" the percent sign is itself
    // enough for a refusal. The last one is a letter outside ASCII.
    for (const char* name : { "", ".", "..", ".x", "a/b", "a\\b", "a b", "a%2fb", "\xC3\xA9.png" })
        EXPECT_FALSE(server::isServableName(name)) << name;
}

} // namespace

namespace {

// A store whose writer answers when the test says so.
class HeldStore final : public FailingStore {
public:
    // Keeps the callback instead of calling it, so the request stays unanswered until the test
    // runs the callback itself.
    void recordScore(std::int64_t, const std::string&, std::int64_t, std::int64_t, server::WriteDone done) override
    {
        std::lock_guard guard(lock);
        held.push_back(std::move(done));
    }
    server::StoreOutcome check() override { return server::StoreOutcome::Done; }
    std::size_t heldWrites()
    {
        // The server's thread may be adding a write while the test polls, so both sides take the
        // lock.
        std::lock_guard guard(lock);
        return held.size();
    }
    std::mutex lock;
    std::vector<server::WriteDone> held;
};

} // namespace

// An answer that comes after the server has stopped serving must still find
// its connection: the server waits for every write it gave the store.
TEST(GameServer, WaitsForTheStoresAnswersBeforeItStops)
{
    // Declared before the server, which keeps a reference to it, so that it is destroyed after it.
    HeldStore store;
    server::ServerOptions options;
    options.bindAddress = uniqueLoopbackAddress();
    options.threads = 1;
    auto game = std::make_unique<server::GameServer>(options, store);
    engine::Result<void> bound = game->bind();
    ASSERT_TRUE(bound) << bound.error();
    game->start();
    // The id has the right form, a number, a dash and 32 hexadecimal digits, so the request passes
    // parsing and reaches the store. It runs on its own thread because the answer is held back.
    std::thread client(
        [&] { get(options.bindAddress, 7777, "/update?_id=1-" + std::string(32, 'a') + "&best_score=5&"); });
    // Stopping sooner could overtake the request, and there would then be no held write to wait
    // for.
    ASSERT_TRUE(waitFor([&] { return store.heldWrites() == 1; }));
    std::atomic<bool> stopped = false;
    // wait() blocks until the held write is answered, and it is this test's thread that answers
    // it, so the stopping needs another thread.
    std::thread stopper([&] {
        game->stop();
        game->wait();
        stopped = true;
    });
    // Once nothing is answered, only the held write keeps wait() from returning.
    ASSERT_TRUE(waitFor([&] {
        // A new client each time means a new connection. Any reply, even an error status, counts
        // as still serving; only no reply within 200 ms ends the wait.
        httplib::Client probe(options.bindAddress, 7777);
        probe.set_read_timeout(0, 200000);
        return !probe.Get("/noop");
    }));
    EXPECT_FALSE(stopped);
    // Read without the lock: the only client has sent its one write, and the test has already seen
    // it arrive. This call lets wait() return, so the join below would hang without it.
    store.held[0](server::StoreOutcome::Done, 0);
    stopper.join();
    EXPECT_TRUE(stopped);
    game.reset();
    client.join();
}
