/*
 * Runs the built server binary as a child process and judges it from outside, by its exit status,
 * its error output, its HTTP answers and the rows left in its database. A test that talks to a
 * server takes a loopback address, starts the process with the fixture's command line and waits
 * for "/noop" before sending anything else. Error output is read only after the process has
 * exited, so that the log is complete. The last test kills the server under load and checks a
 * restarted one against the updates its clients saw acknowledged.
 */
#include "server/RawHttp.h"
#include "server/ServerFixture.h"
#include "support/ChildProcess.h"
#include "support/RulesRecorder.h"
#include "support/WaitFor.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

class ServerProcess : public testing::Test {
protected:
    // The extra words follow the defaults, so a test can give an option a second time, as the port
    // test does with "--db".
    std::vector<std::string> command(const std::string& address, std::vector<std::string> extra = {})
    {
        std::vector<std::string> words { SNAKE_SERVER_BINARY, "--bind", address, "--db", databasePath() };
        words.insert(words.end(), extra.begin(), extra.end());
        return words;
    }
    std::string databasePath() const { return (folder_.path() / "server.db").string(); }
    std::string errorFile(const char* name) const { return (folder_.path() / name).string(); }

    // Waits until the id service answers; false when it never does.
    static bool waitUntilServing(const std::string& address)
    {
        // Any status but 200 counts as not yet. Callers assert the result, so a server that never
        // comes up ends the test here and not in a later, less clear check.
        return waitFor([&] { return get(address, 7777, "/noop").status == 200; });
    }

    // One folder for each test, shared by every process the test starts. As a fixture member it
    // outlives the child processes, which are locals of the test body.
    TemporaryDirectory folder_ { "snake-server-process" };
};

TEST_F(ServerProcess, APortInUseIsAClearMessageAndExitStatusOne)
{
    // With several threads, each listening on a socket of its own that
    // shares the port: a second server must still find it taken.
    std::string address = uniqueLoopbackAddress();
    ChildProcess first(command(address, { "--threads", "4" }), errorFile("first.log"));
    ASSERT_TRUE(waitUntilServing(address));
    // The second server gets a database of its own, so the address and port are all the two
    // compete for.
    ChildProcess second(
        command(address, { "--db", errorFile("second.db"), "--threads", "4" }), errorFile("second.log"));
    EXPECT_EQ(second.waitForExit(), 1);
    EXPECT_NE(second.errors().find("cannot listen on " + address + ":7777"), std::string::npos) << second.errors();
}

TEST_F(ServerProcess, StopsCleanlyOnSigtermAndSigint)
{
    // Both rounds use the same database file but a new address and a new player, and each records
    // one score.
    for (int signal : { SIGTERM, SIGINT }) {
        std::string address = uniqueLoopbackAddress();
        ChildProcess server(command(address), errorFile("stop.log"));
        ASSERT_TRUE(waitUntilServing(address));
        std::string id = newId(address);
        ASSERT_EQ(get(address, 7777, "/update?_id=" + id + "&best_score=9&").body, "{\"ec\":0}");
        // Sent only after the update was acknowledged, so the row count at the end also shows that
        // stopping loses no answered write.
        server.signal(signal);
        EXPECT_EQ(server.waitForExit(), 0) << server.errors();
        EXPECT_NE(server.errors().find("stopped"), std::string::npos);
    }
    // Two rounds with one update each make 2 rows; the second server must have kept the row of the
    // first.
    EXPECT_EQ(countRows(databasePath(), "SELECT COUNT(*) FROM scores"), 2);
}

