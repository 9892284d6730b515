// Verified scores as a client meets them: a replay posted to the score port
// is played again and its game kept only when it ends as it says; a forged
// one is refused with its reason and leaves nothing; the verified board and
// each verified best game's replay are served apart from the other scores.
#include "protocol/GameProtocol.h"
#include "rules/GameRules.h"
#include "rules/RandomSource.h"
#include "server/PostgresStore.h"
#include "server/ServerFixture.h"
#include "server/SqliteStore.h"
#include "support/RulesRecorder.h"
#include "support/TestPostgres.h"
#include "support/WaitFor.h"
#include "verify/ReplayVerifier.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// A died game of level 8 with food eaten, as this build's game records it.
const replay::Replay& genuineGame()
{
    // The recording runs on the first call and the result is kept for the rest of the process, so
    // tests that compare bytes, hashes or scores all speak of one and the same game.
    static const replay::Replay game = [] {
        RulesGamePlan plan;
        plan.level = 8;
        return recordGameOnRules(plan, SNAKE_VERSION);
    }();
    return game;
}

// A status of 0 means that no HTTP answer came at all, which no real status can be mistaken for.
// An answer without a Retry-After header leaves retryAfter empty.
struct Posted {
    int status = 0;
    std::string body;
    std::string retryAfter;
};

// Posts the raw bytes with the player's id in the query and waits for the verdict, which is the
// reply itself. It asserts nothing and returns a default Posted when the exchange fails, so client
// threads can call it and leave the judging to the test. The read timeout has to outlast the time
// for which the queue's test holds its replies back.
Posted postReplay(const std::string& address, const std::string& id, const std::string& bytes)
{
    httplib::Client client(address, 7777);
    client.set_connection_timeout(5);
    client.set_read_timeout(30);
    auto result = client.Post(("/replay?_id=" + id).c_str(), bytes, "application/octet-stream");
    if (!result)
        return {};
    return { result->status, result->body, result->get_header_value("Retry-After") };
}

// The whole body is compared as text, so the order of the members counts, and so would any member
// added to the reply.
std::string verifiedJson(int score)
{
    return "{\"ec\":0,\"verified\":true,\"score\":" + std::to_string(score) + "}";
}

// An id is the player's number, a dash and a rest: "12-abc" gives 12. The board and the replay
// links carry this number alone. An empty id makes stoll throw, so the id must have been issued
// first.
std::int64_t numberOf(const std::string& id)
{
    return std::stoll(id.substr(0, id.find('-')));
}

class VerifiedScores : public StoreFacingServer {
protected:
    // The recorded game is checked before a server is started, and a failed assertion here keeps
    // the test's body from running. A score above 0 is needed because a game that scored nothing
    // may belong to several players, which would undo the tests of stolen games.
    void SetUp() override
    {
        ASSERT_EQ(genuineGame().ending, replay::Ending::Died);
        ASSERT_GT(genuineGame().finalScore, 0) << "the game must have eaten";
        StoreFacingServer::SetUp();
    }
};

// Each TEST_P of the fixture runs once per store, with the store's name as the last part of the
// test's name. The plain TESTs further down start their servers without this parameter.
INSTANTIATE_TEST_SUITE_P(Stores, VerifiedScores, testing::Values("sqlite", "postgresql"),
    [](const testing::TestParamInfo<const char*>& store) { return std::string(store.param); });

// Follows one replay from its posting to the row, the board, the page and the download. Alice has
// to post before Bob: whoever has the game verified first is its owner.
TEST_P(VerifiedScores, AGenuineReplayIsVerifiedKeptOnceAndDownloaded)
{
    const std::string& address = server_->address();
    std::string alice = newId(address);
    std::string bob = newId(address);
    ASSERT_FALSE(alice.empty());
    const replay::Replay& game = genuineGame();
    std::string bytes = replay::encode(game);

    Posted verdict = postReplay(address, alice, bytes);
    EXPECT_EQ(verdict.status, 200);
    EXPECT_EQ(verdict.body, verifiedJson(game.finalScore));
    // One row is established first, so that the two reads after it, which name no player, can mean
    // nothing but Alice's game.
    EXPECT_EQ(count("SELECT COUNT(*) FROM verified_games"), 1);
    EXPECT_EQ(count("SELECT steps FROM verified_games"), game.finalStep);
    EXPECT_EQ(count("SELECT level FROM verified_games"), 8);

    // The same player again: still verified, not kept twice.
    EXPECT_EQ(postReplay(address, alice, bytes).body, verifiedJson(game.finalScore));
    EXPECT_EQ(count("SELECT COUNT(*) FROM verified_games"), 1);
    // Another player claiming the same game is refused.
    Posted stolen = postReplay(address, bob, bytes);
    // A refusal is still a 200: the request was handled, and the verdict stands in the body as ec
    // 1 with its reason.
    EXPECT_EQ(stolen.status, 200);
    EXPECT_EQ(stolen.body, "{\"ec\":1,\"verified\":false,\"reason\":\"replay: already verified for another player\"}");
    EXPECT_EQ(count("SELECT COUNT(*) FROM verified_games"), 1);

    // The verified board follows the plain one's members, each row with its
    // replay and its game's level and type; a plain score of Bob's is no
    // verified one.
    ASSERT_EQ(get(address, 7777, "/update?_id=" + bob + "&best_score=99999999").body, "{\"ec\":0}");
    // Bob's claim was accepted with ec 0, yet the board's own count stays at 1, because by default
    // the top level of the reply ranks verified scores too.
    auto board = jsonOf(get(address, 7777, "/leaderboard").body);
    ASSERT_TRUE(board.IsObject() && board.HasMember("verified"));
    EXPECT_EQ(board["players"].GetInt(), 1);
    const auto& verified = board["verified"];
    EXPECT_EQ(verified["players"].GetInt(), 1);
    ASSERT_EQ(verified["top"].Size(), 1u);
    const auto& row = verified["top"][0];
    EXPECT_EQ(row["rank"].GetInt(), 1);
    EXPECT_EQ(row["player"].GetInt64(), numberOf(alice));
    EXPECT_EQ(row["best"].GetInt(), game.finalScore);
    EXPECT_EQ(row["games"].GetInt(), 1);
    EXPECT_EQ(row[protocol::member::level].GetInt(), 8);
    EXPECT_EQ(row[protocol::member::gameType].GetInt(), 0);
    std::string link = "/replay/" + std::to_string(numberOf(alice));
    // The link ends in the player's number, not in the game's, so it keeps its form when another
    // game becomes the player's best.
    EXPECT_EQ(std::string(row["replay"].GetString()), link);

    // The page ranks the verified scores, with their type and level, and
    // lists the unverified claim apart, under them.
    auto page = get(address, 7777, "/").body;
    auto verifiedAt = page.find("Verified scores");
    auto unverifiedAt = page.find("Unverified scores");
    ASSERT_NE(verifiedAt, std::string::npos);
    ASSERT_NE(unverifiedAt, std::string::npos);
    ASSERT_LT(verifiedAt, unverifiedAt);
    // Type 0 is shown as Classic, and level 8 follows in the next cell. Searching for both cells
    // as one string ties the two values to the same row.
    EXPECT_NE(page.find("<td>Classic</td><td class=\"number\">8</td>", verifiedAt), std::string::npos) << page;
    EXPECT_NE(page.find(">99999999<", unverifiedAt), std::string::npos) << "the claim is shown apart";
    // This search starts at the top of the page, so it finds the first place where the claim
    // appears; that place lying after the second heading proves that none lies before it. A
    // missing claim would give npos and pass here, which is why the line above checks its
    // presence.
    EXPECT_GT(page.find(">99999999<"), unverifiedAt) << "and not among the verified";
    EXPECT_NE(page.find("href=\"" + link + "\"", verifiedAt), std::string::npos);

    httplib::Client client(address, 7777);
    auto download = client.Get(link.c_str());
    ASSERT_TRUE(download);
    EXPECT_EQ(download->status, 200);
    EXPECT_EQ(download->get_header_value("Content-Type"), "application/octet-stream");
    EXPECT_EQ(download->get_header_value("Content-Disposition"),
        "attachment; filename=\"player-" + std::to_string(numberOf(alice)) + ".strp\"");
    // Decoding the download and comparing it with the recorded game shows that the file is a
    // complete replay, not merely that some bytes were served.
    auto read = replay::decode(download->body);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, game);
    // Bob has a plain score and a refused replay, and neither gives him anything to download.
    EXPECT_EQ(get(address, 7777, "/replay/" + std::to_string(numberOf(bob))).status, 404);
}

