// The verifiers' time shared out fairly: replays are taken by the frames
// their address and player have claimed, not by when they came; each address
// pays for the frames it claims out of a budget a minute; and an honest game
// is verified while many addresses flood the port with long false claims.
#include "server/FairQueue.h"
#include "server/FrameBudget.h"
#include "server/RawHttp.h"
#include "server/ServerFixture.h"
#include "support/RulesRecorder.h"
#include "support/WaitFor.h"
#include "verify/ReplayVerifier.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::vector<std::string> drain(server::FairQueue<std::string>& queue)
{
    std::vector<std::string> order;
    while (auto item = queue.pop())
        order.push_back(*item);
    return order;
}

// A died game of level 8, as this build's game records it.
const replay::Replay& honestGame()
{
    static const replay::Replay game = [] {
        RulesGamePlan plan;
        plan.level = 8;
        return recordGameOnRules(plan, SNAKE_VERSION);
    }();
    return game;
}

// A false claim that only playing can refuse: no key for `frames`, then
// one just before the death it claims, so that the whole game is played.
std::string falseClaim(std::uint32_t frames)
{
    replay::Replay claim = honestGame();
    claim.finalStep = frames;
    claim.inputs = { { claim.finalStep - 60, replay::InputKind::Key, 2 } };
    claim.finalScore = 0;
    return replay::encode(claim);
}

// Four hours, the longest game the server plays.
const std::string& longFalseClaim()
{
    static const std::string bytes = falseClaim(verify::VerifierSettings {}.longestGame);
    return bytes;
}

// One POST /replay over a connection that stays open.
RawReply postReplayOn(int fd, const std::string& id, const std::string& bytes)
{
    return postOn(fd, "/replay?_id=" + id, bytes);
}

RawReply postFrom(const std::string& source, const std::string& server, const std::string& id, const std::string& bytes)
{
    int fd = connectTo(server, 7777, source);
    if (fd < 0)
        return {};
    RawReply reply = postReplayOn(fd, id, bytes);
    ::close(fd);
    return reply;
}

} // namespace

TEST(FairQueue, TakesReplaysByTheFramesTheirAddressAndPlayerClaimed)
{
    server::FairQueue<std::string> queue({ 64, 8, 8 });
    std::optional<std::string> away;
    // Four long claims from one address, then a short game from another and
    // a long one from a third: the short one goes before the first's second.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(queue.push("10.0.0.1", "flood", 864000, "long" + std::to_string(i), away));
    ASSERT_TRUE(queue.push("10.0.0.2", "honest", 20000, "short", away));
    ASSERT_TRUE(queue.push("10.0.0.3", "other", 864000, "third", away));
    EXPECT_EQ(drain(queue), (std::vector<std::string> { "short", "long0", "third", "long1", "long2", "long3" }));

    // One player from many addresses is one flow: its games take turns
    // with another player's, as from one address.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(queue.push("10.1.0." + std::to_string(i), "roamer", 1000, "roam" + std::to_string(i), away));
    ASSERT_TRUE(queue.push("10.2.0.1", "stayer", 1000, "stay0", away));
    ASSERT_TRUE(queue.push("10.2.0.1", "stayer", 1000, "stay1", away));
    EXPECT_EQ(drain(queue), (std::vector<std::string> { "roam0", "stay0", "roam1", "stay1", "roam2" }));
    EXPECT_FALSE(away);
}

TEST(FairQueue, BoundsEachAddressAndPlayerAndMakesRoomForAnotherAddress)
{
    server::FairQueue<std::string> queue({ 4, 3, 2 });
    std::optional<std::string> away;
    ASSERT_TRUE(queue.push("a", "p1", 10, "a1", away));
    ASSERT_TRUE(queue.push("a", "p2", 10, "a2", away));
    ASSERT_TRUE(queue.push("a", "p3", 10, "a3", away));
    EXPECT_FALSE(queue.push("a", "p4", 10, "a4", away)) << "the address has its share waiting";
    ASSERT_TRUE(queue.push("b", "p1", 10, "b1", away));
    EXPECT_FALSE(queue.push("c", "p1", 10, "c1", away)) << "the player has its share waiting";
    EXPECT_FALSE(away);

    // Full: a newcomer whose turn comes first turns away the replay that
    // would be played last, a's third.
    ASSERT_TRUE(queue.push("c", "p5", 10, "c1", away));
    EXPECT_EQ(away, "a3");
    away.reset();
    // c's next would come no sooner than a's second: no room.
    EXPECT_FALSE(queue.push("c", "p6", 10, "c2", away));
    EXPECT_FALSE(away);
    EXPECT_EQ(queue.size(), 4u);
    EXPECT_EQ(drain(queue).size(), 4u);
    // Emptied, every flow starts again.
    EXPECT_TRUE(queue.push("a", "p1", 10, "again", away));
}