TEST_F(ServerProcess, LogsOneLineARequestWithoutThePlayersId)
{
    std::string address = uniqueLoopbackAddress();
    ChildProcess server(command(address), errorFile("requests.log"));
    ASSERT_TRUE(waitUntilServing(address));
    std::string id = newId(address);
    get(address, 7777, "/update?_id=" + id + "&best_score=42&");
    get(address, 6789, "/getAds?appid=0&platform=0&");
    server.signal(SIGTERM);
    ASSERT_EQ(server.waitForExit(), 0);
    std::string log = server.errors();
    EXPECT_NE(log.find("info GET /getid 200"), std::string::npos) << log;
    // The id's value is logged as "-" and the trailing "&" of the request is gone.
    EXPECT_NE(log.find("info GET /update?_id=-&best_score=42 200"), std::string::npos) << log;
    EXPECT_NE(log.find("info GET /getAds?appid=0&platform=0 200"), std::string::npos) << log;
    // Only the whole id is looked for. The part before its hyphen may be logged, as the verdict
    // test expects.
    EXPECT_EQ(log.find(id), std::string::npos) << "the id is a player's key";
}

// One line a verdict; the replay's own words in a refusal are escaped.
TEST_F(ServerProcess, LogsOneLineAVerdictWithTheReplaysWordsEscaped)
{
    std::string address = uniqueLoopbackAddress();
    ChildProcess server(command(address), errorFile("verdicts.log"));
    ASSERT_TRUE(waitUntilServing(address));
    std::string id = newId(address);
    RulesGamePlan plan;
    replay::Replay game = recordGameOnRules(plan, SNAKE_VERSION);
    replay::Replay forged = game;
    // The line break followed by a timestamp would look like a log line of its own if written raw;
    // the last byte is a terminal escape.
    forged.gameVersion = "9\n2026-01-01T00:00:00.000Z x\x1b";
    httplib::Client client(address, 7777);
    // The two replays differ only in their version, so that alone decides between them. The
    // assertion checks that an answer came, not its status: the verdicts are read from the log.
    for (const replay::Replay& posted : { game, forged })
        ASSERT_TRUE(client.Post(("/replay?_id=" + id).c_str(), replay::encode(posted), "application/octet-stream"));
    server.signal(SIGTERM);
    ASSERT_EQ(server.waitForExit(), 0);
    std::string log = server.errors();
    // The player's number is the id up to its hyphen: "12-abc" gives "12".
    std::string player = "replay of player " + id.substr(0, id.find('-'));
    EXPECT_NE(log.find(player + ": verified, score " + std::to_string(game.finalScore) + " in "
                  + std::to_string(game.finalStep) + " steps\n"),
        std::string::npos)
        << log;
    // The doubled backslashes stand for the literal text \x0a and \x1b, which the log must hold in
    // place of the raw bytes.
    EXPECT_NE(log.find(player + ": refused, replay: it was recorded by version 9\\x0a2026-01-01T00:00:00.000Z x\\x1b"),
        std::string::npos)
        << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
    EXPECT_EQ(log.find("\n2026-01-01"), std::string::npos) << log;
}

// Bytes from a request cannot end a log line, forge one or reach the
// terminal; a refused request is logged with the time it really took.
TEST_F(ServerProcess, LogsWhatCameFromTheRequestEscaped)
{
    std::string address = uniqueLoopbackAddress();
    ChildProcess server(command(address), errorFile("escapes.log"));
    ASSERT_TRUE(waitUntilServing(address));
    get(address, 7777, "/x%1b[31m%0a2026-01-01T00:00:00.000Z%20info%20GET%20/forged?best_score=%0d%07");
    // A header of 9000 bytes gets the request refused with status 431, the refusal looked up in
    // the log below.
    exchange(address, 7777, "GET /getid HTTP/1.1\r\nX-Long: " + std::string(9000, 'b') + "\r\n\r\n");
    server.signal(SIGTERM);
    ASSERT_EQ(server.waitForExit(), 0);
    std::string log = server.errors();
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
    EXPECT_EQ(log.find('\r'), std::string::npos) << log;
    EXPECT_EQ(log.find('\a'), std::string::npos) << log;
    EXPECT_EQ(log.find("\n2026-01-01"), std::string::npos) << log;
    // The target is logged percent-decoded and then escaped: "%20" becomes a plain space, while
    // "%0a" becomes the four characters \x0a.
    EXPECT_NE(log.find("GET /x\\x1b[31m\\x0a2026-01-01T00:00:00.000Z info GET /forged?best_score=\\x0d\\x07 404"),
        std::string::npos)
        << log;
    auto refused = log.find("GET /getid 431 ");
    ASSERT_NE(refused, std::string::npos) << log;
    // "GET /getid 431 " is 15 characters long, so the number parsed here is the one right after
    // the status; stod stops at whatever follows it.
    EXPECT_LT(std::stod(log.substr(refused + 15)), 5000.0) << log;
}