// The same game written with a number in more bytes than it needs, which
// a reader takes: other bytes, another hash, but the same game.
std::string reencodedWithLongerScore(const replay::Replay& game)
{
    // Seven bits go into each byte, the lowest first, and the high bit says that more follow. 300
    // becomes 0xAC 0x02: its low seven bits are 44, marked with 0x80, and 300 >> 7 is 2.
    auto varint = [](std::uint64_t value) {
        std::string bytes;
        for (; value >= 0x80; value >>= 7)
            bytes += static_cast<char>((value & 0x7F) | 0x80);
        return bytes + static_cast<char>(value);
    };
    // The common reflected CRC-32, worked out bit by bit, with the register inverted at the start
    // and at the end. The edited bytes need a matching checksum, or a reader would refuse them as
    // damaged before it came to the long number.
    auto crc32 = [](const std::string& bytes) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (unsigned char byte : bytes) {
            crc ^= byte;
            for (int bit = 0; bit < 8; ++bit)
                crc = crc & 1 ? crc >> 1 ^ 0xEDB88320u : crc >> 1;
        }
        return crc ^ 0xFFFFFFFFu;
    };
    // The score is written as a signed number, which for one of 0 or more means doubled: a score
    // of 70 becomes 140 and takes the bytes 0x8C 0x01. The length found here tells how many bytes
    // to cut off the encoding below.
    std::string score = varint(static_cast<std::uint64_t>(game.finalScore) << 1);
    std::string bytes = replay::encode(game);
    // The score, the ending's byte, then the checksum's four.
    std::string ending = bytes.substr(bytes.size() - 5, 1);
    // Cuts the four checksum bytes, the ending's byte and the score, so that what remains ends
    // just where the score began. The ending's byte was copied before this, as it is lost here.
    bytes.resize(bytes.size() - 5 - score.size());
    // Marking the last byte as followed by another and then adding a zero byte appends seven zero
    // bits, which leaves the value alone: 0x8C 0x01 becomes 0x8C 0x81 0x00. The zero is added as a
    // char, since a string literal holding only a zero would add nothing.
    score.back() = static_cast<char>(score.back() | 0x80);
    bytes += score + '\0' + ending;
    // The checksum covers everything before it, so it can be taken only once the score and the
    // ending are back in place. Its bytes are then written lowest first.
    std::uint32_t crc = crc32(bytes);
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>(crc >> (8 * i) & 0xFF);
    return bytes;
}

// Alice posts the longer form, and the download must be the usual one: what is stored is the
// server's own encoding of the decoded game, not the bytes that came. Bob, posting the usual form,
// therefore meets a game already taken.
TEST_P(VerifiedScores, AReplayIsKeptAsTheServerEncodesIt)
{
    const std::string& address = server_->address();
    std::string alice = newId(address);
    std::string bob = newId(address);
    std::string bytes = replay::encode(genuineGame());
    std::string longer = reencodedWithLongerScore(genuineGame());
    // Both conditions are needed for the test to mean anything: the bytes must differ, and they
    // must still decode to the same game.
    ASSERT_NE(longer, bytes);
    auto read = replay::decode(longer);
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(*read, genuineGame());

    ASSERT_EQ(postReplay(address, alice, longer).body, verifiedJson(genuineGame().finalScore));
    EXPECT_EQ(get(address, 7777, "/replay/" + std::to_string(numberOf(alice))).body, bytes);
    EXPECT_EQ(postReplay(address, bob, bytes).body,
        "{\"ec\":1,\"verified\":false,\"reason\":\"replay: already verified for another player\"}");
    EXPECT_EQ(count("SELECT COUNT(*) FROM verified_games"), 1);
}