TEST(FrameBudget, AnAddressPaysForTheFramesItClaimsAndIsToldWhenItMayAgain)
{
    constexpr std::int64_t perMinute = 1'000'000;
    server::FrameBudget budget(perMinute);
    // A time within a minute of the clock's own: 15 s into it.
    auto start = std::chrono::steady_clock::time_point(std::chrono::minutes(1000) + 15s);
    int retryAfter = 0;
    EXPECT_TRUE(budget.take("a", 864'001, start, retryAfter));
    EXPECT_FALSE(budget.take("a", 864'001, start, retryAfter));
    // This minute's frames fill the window until the next minute is as far in.
    EXPECT_GE(retryAfter, 45);
    EXPECT_LE(retryAfter, 121);
    EXPECT_TRUE(budget.take("a", 100'000, start, retryAfter)) << "what is left of the minute may be spent";
    EXPECT_TRUE(budget.take("b", 864'001, start, retryAfter)) << "each address has a budget of its own";

    // Frames given back are spent again; and told to wait, the address may
    // indeed come back then.
    budget.giveBack("b", 864'001, start);
    EXPECT_TRUE(budget.take("b", 864'001, start, retryAfter));
    EXPECT_FALSE(budget.take("a", 864'001, start + 1s, retryAfter));
    auto then = start + 1s + std::chrono::seconds(retryAfter);
    EXPECT_TRUE(budget.take("a", 864'001, then, retryAfter));

    // The smallest budget the server takes holds the longest game it plays.
    server::FrameBudget tightest(verify::VerifierSettings {}.longestGame);
    EXPECT_TRUE(tightest.take("a", verify::VerifierSettings {}.longestGame, start, retryAfter));

    server::FrameBudget unlimited(0);
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(unlimited.take("a", 864'001, start, retryAfter));
}

TEST(FairVerification, AnAddressOverItsBudgetIsAnswered429WithRetryAfterButStillRefusedCheaply)
{
    TestServer server;
    ASSERT_TRUE(server.running());
    std::string id = newId(server.address());
    ASSERT_FALSE(id.empty());

    // The default budget holds one four-hour game a minute.
    RawReply first = postFrom("127.0.0.20", server.address(), id, longFalseClaim());
    EXPECT_EQ(first.status, 200);
    EXPECT_NE(first.body.find("still alive at step 864000"), std::string::npos) << first.body;
    RawReply second = postFrom("127.0.0.20", server.address(), id, longFalseClaim());
    EXPECT_EQ(second.status, 429);
    EXPECT_EQ(second.body, "{\"ec\":1,\"reason\":\"try later\"}");
    ASSERT_EQ(second.headers.count("retry-after"), 1u);
    int seconds = std::stoi(second.headers["retry-after"]);
    EXPECT_GE(seconds, 1);
    EXPECT_LE(seconds, 121);
    // Another address is not held by it, and an honest game from there is verified.
    RawReply honest = postFrom("127.0.0.21", server.address(), newId(server.address()), replay::encode(honestGame()));
    EXPECT_EQ(honest.status, 200);
    EXPECT_NE(honest.body.find("\"verified\":true"), std::string::npos) << honest.body;

    // Over its budget, the address still gets at once what the replay says
    // of itself: a death four hours after the start with no input at all.
    replay::Replay idle = honestGame();
    idle.inputs.clear();
    idle.finalStep = verify::VerifierSettings {}.longestGame;
    idle.finalScore = 0;
    std::string idleBytes = replay::encode(idle);
    EXPECT_LT(idleBytes.size(), 40u);
    RawReply cheap = postFrom("127.0.0.20", server.address(), id, idleBytes);
    EXPECT_EQ(cheap.status, 200);
    EXPECT_NE(cheap.body.find("still alive for good"), std::string::npos) << cheap.body;
}

// Forty addresses, three connections each, post false claims of twenty
// minutes (ten times the honest game, and cheap enough to play under a
// sanitizer) without pause into a queue too small for them, with no budget
// to slow them; the honest game is posted once the flood has been told "try
// later", so the queue is full, and the flood goes on until the honest game
// has its verdict.
TEST(FairVerification, AnHonestGameIsVerifiedWhileManyAddressesFloodTheVerifiers)
{
    server::ServerOptions options;
    options.verifiers = 2;
    options.replayQueue = 32;
    options.replayQueuePerAddress = 4;
    options.replayFramesPerMinute = 0;
    TestServer server(options);
    ASSERT_TRUE(server.running());

    const std::string claim = falseClaim(20 * 60 * 60);
    ASSERT_GT(20u * 60 * 60, 10 * honestGame().finalStep);
    constexpr int addresses = 40;
    constexpr int connectionsEach = 3;
    std::atomic<bool> honestDone = false;
    std::atomic<int> turnedAway = 0;
    std::atomic<int> played = 0;
    std::atomic<int> floodAfterHonest = 0;
    std::vector<std::thread> flood;
    for (int a = 0; a < addresses; ++a) {
        std::string source = "127.0.1." + std::to_string(a + 1);
        std::string id = newId(server.address());
        ASSERT_FALSE(id.empty());
        for (int c = 0; c < connectionsEach; ++c)
            flood.emplace_back([&, source, id] {
                int fd = -1;
                auto deadline = std::chrono::steady_clock::now() + 60s;
                while (std::chrono::steady_clock::now() < deadline) {
                    if (fd < 0 && (fd = connectTo(server.address(), 7777, source)) < 0)
                        return;
                    bool after = honestDone;
                    RawReply reply = postReplayOn(fd, id, claim);
                    if (reply.status == 503)
                        ++turnedAway;
                    else if (reply.status == 200)
                        ++played;
                    if (after) {
                        ++floodAfterHonest;
                        break;
                    }
                    if (!reply.complete || reply.closed) {
                        ::close(fd);
                        fd = -1;
                    }
                }
                if (fd >= 0)
                    ::close(fd);
            });
    }
    waitFor([&] { return turnedAway >= addresses; }, 30s, 1ms);
    ASSERT_GE(turnedAway.load(), addresses) << "the flood never filled the queue";

    std::string honestId = newId(server.address());
    RawReply honest = postFrom("127.0.2.1", server.address(), honestId, replay::encode(honestGame()));
    honestDone = true;
    for (std::thread& thread : flood)
        thread.join();

    EXPECT_EQ(honest.status, 200) << honest.body;
    EXPECT_NE(honest.body.find("\"verified\":true"), std::string::npos) << honest.body;
    EXPECT_GT(played.load(), 0);
    EXPECT_GT(floodAfterHonest.load(), 0) << "the flood had ended before the honest game's verdict";
}