TEST_F(ServerProcess, BadOptionsAreRefusedWithTheirReason)
{
    struct Case {
        std::vector<std::string> arguments;
        // A fragment of the expected message, searched for anywhere in the error output.
        const char* says;
    };
    // Several values sit just outside their range, such as 17 where 16 is the most and 863999
    // where 864000 is the least, so a limit that is off by one shows.
    for (const Case& c : { Case { { "--ads-show", "2" }, "--ads-show needs 0 or 1" },
             Case { { "--promo-url", "file:///etc/passwd" }, "--promo-url needs an http or https link" },
             Case { { "--workers", "0" }, "--workers needs a whole number" },
             Case { { "--bind" }, "--bind needs a value" },
             Case { { "--ids-per-minute", "-1" }, "--ids-per-minute needs a whole number from 0" },
             Case { { "--connections-per-address", "x" }, "--connections-per-address needs a whole number" },
             Case { { "--verifiers", "0" }, "--verifiers needs a whole number from 1" },
             Case { { "--replay-queue", "100001" }, "--replay-queue needs a whole number from 1 to 100000" },
             Case { { "--replay-queue-per-address", "0" }, "--replay-queue-per-address needs a whole number from 1" },
             // Below the longest game verified, that game could never be.
             Case { { "--replay-frames-per-minute", "863999" },
                 "--replay-frames-per-minute needs 0 or a whole number from 864000" },
             Case { { "--db-writers", "17" }, "--db-writers needs a whole number from 1 to 16, not \"17\"" },
             Case { { "--promo-dir", "/tmp", "--promo-image", "../etc/passwd", "--promo-url", "http://a/" },
                 "--promo-image needs a plain file name" },
             Case { { "--promo-dir", "/nonexistent", "--promo-image", "a.png", "--promo-url", "http://a/" },
                 "is not a file in" },
             Case { { "--mixed-board", "--verified-only" }, "--mixed-board ranks every score" },
             Case { { "--frobnicate" }, "unknown argument" } }) {
        // Built without the fixture's defaults, so the case's own arguments are all the server
        // sees and "--bind" can stand last with no value.
        std::vector<std::string> words { SNAKE_SERVER_BINARY };
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        ChildProcess server(words, errorFile("options.log"));
        // Status 2 is for a bad command line; a port in use gives 1.
        EXPECT_EQ(server.waitForExit(), 2) << c.says;
        EXPECT_NE(server.errors().find(c.says), std::string::npos) << server.errors();
    }
}