// Posts the forgeries one after another under a single id, so that the counts at the end cover
// them together: a game kept from any one of them would show.
TEST_P(VerifiedScores, ForgedReplaysAreRefusedWithTheirReasonAndNothingIsKept)
{
    const std::string& address = server_->address();
    std::string id = newId(address);
    const replay::Replay& game = genuineGame();
    // The version matches the one the game was recorded with, so a refusal found with these
    // settings comes from the moved key and not from the version.
    const verify::VerifierSettings settings { SNAKE_VERSION };

    // A key one step later changes the game only when it crosses a tick:
    // the first such key is the forgery.
    replay::Replay movedKey = game;
    bool moved = false;
    // The last input is left out, as the test below looks at the one after it. Writing the bound
    // as i + 1 also keeps an empty list from wrapping round below zero.
    for (std::size_t i = 0; i + 1 < game.inputs.size() && !moved; ++i) {
        // The next input must be at least two steps away, so that the moved key still comes before
        // it. Steps 10 and 12 allow a move to 11; steps 10 and 11 are passed over.
        if (game.inputs[i].kind != replay::InputKind::Key || game.inputs[i + 1].step <= game.inputs[i].step + 1)
            continue;
        // Each try starts from the genuine game again, so the forgery has one moved key and not
        // the sum of the tries before it.
        movedKey = game;
        ++movedKey.inputs[i].step;
        moved = !verify::verifyReplay(movedKey, settings).verified();
    }
    ASSERT_TRUE(moved) << "no key of the game matters by one step";
    replay::Replay otherStart = game;
    // Exclusive or with a value other than zero gives a different state whatever the old one was.
    otherStart.generatorState ^= 0x5A5A5;
    replay::Replay higherScore = game;
    ++higherScore.finalScore;
    replay::Replay otherVersion = game;
    otherVersion.gameVersion = "0.0.1";
    replay::Replay outOfReach = game;
    std::size_t keys = game.inputs.size();
    // One point above the bound for this level, length and number of inputs is the smallest score
    // that the bound itself rules out. The forgery of one point more than the real score has to be
    // found by playing instead, as its different reason shows.
    outOfReach.finalScore = static_cast<int>(verify::reachableScore(game.level, game.finalStep, keys) + 1);
    std::string truncated = replay::encode(game);
    // Half of the encoding has lost its end, and with it the score, the ending and the checksum.
    truncated.resize(truncated.size() / 2);

    struct Case {
        const char* name;
        std::string bytes;
        const char* because; // a part of the reason
    };
    for (const Case& forged : std::vector<Case> {
             { "a key moved by one step", replay::encode(movedKey), "" },
             { "another start state", replay::encode(otherStart), "" },
             { "a higher score", replay::encode(higherScore), "and the replay says " },
             { "another version", replay::encode(otherVersion), "version 0.0.1" },
             { "a score out of reach", replay::encode(outOfReach), "cannot be reached" },
             { "a damaged replay", truncated, "" },
             { "no replay at all", "", "" },
         }) {
        Posted verdict = postReplay(address, id, forged.bytes);
        EXPECT_EQ(verdict.status, 200) << forged.name;
        auto reply = jsonOf(verdict.body);
        ASSERT_TRUE(reply.IsObject()) << forged.name << ": " << verdict.body;
        EXPECT_EQ(reply["ec"].GetInt(), 1) << forged.name;
        EXPECT_FALSE(reply["verified"].GetBool()) << forged.name;
        std::string reason = reply["reason"].GetString();
        // Searching backwards from position 0 can match at the very start only, so this tests for
        // a prefix.
        EXPECT_EQ(reason.rfind("replay: ", 0), 0u) << forged.name << ": " << reason;
        // An empty part is found in any text, so the cases without one check just the prefix and
        // the refusal.
        EXPECT_NE(reason.find(forged.because), std::string::npos) << forged.name << ": " << reason;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM verified_games"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM verified_players"), 0);
    // No row in either table and no replay to download: the refusals left nothing of the id's
    // games behind.
    EXPECT_EQ(get(address, 7777, "/replay/" + std::to_string(numberOf(id))).status, 404);
}

// A replay of another game than the genuine one, for a second player.
replay::Replay anotherGame(std::uint64_t generatorState)
{
    // The level is the genuine game's, so games from here fall into the same kind and differ by
    // the generator they start from. Calling it twice with one state describes the same plan.
    RulesGamePlan plan;
    plan.level = 8;
    plan.generatorState = generatorState;
    return recordGameOnRules(plan, SNAKE_VERSION);
}

// Two sorts of edits are posted by the thief. Those that change nothing in play must be recognised
// as the owner's game; those that give a type or level no menu starts must be refused for that
// value, before the question of ownership.
TEST_P(VerifiedScores, AStolenGameIsRefusedHoweverItsBytesDiffer)
{
    const std::string& address = server_->address();
    std::string owner = newId(address);
    std::string thief = newId(address);
    const replay::Replay& game = genuineGame();
    // The owner's post has to come first, since an unclaimed game would be verified for the thief.
    ASSERT_EQ(postReplay(address, owner, replay::encode(game)).body, verifiedJson(game.finalScore));
    std::string taken = "replay: already verified for another player";

    struct Case {
        std::string name;
        replay::Replay edited;
        std::string because;
    };
    std::vector<Case> cases;
    // Each of these edits plays to the same end as the original, so the reason expected is that
    // the game is taken, not that the replay is wrong.
    for (const NoOpEdit& edit : noOpEdits)
        cases.push_back({ edit.name, edit.edit(game), taken });
    // Values the rules play as another one, but no menu starts.
    for (int gameType : { 6, 7, -1 }) {
        replay::Replay relabelled = game;
        relabelled.gameType = gameType;
        cases.push_back({ "type " + std::to_string(gameType), relabelled, "game type " + std::to_string(gameType) });
    }
    for (int level : { 9, 1000, 2147483647 }) {
        replay::Replay relabelled = game;
        relabelled.level = level;
        cases.push_back({ "level " + std::to_string(level), relabelled, "level " + std::to_string(level) + " is not" });
    }
    for (const Case& c : cases) {
        // Equal bytes would have an equal hash and be refused for that alone, which would say
        // nothing about recognising an edited replay.
        ASSERT_NE(replay::encode(c.edited), replay::encode(game)) << c.name;
        Posted verdict = postReplay(address, thief, replay::encode(c.edited));
        EXPECT_EQ(verdict.status, 200) << c.name;
        auto reply = jsonOf(verdict.body);
        ASSERT_TRUE(reply.IsObject()) << c.name << ": " << verdict.body;
        EXPECT_FALSE(reply["verified"].GetBool()) << c.name;
        EXPECT_NE(std::string(reply["reason"].GetString()).find(c.because), std::string::npos)
            << c.name << ": " << verdict.body;
    }
    // The count is narrowed to the thief, because the owner's game is in the table by right.
    EXPECT_EQ(count("SELECT COUNT(*) FROM verified_games WHERE player = " + std::to_string(numberOf(thief))), 0);
    EXPECT_EQ(get(address, 7777, "/replay/" + std::to_string(numberOf(thief))).status, 404);
}

TEST_P(VerifiedScores, APlayersGameIsKeptOnceWithItsShortestReplay)
{
    const std::string& address = server_->address();
    std::string player = newId(address);
    const replay::Replay& game = genuineGame();
    // One key is added at the start and one halfway through, and the second replay gets a third.
    // They leave the play as it was and make the encoding longer, as the expected equal verdicts
    // and the final download show.
    replay::Replay padded = withKeyAdded(withKeyAdded(game, 0, 5), game.finalStep / 2, -5);
    replay::Replay morePadded = withKeyAdded(padded, game.finalStep / 3, -8);

    // The order matters: the genuine replay must replace the longer one that came before it, and
    // the still longer one that comes last must not replace the genuine one. Each is answered as
    // verified all the same.
    for (const replay::Replay* posted : std::initializer_list<const replay::Replay*> { &padded, &game, &morePadded })
        EXPECT_EQ(postReplay(address, player, replay::encode(*posted)).body, verifiedJson(game.finalScore));

    EXPECT_EQ(count("SELECT COUNT(*) FROM verified_games"), 1);
    // The player's count of games stays at 1 as well, so posting a padded copy does not raise it.
    EXPECT_EQ(count("SELECT games FROM verified_players"), 1);
    EXPECT_EQ(get(address, 7777, "/replay/" + std::to_string(numberOf(player))).body, replay::encode(game));
}

TEST_P(VerifiedScores, AGameThatScoredNothingMayBeAnyPlayers)
{
    // Launched afresh, the game starts from the same generator: a snake
    // that runs straight into the box's wall is the same game for all.
    replay::Replay nothing;
    // A default Replay has no version, which lets the first round run even though its score is
    // already 0. After that the search stops at the first start that scores nothing, or after
    // state 63.
    for (std::uint64_t state = 1; state < 64 && (nothing.gameVersion.empty() || nothing.finalScore != 0); ++state) {
        nothing = anotherGame(state);
        // Changing the type and dropping the inputs makes the recorded length and score wrong, so
        // the game is played again below to find the true ones.
        nothing.gameType = 1;
        nothing.inputs.clear();
        // The generator gets the state that the replay names as its start, so that the verifier,
        // playing the replay, draws the same numbers and comes to the same end.
        Lrand48 random(state);
        GameRules rules(random);
        rules.startGame(GameStart { nothing.level, nothing.gameType, std::nullopt });
        std::uint32_t step = 0;
        // The step is counted after each advance, so a snake that dies in the 90th advance gives a
        // final step of 90. The limit ends the loop if the snake does not die.
        for (; !rules.gameOver && step < rulesGameFrameLimit; ++step)
            rules.advance(1.0 / 60);
        nothing.finalStep = step;
        nothing.finalScore = rules.score;
    }
    // Guards against a search that ran out of starts; otherwise the posts below would test a game
    // with points.
    ASSERT_EQ(nothing.finalScore, 0) << "no start whose snake eats nothing";
    const std::string& address = server_->address();
    // Both players are new and post the same bytes, and both are verified. The count of 2 shows
    // that the second was kept beside the first and not taken for a repeat.
    for (int player = 0; player < 2; ++player)
        EXPECT_EQ(postReplay(address, newId(address), replay::encode(nothing)).body, verifiedJson(0));
    EXPECT_EQ(count("SELECT COUNT(*) FROM verified_games"), 2);
}

TEST_P(VerifiedScores, APlayersStoredGamesAreTheBestOfEachKindAndTheLastFew)
{
    const std::string& address = server_->address();
    std::string player = newId(address);
    // More games of one type and level than are kept, the best first.
    std::vector<replay::Replay> games;
    // Four more than the store keeps as the last ones, so that some must be dropped even after the
    // best is set aside.
    for (std::uint64_t state = 100; games.size() < server::keptLastVerifiedGames + 4; ++state)
        games.push_back(anotherGame(state));
    // Posting the best first makes it the oldest, so it can survive only by being the best and not
    // by being recent.
    std::stable_sort(games.begin(), games.end(),
        [](const replay::Replay& a, const replay::Replay& b) { return a.finalScore > b.finalScore; });
    // If all the games scored alike, no game would be the best by its score and the test would
    // prove little.
    ASSERT_GT(games.front().finalScore, games.back().finalScore);
    for (const replay::Replay& game : games)
        ASSERT_EQ(postReplay(address, player, replay::encode(game)).body, verifiedJson(game.finalScore));

    // With five kept as the last, nine games are posted and six rows remain: the first, which is
    // the best, and the last five.
    EXPECT_EQ(count("SELECT COUNT(*) FROM verified_games"), server::keptLastVerifiedGames + 1);
    // The player's count of games goes on counting those whose rows were dropped, so it must not
    // be worked out from the rows left.
    EXPECT_EQ(count("SELECT games FROM verified_players"), static_cast<long long>(games.size()));
    EXPECT_EQ(get(address, 7777, "/replay/" + std::to_string(numberOf(player))).body, replay::encode(games.front()));
    EXPECT_EQ(count("SELECT MAX(score) FROM verified_games"), games.front().finalScore);
}

// Finds a player's row in a list of the leaderboard's rows.
const rapidjson::Value* rowOf(const rapidjson::Value& rows, const std::string& id)
{
    // Rows are matched by number, as they do not carry the whole id. The pointer leads into the
    // parsed document, which has to outlive it; nullptr means that the player is not listed.
    for (const auto& row : rows.GetArray())
        if (row["player"].GetInt64() == numberOf(id))
            return &row;
    return nullptr;
}