// Clients hammer "update" while the server is killed outright; every update
// it acknowledged is in the database after a restart.
TEST_F(ServerProcess, KeepsEveryAcknowledgedUpdateThroughASigkillUnderLoad)
{
    std::string address = uniqueLoopbackAddress();
    std::vector<std::string> ids;
    {
        ChildProcess server(command(address, { "--log-level", "error" }), errorFile("load.log"));
        ASSERT_TRUE(waitUntilServing(address));
        // One player for each client thread. The list is complete before the threads start, so
        // they read it without the lock.
        for (int i = 0; i < 8; ++i)
            ids.push_back(newId(address));
        std::mutex lock;
        std::vector<std::pair<std::string, long long>> acknowledged;
        std::atomic<bool> stop = false;
        std::vector<std::thread> clients;
        for (int t = 0; t < 8; ++t) {
            // The thread number is copied because the loop changes it; everything else is shared
            // by reference, so the threads must be joined before these locals go.
            clients.emplace_back([&, t] {
                httplib::Client client(address, 7777);
                client.set_read_timeout(5);
                // Ends the loop even if "stop" is never set, so a join cannot wait forever.
                auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                for (long long n = 0; !stop && std::chrono::steady_clock::now() < deadline; ++n) {
                    // Each client has its own range of a million, so no score repeats: client 3
                    // sends 3000000, 3000001 and so on, and one acknowledged update matches one
                    // row.
                    long long score = t * 1'000'000LL + n;
                    std::string target = "/update?_id=" + ids[t] + "&best_score=" + std::to_string(score) + "&";
                    auto result = client.Get(target.c_str());
                    if (!result)
                        continue; // the server is gone: nothing was acknowledged
                    // Noted only after the answer arrived. An update stored just before the kill
                    // may be missing from this list, which is allowed; the reverse is what the
                    // test looks for.
                    if (result->body == "{\"ec\":0}") {
                        std::lock_guard guard(lock);
                        acknowledged.emplace_back(ids[t], score);
                    }
                }
            });
        }
        // Killed once the load is well under way, however slow the machine.
        auto acknowledgedSoFar = [&] {
            std::lock_guard guard(lock);
            return acknowledged.size();
        };
        // The result is ignored on purpose: a slow machine goes on to the kill after 4 seconds
        // with fewer than 200, and the check for more than 50 decides later. The clients run for
        // up to 5 seconds, so they are still sending then.
        waitFor([&] { return acknowledgedSoFar() >= 200; }, std::chrono::seconds(4));
        server.signal(SIGKILL);
        // A process ended by a signal is reported as 128 plus its number, here 137. This expects
        // and does not assert, since returning before the joins would destroy running threads and
        // abort the test program.
        EXPECT_EQ(server.waitForExit(), 128 + SIGKILL);
        stop = true;
        for (auto& client : clients)
            client.join();
        // All clients are joined by now, so the list is read without the lock from here on.
        ASSERT_GT(acknowledged.size(), 50u) << "the load did not reach the server";

        // The board of every score, which the acknowledged updates are on.
        ChildProcess restarted(command(address, { "--log-level", "error", "--mixed-board" }), errorFile("restart.log"));
        ASSERT_TRUE(waitUntilServing(address));
        long long missing = 0;
        for (const auto& [id, score] : acknowledged) {
            std::string sql = "SELECT COUNT(*) FROM scores WHERE player = " + id.substr(0, id.find('-'))
                + " AND score = " + std::to_string(score);
            // Anything but exactly one row counts, so an update recorded twice is caught as well
            // as a lost one.
            if (countRows(databasePath(), sql) != 1)
                ++missing;
        }
        EXPECT_EQ(missing, 0) << "of " << acknowledged.size() << " acknowledged updates";
        std::printf("sigkill under load: %zu acknowledged updates, %lld missing after the restart\n",
            acknowledged.size(), missing);
        // The restarted server counts every player with an acknowledged game
        // (a client the kill caught before its first answer has none).
        std::set<std::string> playing;
        for (const auto& entry : acknowledged)
            playing.insert(entry.first);
        auto board = jsonOf(get(address, 7777, "/leaderboard").body);
        ASSERT_TRUE(board.IsObject());
        // Bounds and not an exact count: a player whose only update was stored but never answered
        // is on the board yet not in the set. There can be no more than the 8 players created.
        EXPECT_GE(board["players"].GetInt(), static_cast<int>(playing.size()));
        EXPECT_LE(board["players"].GetInt(), 8);
    }
}

} // namespace