// Runs the same three players against the default board and then the mixed one. The list of
// unverified claims is expected to be the same in both; what changes is whether the claim is
// ranked at the top as well.
TEST_P(VerifiedScores, TheBoardRanksVerifiedScoresUnlessEveryScoreIsAskedFor)
{
    for (bool mixed : { false, true }) {
        SCOPED_TRACE(mixed ? "mixed" : "by default");
        // Changes the server the fixture points to, so the address must be read after this and not
        // once before the loop.
        if (mixed)
            useServer(mixedBoard());
        const std::string& address = server_->address();
        // A verified game whose update never came, one whose update came
        // first, and a claim from a client that sends no replay.
        std::string quiet = newId(address);
        std::string honest = newId(address);
        std::string claimer = newId(address);
        // Each round has starts of its own. Repeating a game for a new player would be refused as
        // taken if the store still held the first round's games.
        replay::Replay quietGame = anotherGame(mixed ? 301 : 201);
        replay::Replay honestGame = anotherGame(mixed ? 302 : 202);
        ASSERT_EQ(postReplay(address, quiet, replay::encode(quietGame)).body, verifiedJson(quietGame.finalScore));
        // The update comes before the replay here, the opposite of a replay on its own, so the
        // game is announced twice and must still be counted once.
        ASSERT_EQ(
            get(address, 7777, "/update?_id=" + honest + "&best_score=" + std::to_string(honestGame.finalScore)).body,
            "{\"ec\":0}");
        ASSERT_EQ(postReplay(address, honest, replay::encode(honestGame)).body, verifiedJson(honestGame.finalScore));
        ASSERT_EQ(get(address, 7777, "/update?_id=" + claimer + "&best_score=99999999").body, "{\"ec\":0}");

        auto board = jsonOf(get(address, 7777, "/leaderboard").body);
        ASSERT_TRUE(board.IsObject() && board.HasMember("unverified"));
        const auto& top = board["top"];
        const auto& unverified = board[protocol::member::unverified];
        ASSERT_NE(rowOf(unverified, claimer), nullptr) << "the claim is listed apart";
        EXPECT_EQ((*rowOf(unverified, claimer))["best"].GetInt(), 99999999);
        // Neither of the two may be listed as unverified: one never sent a plain score, and the
        // other's plain score is backed by a verified game.
        EXPECT_EQ(rowOf(unverified, quiet), nullptr);
        EXPECT_EQ(rowOf(unverified, honest), nullptr);
        EXPECT_EQ(rowOf(top, claimer) != nullptr, mixed) << "only the mixed board ranks the claim";
        // The pairs hold pointers, so the replays are not copied; both games live until the end of
        // the round.
        for (const auto& [id, game] : { std::pair { quiet, &quietGame }, std::pair { honest, &honestGame } }) {
            const rapidjson::Value* row = rowOf(top, id);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ((*row)["best"].GetInt(), game->finalScore);
            // Counted as its update would have been, and once.
            EXPECT_EQ((*row)["games"].GetInt(), 1);
        }
        // By default the board a game reads is the verified one.
        if (!mixed) {
            // The top level and the verified part must agree in their counts, and the rows carry
            // the level, which a plain score does not come with.
            EXPECT_EQ(board["players"].GetInt(), board["verified"]["players"].GetInt());
            EXPECT_EQ(top.Size(), board["verified"]["top"].Size());
            EXPECT_EQ((*rowOf(top, quiet))[protocol::member::level].GetInt(), 8);
        }
    }
}

// The claim is still accepted with ec 0, but with this option it appears nowhere: not in the count
// of players, not in the ranking, and not on the page, even apart from the rest.
TEST(VerifiedOnly, TheBoardOfAllScoresShowsVerifiedScoresOnly)
{
    server::ServerOptions options;
    options.verifiedOnly = true;
    TestServer server(options);
    ASSERT_TRUE(server.running());
    std::string claimer = newId(server.address());
    std::string player = newId(server.address());
    ASSERT_EQ(get(server.address(), 7777, "/update?_id=" + claimer + "&best_score=99999999").body, "{\"ec\":0}");
    ASSERT_EQ(postReplay(server.address(), player, replay::encode(genuineGame())).body,
        verifiedJson(genuineGame().finalScore));

    auto board = jsonOf(get(server.address(), 7777, "/leaderboard").body);
    ASSERT_TRUE(board.IsObject());
    EXPECT_EQ(board["players"].GetInt(), 1);
    ASSERT_EQ(board["top"].Size(), 1u);
    EXPECT_EQ(board["top"][0]["player"].GetInt64(), numberOf(player));
    EXPECT_EQ(board["top"][0]["best"].GetInt(), genuineGame().finalScore);
    EXPECT_EQ(board["verified"]["top"].Size(), 1u);
    auto page = get(server.address(), 7777, "/").body;
    EXPECT_EQ(page.find("99999999"), std::string::npos);
    EXPECT_NE(page.find("Player " + std::to_string(numberOf(player))), std::string::npos);
}

// Only the replay's route takes a body as large as the largest replay;
// everywhere else a body keeps its small limit.
TEST(ReplayEndpoint, TakesABodyUpToTheLargestReplayOnThatRouteOnly)
{
    TestServer server;
    ASSERT_TRUE(server.running());
    std::string id = newId(server.address());
    auto largest = static_cast<std::size_t>(protocol::largestReplay);
    // The bytes are no replay, so a 200 with a refusal shows that a body of exactly the limit was
    // let through to be judged. One byte more is turned away with 413 (Payload Too Large) and gets
    // no verdict.
    Posted whole = postReplay(server.address(), id, std::string(largest, 'x'));
    EXPECT_EQ(whole.status, 200);
    EXPECT_NE(whole.body.find("\"verified\":false"), std::string::npos) << whole.body;
    EXPECT_EQ(postReplay(server.address(), id, std::string(largest + 1, 'x')).status, 413);
    httplib::Client client(server.address(), 7777);
    // The same client and content type on another route, with a body far smaller than a replay may
    // be, must already be too large.
    auto elsewhere = client.Post("/leaderboard", std::string(2048, 'x'), "application/octet-stream");
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->status, 413);
}

// The verifiers are held: the store's file is locked, so the first verified
// game waits to be written while the queue fills behind it.
TEST(ReplayQueue, ABurstBeyondTheQueueIsToldToTryLaterAtOnce)
{
    server::ServerOptions options;
    // One verifier and a queue of two hold three replays between them, so nine of a burst of
    // twelve have to be refused.
    options.verifiers = 1;
    options.replayQueue = 2;
    TestServer server(options);
    ASSERT_TRUE(server.running());
    std::string id = newId(server.address());
    std::string bytes = replay::encode(genuineGame());

    sqlite3* lock = nullptr;
    ASSERT_EQ(sqlite3_open((server.folder() / "server.db").string().c_str(), &lock), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without a write of its own. The server's
    // connection must then wait to write the verified game, which keeps the single verifier busy.
    ASSERT_EQ(sqlite3_exec(lock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    // One played and held, two waiting: every other of the burst is refused.
    // The first is taken by the verifier before the others come, so that it
    // no longer waits in the queue.
    constexpr int burst = 12;
    // The vector has its full size before a thread starts, and each thread writes its own element,
    // so the answers need no lock. The counter is raised after the answer is stored.
    std::vector<Posted> answers(burst);
    std::atomic<int> answered = 0;
    std::vector<std::thread> clients;
    auto post = [&](int i) {
        clients.emplace_back([&, i] {
            answers[i] = postReplay(server.address(), id, bytes);
            ++answered;
        });
    };
    post(0);
    waitFor(
        [&] { return server.game().replaysInPlay() != 0; }, testing_wait::defaultLimit, std::chrono::milliseconds(1));
    // A fatal assertion would leave the function with threads still joinable, and destroying those
    // ends the whole program. So the failure is only recorded, the lock is given up to let the
    // posts finish, and the threads are joined before returning.
    if (server.game().replaysInPlay() != 1) {
        ADD_FAILURE() << "the first replay was never taken by the verifier";
        sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(lock);
        for (std::thread& client : clients)
            client.join();
        return;
    }
    for (int i = 1; i < burst; ++i)
        post(i);
    // Called once the threads have been joined, since until then the held ones may still be
    // writing their answers.
    auto refusals = [&] {
        int count = 0;
        for (int i = 0; i < burst; ++i)
            count += answers[i].status == 503 ? 1 : 0;
        return count;
    };
    // They come while the three held ones wait, and the port still answers.
    waitFor([&] { return answered >= burst - 3; }, testing_wait::defaultLimit, std::chrono::milliseconds(1));
    // Exactly nine: fewer would mean that a refusal waited, more that one of the three held
    // replays was answered while the lock was still there.
    EXPECT_EQ(answered.load(), burst - 3) << "the refusals did not come at once";
    EXPECT_EQ(get(server.address(), 7777, "/noop").body, "{\"ec\":0}");
    // Refused for its score, not queued: the queue is full.
    replay::Replay outOfReach = genuineGame();
    // A score that cannot be reached is judged without being played, so this post gets its verdict
    // although there is no room in the queue, where a plausible one would get a 503.
    outOfReach.finalScore = replay::highestScore;
    Posted refused = postReplay(server.address(), id, replay::encode(outOfReach));
    EXPECT_EQ(refused.status, 200);
    EXPECT_NE(refused.body.find("cannot be reached"), std::string::npos) << refused.body;
    EXPECT_EQ(answered.load(), burst - 3);

    // Ending the transaction frees the verifier to write and to go on to the two waiting replays.
    // It has to happen before the joins, which would otherwise wait for posts that cannot be
    // answered.
    sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(lock);
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(refusals(), burst - 3);
    for (const Posted& answer : answers) {
        if (answer.status == 503) {
            EXPECT_EQ(answer.body, "{\"ec\":1,\"reason\":\"try later\"}");
            EXPECT_EQ(answer.retryAfter, "1");
        } else {
            // The three that were held are the same game from the same player, and each is told
            // that it is verified, whether or not it was the one that was kept.
            EXPECT_EQ(answer.status, 200);
            EXPECT_EQ(answer.body, verifiedJson(genuineGame().finalScore));
        }
    }
}

// The schema of the version before verified games, as such a server left it.
constexpr const char* previousSqliteSchema = R"sql(
CREATE TABLE players (number INTEGER PRIMARY KEY, secret_hash BLOB NOT NULL, created INTEGER NOT NULL,
    best INTEGER NOT NULL DEFAULT 0, best_time INTEGER NOT NULL DEFAULT 0, games INTEGER NOT NULL DEFAULT 0);
CREATE TABLE scores (player INTEGER NOT NULL REFERENCES players(number), score INTEGER NOT NULL, time INTEGER NOT NULL);
CREATE INDEX players_on_board ON players(best DESC, best_time, number) WHERE best >= 0;
CREATE TABLE board_counts (slot INTEGER PRIMARY KEY, finished INTEGER NOT NULL);
INSERT INTO board_counts VALUES (0, 1);
PRAGMA user_version = 2;
)sql";

// The stores number their schemas apart: the SQLite file before verified games is at 2 in its
// user_version, while PostgreSQL is at 1 in a table of its own. Both are expected to end at 4.
constexpr const char* previousPostgresSchema = R"sql(
CREATE TABLE players (number bigserial PRIMARY KEY, secret_hash bytea NOT NULL, created bigint NOT NULL,
    best bigint NOT NULL DEFAULT -1, best_time bigint NOT NULL DEFAULT 0, games bigint NOT NULL DEFAULT 0);
CREATE TABLE scores (player bigint NOT NULL REFERENCES players(number), score bigint NOT NULL, time bigint NOT NULL);
CREATE INDEX players_on_board ON players(best DESC, best_time, number) WHERE best >= 0;
CREATE TABLE board_counts (slot integer PRIMARY KEY, finished bigint NOT NULL);
INSERT INTO board_counts VALUES (0, 1);
CREATE TABLE schema_version (version integer NOT NULL);
INSERT INTO schema_version VALUES (1);
)sql";

std::string hex(const std::string& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    // The bytes are read as unsigned, because a negative char would index outside the digits. The
    // byte 0x3F gives "3f".
    for (unsigned char byte : bytes)
        text += { digits[byte >> 4], digits[byte & 0xF] };
    return text;
}

// The player of the previous version keeps their game, and can have a
// verified one at once.
void expectUpgraded(server::ScoreStore& store)
{
    // The wrappers are checked for Done before their values are used. A failed assertion here
    // leaves this function alone, and the caller goes on to its own checks.
    auto boardRead = store.leaderboard(100);
    ASSERT_EQ(boardRead.outcome, server::StoreOutcome::Done);
    server::Leaderboard board = std::move(boardRead.value);
    EXPECT_EQ(board.players, 1);
    ASSERT_EQ(board.top.size(), 1u);
    EXPECT_EQ(board.top[0].best, 70);
    server::VerifiedGameRecord game;
    game.score = 12;
    // The store keeps the bytes it is given without playing them, so any text will do as a replay
    // here. The hash must belong to these bytes, and no trace hash is set.
    game.replay = "replay bytes";
    game.replayHash = server::sha256(game.replay);
    server::Stored<bool> recorded = store.recordVerifiedGame(1, "old secret", game);
    EXPECT_EQ(recorded.outcome, server::StoreOutcome::Done);
    // The value tells whether the game already belongs to another player, so false is the good
    // outcome.
    EXPECT_FALSE(recorded.value) << "taken by another";
    auto verifiedRead = store.verifiedLeaderboard(100);
    ASSERT_EQ(verifiedRead.outcome, server::StoreOutcome::Done);
    server::Leaderboard verified = std::move(verifiedRead.value);
    EXPECT_EQ(verified.players, 1);
    auto replayRead = store.verifiedReplay(1);
    EXPECT_EQ(replayRead.outcome, server::StoreOutcome::Done);
    std::string replay = std::move(replayRead.value);
    EXPECT_EQ(replay, game.replay);
}

TEST(SchemaUpgrade, ASqliteFileOfThePreviousVersionUpgradesInPlace)
{
    TemporaryDirectory folder("snake-schema");
    std::string path = (folder.path() / "server.db").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, previousSqliteSchema, nullptr, nullptr, nullptr), SQLITE_OK);
    // In the order of the columns: number 1, the hashed secret, created at 10, a best of 70
    // reached at 20, and one game. The secret must be the one that the check gives to the store
    // later, or recording a game for this player would fail.
    std::string insert = "INSERT INTO players VALUES (1, x'" + hex(server::hashSecret("old secret"))
        + "', 10, 70, 20, 1); INSERT INTO scores VALUES (1, 70, 20);";
    ASSERT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    {
        // Opening the store is what upgrades the file. The block ends the store's life before the
        // file is read again for its version and its old score.
        auto storeOpened = server::SqliteStore::open(path);
        ASSERT_TRUE(storeOpened) << storeOpened.error();
        auto store = std::move(*storeOpened);
        expectUpgraded(*store);
    }
    EXPECT_EQ(countRows(path, "PRAGMA user_version"), 4);
    EXPECT_EQ(countRows(path, "SELECT COUNT(*) FROM scores"), 1);
}

TEST(SchemaUpgrade, APostgresDatabaseOfThePreviousVersionUpgradesInPlace)
{
    TestPostgres postgres;
    // A machine without PostgreSQL skips the test, whereas one that has it but cannot start it
    // fails.
    if (!postgres.installed())
        GTEST_SKIP() << TestPostgres::missing;
    ASSERT_TRUE(postgres.ready()) << postgres.error();
    ASSERT_TRUE(postgres.execute(previousPostgresSchema));
    // Inserting an explicit number does not move the sequence behind the column, so it is set by
    // hand; the next player created gets 2 and does not collide with this one.
    ASSERT_TRUE(postgres.execute("INSERT INTO players VALUES (1, decode('" + hex(server::hashSecret("old secret"))
        + "', 'hex'), 10, 70, 20, 1); INSERT INTO scores VALUES (1, 70, 20);"
          " SELECT setval('players_number_seq', 1)"));
    {
        auto storeOpened = server::PostgresStore::open(postgres.address(), 4);
        ASSERT_TRUE(storeOpened) << storeOpened.error();
        auto store = std::move(*storeOpened);
        expectUpgraded(*store);
    }
    EXPECT_EQ(postgres.count("SELECT max(version) FROM schema_version"), 4);
    EXPECT_EQ(postgres.count("SELECT COUNT(*) FROM scores"), 1);
    // The writers check each game's player themselves.
    EXPECT_EQ(postgres.count("SELECT COUNT(*) FROM pg_constraint WHERE conrelid = 'scores'::regclass"), 0);
}

// The verified games of the version before traces, kept in one form for
// both stores.
constexpr const char* verifiedTablesBeforeTraces = R"sql(
CREATE TABLE verified_games (id INTEGER PRIMARY KEY, player INTEGER NOT NULL REFERENCES players(number),
    score INTEGER NOT NULL, game_type INTEGER NOT NULL, level INTEGER NOT NULL, steps INTEGER NOT NULL,
    time INTEGER NOT NULL, replay BYTEA NOT NULL, replay_hash BYTEA NOT NULL UNIQUE);
CREATE TABLE verified_players (number INTEGER PRIMARY KEY REFERENCES players(number), best INTEGER NOT NULL,
    best_time INTEGER NOT NULL, games INTEGER NOT NULL, best_game INTEGER NOT NULL REFERENCES verified_games(id));
CREATE INDEX verified_on_board ON verified_players(best DESC, best_time, number);
)sql";

// Alice kept one game eight times before traces (seven padded with keys
// the game ignores) and an unreadable one; after the upgrade she keeps as
// many as the store keeps now (her best, the first, and the last five), and
// the shortest, her best, is known by its trace, so that Bob's edit of it is
// Alice's game.
void expectKeptGamesTraced(server::ScoreStore& store, const std::function<long long(const std::string&)>& count)
{
    // Nine rows go in. Row 1 stays as the best and rows 5 to 9 as the last five, which makes six
    // and leaves 2, 3 and 4 to be dropped.
    EXPECT_EQ(count("SELECT COUNT(*) FROM verified_games"), server::keptLastVerifiedGames + 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM verified_games WHERE id IN (2, 3, 4)"), 0);
    // One row alone gets a trace: the padded copies that remain play the same game as row 1, and
    // row 9 cannot be read, so neither sort is given one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM verified_games WHERE trace_hash IS NOT NULL"), 1);
    EXPECT_EQ(count("SELECT id FROM verified_games WHERE trace_hash IS NOT NULL"), 1);
    // This key differs from those in the stored copies, so neither the bytes nor their hash match
    // any row. Only the trace, taken from playing the edit here, can lead back to Alice's game.
    replay::Replay edited = withKeyAdded(genuineGame(), genuineGame().finalStep / 2, -7);
    verify::Verdict verdict = verify::verifyReplay(edited, verify::VerifierSettings { SNAKE_VERSION });
    ASSERT_TRUE(verdict.verified()) << verdict.reason;
    server::VerifiedGameRecord game;
    game.score = verdict.game->score;
    game.level = 8;
    game.replay = replay::encode(edited);
    game.replayHash = server::sha256(game.replay);
    game.traceHash = server::sha256(verdict.trace);
    server::Stored<bool> recorded = store.recordVerifiedGame(2, "bob secret", game);
    EXPECT_EQ(recorded.outcome, server::StoreOutcome::Done);
    // Done with a value of true: the store worked as it should, and its answer is that the game is
    // another player's.
    EXPECT_TRUE(recorded.value) << "taken by another";
    auto replayRead = store.verifiedReplay(1);
    EXPECT_EQ(replayRead.outcome, server::StoreOutcome::Done);
    std::string replay = std::move(replayRead.value);
    EXPECT_EQ(replay, replay::encode(genuineGame()));
}

// Builds the rows as SQL text for both stores. The argument is the name of the function that turns
// hexadecimal text into bytes, called as PostgreSQL calls its own, with 'hex' as the second
// argument.
std::string keptGamesBeforeTraces(const char* blob)
{
    std::string bytes = replay::encode(genuineGame());
    std::string score = std::to_string(genuineGame().finalScore);
    // Each row belongs to player 1 and has the genuine score, type 0 and level 8; the 100 steps
    // and the time of 30 are fixed values, not taken from the replay. The hash is made from the
    // replay given, so it fits its row.
    auto row = [&](int id, const std::string& replay) {
        return "INSERT INTO verified_games VALUES (" + std::to_string(id) + ", 1, " + score + ", 0, 8, 100, 30, " + blob
            + "('" + hex(replay) + "', 'hex'), " + blob + "('" + hex(server::sha256(replay)) + "', 'hex'));";
    };
    std::string rows = "INSERT INTO players VALUES (1, " + std::string(blob) + "('"
        + hex(server::hashSecret("old secret")) + "', 'hex'), 10, -1, 0, 0); INSERT INTO players VALUES (2, " + blob
        + "('" + hex(server::hashSecret("bob secret")) + "', 'hex'), 10, -1, 0, 0);" + row(1, bytes);
    // The added key lies at step 20 for row 2 and at step 80 for row 8, so the seven copies differ
    // in their bytes and satisfy the UNIQUE hash.
    for (int id = 2; id <= 8; ++id)
        rows += row(id, replay::encode(withKeyAdded(genuineGame(), static_cast<std::uint32_t>(id * 10), 5)));
    // The player's row comes last because it refers to game 1, which must exist by then. It counts
    // nine games, as many as there are rows.
    return rows + row(9, "not a replay") + "INSERT INTO verified_players VALUES (1, " + score + ", 30, 9, 1);";
}

TEST(SchemaUpgrade, AGameVerifiedBeforeTracesIsKnownByItsTraceAfterTheUpgrade)
{
    TemporaryDirectory folder("snake-schema");
    std::string path = (folder.path() / "server.db").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // SQLite reads hexadecimal through a function of the test's own, named
    // as PostgreSQL's.
    sqlite3_create_function(
        db, "decode", 2, SQLITE_UTF8, nullptr,
        [](sqlite3_context* context, int, sqlite3_value** values) {
            std::string text(reinterpret_cast<const char*>(sqlite3_value_text(values[0])));
            std::string bytes;
            // Takes two digits at a time, so "3f" becomes the byte 0x3F. The second argument, the
            // name of the format, is not looked at.
            for (std::size_t i = 0; i + 1 < text.size(); i += 2)
                bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
            // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns, which is
            // needed because the string holding them ends with this function.
            sqlite3_result_blob(context, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        },
        nullptr, nullptr);
    // The schema's own text sets the version to 2, so the 3 has to come after it to mark a file
    // that has verified games but no traces.
    std::string old = std::string(previousSqliteSchema) + verifiedTablesBeforeTraces + keptGamesBeforeTraces("decode")
        + "PRAGMA user_version = 3;";
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db, old.c_str(), nullptr, nullptr, &message), SQLITE_OK) << message;
    sqlite3_close(db);
    {
        auto storeOpened = server::SqliteStore::open(path);
        ASSERT_TRUE(storeOpened) << storeOpened.error();
        auto store = std::move(*storeOpened);
        // The function was registered on the connection closed above, and the store does without
        // it: the rows already hold plain bytes. The counts are read from the file while the store
        // is still open.
        expectKeptGamesTraced(*store, [&](const std::string& sql) { return countRows(path, sql); });
    }
    EXPECT_EQ(countRows(path, "PRAGMA user_version"), 4);

    // The SQLite half has run by now, so its checks count even where the lack of PostgreSQL makes
    // the test report itself as skipped.
    TestPostgres postgres;
    if (!postgres.installed())
        GTEST_SKIP() << TestPostgres::missing;
    ASSERT_TRUE(postgres.ready()) << postgres.error();
    // The schema's text leaves the version at 1. Version 2 is PostgreSQL's number for the state
    // with verified games and without traces, where SQLite has 3.
    ASSERT_TRUE(postgres.execute(std::string(previousPostgresSchema) + verifiedTablesBeforeTraces
        + keptGamesBeforeTraces("decode") + "UPDATE schema_version SET version = 2;"));
    {
        auto storeOpened = server::PostgresStore::open(postgres.address(), 4);
        ASSERT_TRUE(storeOpened) << storeOpened.error();
        auto store = std::move(*storeOpened);
        expectKeptGamesTraced(*store, [&](const std::string& sql) { return postgres.count(sql); });
    }
    EXPECT_EQ(postgres.count("SELECT max(version) FROM schema_version"), 4);
}

} // namespace
