// The store's faults as a running server meets them: a damaged file, a full
// disk, a database that stops and starts again, a server killed beside
// another on the same database. Each fault is told once in the log, every
// request that needs the store meanwhile is answered as failed (never as an
// empty board), and the server works again by itself when the store does.
#include "server/ServerFixture.h"
#include "support/ChildProcess.h"
#include "support/RulesRecorder.h"
#include "support/TestPostgres.h"
#include "support/WaitFor.h"

#include <atomic>
#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sched.h>
#include <set>
#include <sstream>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class StoreFault : public testing::Test {
protected:
    std::vector<std::string> command(const std::string& address, const std::string& database)
    {
        // The board of every score, which the updates these tests make are on.
        return { SNAKE_SERVER_BINARY, "--bind", address, "--db", database, "--log-level", "warning", "--mixed-board" };
    }
    std::string file(const char* name) const { return (folder_.path() / name).string(); }

    static bool waitUntilServing(const std::string& address)
    {
        return waitFor([&] { return get(address, 7777, "/noop").status == 200; });
    }
    static int linesWith(const std::string& log, const std::string& text)
    {
        std::istringstream lines(log);
        int count = 0;
        for (std::string line; std::getline(lines, line);)
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    // Stops a server that met one fault of its store and came back from it:
    // it stops cleanly, and its log tells the fault and the recovery once
    // each. What else it logged is for the test to read.
    static std::string stopAfterOneFault(ChildProcess& server)
    {
        server.signal(SIGTERM);
        EXPECT_EQ(server.waitForExit(), 0);
        std::string log = server.errors();
        EXPECT_EQ(linesWith(log, " error store "), 1) << log;
        EXPECT_EQ(linesWith(log, "answering again"), 1) << log;
        return log;
    }
    static std::string update(const std::string& address, const std::string& id, int score)
    {
        return get(address, 7777, "/update?_id=" + id + "&best_score=" + std::to_string(score) + "&").body;
    }

    // A member of the fixture, so it outlives the servers that a test body declares: they are gone
    // before their files are.
    TemporaryDirectory folder_ { "snake-store-fault" };
};

TEST_F(StoreFault, ADamagedFileIsAFailureToldOnceNeverAnEmptyBoard)
{
    std::string address = uniqueLoopbackAddress();
    std::string database = file("server.db");
    std::string id;
    {
        ChildProcess server(command(address, database), file("first.log"));
        ASSERT_TRUE(waitUntilServing(address));
        id = newId(address);
        // Twenty more players make the file grow beyond its first page, which the size check below
        // confirms.
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(update(address, newId(address), i), "{\"ec\":0}");
        // An orderly end matters here: pages left in a write-ahead log would be read in place of
        // the damaged ones in the file.
        server.signal(SIGTERM);
        ASSERT_EQ(server.waitForExit(), 0);
    }
    // Every page but the first, which names the tables, overwritten.
    auto size = std::filesystem::file_size(database);
    // Both types are unsigned, so with a smaller file the subtraction below would wrap round to a
    // huge length.
    ASSERT_GT(size, 4096u);
    {
        // Opened for reading and writing, the file keeps its content. Opened for writing alone it
        // would be emptied, and the first page would be lost too.
        std::fstream bytes(database, std::ios::in | std::ios::out | std::ios::binary);
        // SQLite's default page is 4096 bytes, so this is where the second page begins. A file of
        // 24576 bytes has pages two to six overwritten, 20480 bytes in all.
        bytes.seekp(4096);
        bytes << std::string(size - 4096, '\x5a');
    }
    ChildProcess server(command(address, database), file("damaged.log"));
    ASSERT_TRUE(waitUntilServing(address));
    // Five rounds of three requests make fifteen failures, for which the log may hold one error
    // line.
    for (int i = 0; i < 5; ++i) {
        Answer board = get(address, 7777, "/leaderboard");
        EXPECT_EQ(board.status, 500);
        EXPECT_EQ(board.body, "{\"ec\":1}");
        EXPECT_EQ(get(address, 7777, "/").status, 500);
        Answer game = get(address, 7777, "/update?_id=" + id + "&best_score=5&");
        EXPECT_EQ(game.status, 500);
        EXPECT_EQ(game.body, "{\"ec\":1}");
    }
    server.signal(SIGTERM);
    // The log is read only after the process has ended, so that it is complete.
    server.waitForExit();
    std::string log = server.errors();
    EXPECT_EQ(linesWith(log, " error store "), 1) << log;
    EXPECT_EQ(linesWith(log, "malformed"), 1) << log;

    // A file that is not a database at all stops the server at once.
    std::ofstream(file("garbage.db"), std::ios::binary) << std::string(8192, '\x5a');
    // Here the first page is overwritten as well, so SQLite does not find its header and the open
    // itself fails. Above, the header was left whole and the damage showed only when requests read
    // further pages.
    ChildProcess refused(command(address, file("garbage.db")), file("garbage.log"));
    EXPECT_EQ(refused.waitForExit(), 1);
    EXPECT_NE(refused.errors().find("cannot open the database"), std::string::npos) << refused.errors();
    EXPECT_NE(refused.errors().find("not a database"), std::string::npos) << refused.errors();
}

// One damaged table under load: the requests that need it fail and the
// others work, in turn, with each request. That is one fault, told once, and
// the server is unhealthy throughout, however many requests come.
TEST_F(StoreFault, ADamagedTableIsOneFaultHoweverManyRequestsComeAndHealthSaysSo)
{
    std::string address = uniqueLoopbackAddress();
    std::string database = file("server.db");
    std::string id;
    {
        ChildProcess server(command(address, database), file("first.log"));
        ASSERT_TRUE(waitUntilServing(address));
        id = newId(address);
        ASSERT_EQ(update(address, id, 1), "{\"ec\":0}");
        server.signal(SIGTERM);
        ASSERT_EQ(server.waitForExit(), 0);
    }
    // The scores table, one page, overwritten: new players and the board
    // still work, every game fails.
    long long page = countRows(database, "SELECT rootpage FROM sqlite_master WHERE name = 'scores'");
    long long pageSize = countRows(database, "PRAGMA page_size");
    ASSERT_GT(page, 1);
    ASSERT_GT(pageSize, 0);
    {
        std::fstream bytes(database, std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekp((page - 1) * pageSize);
        bytes << std::string(static_cast<std::size_t>(pageSize), '\x5a');
    }
    std::vector<std::string> unlimited = command(address, database);
    unlimited.insert(unlimited.end(), { "--ids-per-minute", "0" });
    ChildProcess server(unlimited, file("damaged.log"));
    ASSERT_TRUE(waitUntilServing(address));
    int games = 0;
    int players = 0;
    for (int i = 0; i < 300; ++i) {
        Answer game = get(address, 7777, "/update?_id=" + id + "&best_score=" + std::to_string(i + 2) + "&");
        games += game.status == 500 ? 1 : 0;
        players += newId(address).empty() ? 0 : 1;
        if (i % 50 == 0) {
            EXPECT_EQ(get(address, 7777, "/health").status, 503) << "at request " << i;
        }
    }
    EXPECT_EQ(games, 300) << "a game was recorded in a damaged table";
    EXPECT_EQ(players, 300) << "the undamaged tables should still work";
    server.signal(SIGTERM);
    server.waitForExit();
    std::string log = server.errors();
    EXPECT_EQ(linesWith(log, " error store "), 1) << log;
    EXPECT_EQ(linesWith(log, "answering again"), 0) << log;
}

// A small file system of the test's own, in a mount namespace of its own.
class SmallDisk {
public:
    // Expects an existing directory. A step that fails leaves the object unmounted with the reason
    // in error_, so that the test can skip itself instead of failing where it lacks the rights.
    explicit SmallDisk(const std::string& path)
        : path_(path)
    {
        // A process started from this thread later inherits the new namespace and sees the small
        // disk; the rest of the machine does not.
        if (::unshare(CLONE_NEWNS) != 0) {
            error_ = std::string("cannot make a mount namespace: ") + std::strerror(errno);
            return;
        }
        // The whole tree is made private first, because a mount under a shared root would spread
        // back to the namespace it came from. The second mount is tried only if the first call
        // worked, so errno belongs to the step that failed.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=2m") != 0) {
            error_ = std::string("cannot mount a small file system: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    // The detaching unmount works even while files on the disk are still open.
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

private:
    std::string path_;
    std::string error_;
    bool mounted_ = false;
};

TEST_F(StoreFault, AFullDiskFailsWritesToldOnceAndTheyWorkAgainWithRoom)
{
    std::string disk = file("disk");
    std::filesystem::create_directory(disk);
    SmallDisk small(disk);
    if (!small.mounted())
        GTEST_SKIP() << "a full disk needs a file system of the test's own (root, or CAP_SYS_ADMIN): " << small.error();
    std::string address = uniqueLoopbackAddress();
    ChildProcess server(command(address, disk + "/server.db"), file("full.log"));
    ASSERT_TRUE(waitUntilServing(address));
    std::string id = newId(address);
    ASSERT_EQ(update(address, id, 1), "{\"ec\":0}");

    {
        std::ofstream filler(disk + "/filler", std::ios::binary);
        std::string block(4096, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) { }
    }
    // New players need new pages; the first that finds no room fails.
    int failed = 0;
    for (int i = 0; i < 4000 && failed < 20; ++i) {
        Answer answer = get(address, 7777, "/getid");
        if (answer.status == 500) {
            EXPECT_EQ(answer.body, "{\"ec\":1}");
            ++failed;
        }
    }
    ASSERT_EQ(failed, 20) << "the disk never filled";
    EXPECT_EQ(get(address, 7777, "/update?_id=" + id + "&best_score=2&").status, 500);
    // The store still reads, and a balancer is told to send players elsewhere.
    EXPECT_EQ(get(address, 7777, "/health").status, 503);

    std::filesystem::remove(disk + "/filler");
    EXPECT_TRUE(waitFor([&] { return update(address, id, 3) == "{\"ec\":0}"; }));
    EXPECT_FALSE(newId(address).empty());
    EXPECT_TRUE(waitFor([&] { return get(address, 7777, "/health").status == 200; }));
    std::string log = stopAfterOneFault(server);
    EXPECT_EQ(linesWith(log, "disk is full"), 1) << log;
}

TEST_F(StoreFault, APostgresqlThatStopsIsToldOnceAndTheServerComesBackWithIt)
{
    TestPostgres postgres;
    if (!postgres.installed())
        GTEST_SKIP() << TestPostgres::missing;
    ASSERT_TRUE(postgres.ready()) << postgres.error();
    std::string address = uniqueLoopbackAddress();
    ChildProcess server(command(address, postgres.address()), file("restart.log"));
    ASSERT_TRUE(waitUntilServing(address));
    // What the database tells a session on the side (here a trigger's
    // warning) is a line of the server's log.
    ASSERT_TRUE(postgres.execute("CREATE FUNCTION warn() RETURNS trigger LANGUAGE plpgsql AS"
                                 " $$BEGIN RAISE WARNING 'a game came'; RETURN NULL; END$$;"
                                 " CREATE TRIGGER warn AFTER INSERT ON scores FOR EACH STATEMENT"
                                 " EXECUTE FUNCTION warn()"));
    std::string id = newId(address);
    ASSERT_EQ(update(address, id, 10), "{\"ec\":0}");

    RulesGamePlan plan;
    std::string replay = replay::encode(recordGameOnRules(plan, SNAKE_VERSION));
    auto postReplay = [&] {
        httplib::Client client(address, 7777);
        auto result = client.Post(("/replay?_id=" + id).c_str(), replay, "application/octet-stream");
        return result ? Answer { result->status, result->body } : Answer {};
    };

    ASSERT_TRUE(postgres.stop());
    for (int i = 0; i < 10; ++i) {
        Answer verdict = postReplay();
        EXPECT_EQ(verdict.status, 500);
        EXPECT_EQ(verdict.body, "{\"ec\":1}");
        Answer game = get(address, 7777, "/update?_id=" + id + "&best_score=20&");
        EXPECT_EQ(game.status, 500);
        EXPECT_EQ(game.body, "{\"ec\":1}");
        EXPECT_EQ(get(address, 7777, "/getid").status, 500);
        Answer board = get(address, 7777, "/leaderboard");
        EXPECT_EQ(board.status, 500);
        EXPECT_EQ(board.body, "{\"ec\":1}");
        EXPECT_EQ(get(address, 7777, "/health").status, 503);
    }
    ASSERT_TRUE(postgres.start()) << postgres.error();
    EXPECT_TRUE(waitFor([&] { return update(address, id, 30) == "{\"ec\":0}"; }));
    // Each connection is made again on its next use, a few times a second.
    EXPECT_TRUE(waitFor([&] { return get(address, 7777, "/leaderboard").status == 200; }));
    auto board = jsonOf(get(address, 7777, "/leaderboard").body);
    ASSERT_TRUE(board.IsObject() && board.HasMember("top") && board["top"].Size() == 1);
    EXPECT_EQ(board["top"][0]["best"].GetInt(), 30);
    EXPECT_EQ(board["top"][0]["games"].GetInt(), 2);
    EXPECT_TRUE(waitFor([&] { return postReplay().body.find("\"verified\":true") != std::string::npos; }));
    EXPECT_TRUE(waitFor([&] { return get(address, 7777, "/health").status == 200; }));
    std::string log = stopAfterOneFault(server);
    EXPECT_EQ(log.find("password"), std::string::npos) << log;
    EXPECT_GE(linesWith(log, " warning database: WARNING:  a game came"), 1) << log;
    // What the database said, as it stopped too, is in the log's own format.
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.size() > 24 && line[4] == '-' && line[23] == 'Z') << line;
}

// A database that stops answering, with its connections open (a hung host,
// a cut network): each request fails within the answer time instead of
// waiting for it, the server is unhealthy meanwhile, and all of it comes
// back by itself once the database answers again.
TEST_F(StoreFault, AHungPostgresqlFailsRequestsInTimeAndTheServerComesBackWithIt)
{
    TestPostgres postgres;
    if (!postgres.installed())
        GTEST_SKIP() << TestPostgres::missing;
    ASSERT_TRUE(postgres.ready()) << postgres.error();
    std::string address = uniqueLoopbackAddress();
    ChildProcess server(command(address, postgres.address()), file("hung.log"));
    ASSERT_TRUE(waitUntilServing(address));
    std::string id = newId(address);
    ASSERT_EQ(update(address, id, 10), "{\"ec\":0}");

    ASSERT_TRUE(postgres.signalAll(SIGSTOP));
    // The answer time is 2 s a call to the database; a request that finds
    // its writer in the middle of a call waits for that one too.
    constexpr auto bound = std::chrono::milliseconds(4500);
    struct Case {
        const char* target;
        int status;
    };
    // The first calls find their connections silent; the health check's
    // finds its own dropped, and a new one is not made in time either.
    for (const Case& c : { Case { "/update?_id=ID&best_score=20&", 500 }, Case { "/getid", 500 },
             Case { "/leaderboard", 500 }, Case { "/health", 503 } }) {
        std::string target = c.target;
        if (auto at = target.find("ID"); at != std::string::npos)
            target.replace(at, 2, id);
        auto started = std::chrono::steady_clock::now();
        Answer answer = get(address, 7777, target);
        auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(answer.status, c.status) << c.target;
        EXPECT_LT(took, bound) << c.target << " took "
                               << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    }
    ASSERT_TRUE(postgres.signalAll(SIGCONT));
    EXPECT_TRUE(waitFor([&] { return update(address, id, 30) == "{\"ec\":0}"; }));
    EXPECT_TRUE(waitFor([&] { return get(address, 7777, "/leaderboard").status == 200; }));
    EXPECT_TRUE(waitFor([&] { return get(address, 7777, "/health").status == 200; }));
    std::string log = stopAfterOneFault(server);
    EXPECT_EQ(linesWith(log, "did not answer within 2000 ms"), 1) << log;
}

// A database that answers, but holds the server's statements (a long
// transaction that locked the players' table): each statement is cancelled
// by the database itself before the answer time, the connection stays, and
// once the lock goes the server answers again.
TEST_F(StoreFault, AStatementHeldByALockIsCancelledInTime)
{
    TestPostgres postgres;
    if (!postgres.installed())
        GTEST_SKIP() << TestPostgres::missing;
    ASSERT_TRUE(postgres.ready()) << postgres.error();
    std::string address = uniqueLoopbackAddress();
    ChildProcess server(command(address, postgres.address()), file("locked.log"));
    ASSERT_TRUE(waitUntilServing(address));
    std::string id = newId(address);
    ASSERT_EQ(update(address, id, 10), "{\"ec\":0}");

    PGconn* holder = PQconnectdb(postgres.address().c_str());
    ASSERT_EQ(PQstatus(holder), CONNECTION_OK) << PQerrorMessage(holder);
    PQclear(PQexec(holder, "BEGIN"));
    PGresult* locked = PQexec(holder, "LOCK TABLE players IN ACCESS EXCLUSIVE MODE");
    EXPECT_EQ(PQresultStatus(locked), PGRES_COMMAND_OK) << PQerrorMessage(holder);
    PQclear(locked);
    for (int i = 0; i < 3; ++i) {
        auto started = std::chrono::steady_clock::now();
        Answer game = get(address, 7777, "/update?_id=" + id + "&best_score=20&");
        auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(game.status, 500);
        EXPECT_LT(took, std::chrono::milliseconds(2500))
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    }
    PQclear(PQexec(holder, "ROLLBACK"));
    PQfinish(holder);
    EXPECT_TRUE(waitFor([&] { return update(address, id, 30) == "{\"ec\":0}"; }));
    EXPECT_TRUE(waitFor([&] { return get(address, 7777, "/health").status == 200; }));
    std::string log = stopAfterOneFault(server);
    EXPECT_EQ(linesWith(log, "statement timeout"), 1) << log;
    EXPECT_EQ(linesWith(log, "connection is lost"), 0) << log;
}

// Two servers on one database, both under load; one is killed outright.
// Every update either acknowledged is in the database, and the other's
// clients never see a failure.
TEST_F(StoreFault, KillingOneOfTwoServersOnOneDatabaseLosesNothing)
{
    TestPostgres postgres;
    if (!postgres.installed())
        GTEST_SKIP() << TestPostgres::missing;
    ASSERT_TRUE(postgres.ready()) << postgres.error();
    std::string killed = uniqueLoopbackAddress();
    std::string survivor = uniqueLoopbackAddress();
    // Held by pointer so that another server can take its place on the same address later.
    auto first = std::make_unique<ChildProcess>(command(killed, postgres.address()), file("killed.log"));
    ChildProcess second(command(survivor, postgres.address()), file("survivor.log"));
    ASSERT_TRUE(waitUntilServing(killed));
    ASSERT_TRUE(waitUntilServing(survivor));
    // Ids from both, alternately: unique across the two.
    std::vector<std::string> ids;
    std::set<std::string> numbers;
    // Even ids come from the server to be killed, odd ones from the survivor. Only the number
    // before the dash is compared, because whole ids could differ even if two players had the same
    // number.
    for (int i = 0; i < 8; ++i) {
        ids.push_back(newId(i % 2 ? survivor : killed));
        ASSERT_FALSE(ids.back().empty());
        numbers.insert(ids.back().substr(0, ids.back().find('-')));
    }
    EXPECT_EQ(numbers.size(), 8u);

    // Guards the list of acknowledged scores; the counters beside it are atomic and need no lock.
    std::mutex lock;
    std::vector<std::pair<std::string, long long>> acknowledged;
    std::atomic<int> survivorFailures = 0;
    std::atomic<long long> survivorGames = 0;
    std::atomic<bool> stop = false;
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t) {
        clients.emplace_back([&, t] {
            bool toSurvivor = t % 2 == 1;
            httplib::Client client(toSurvivor ? survivor : killed, 7777);
            // A survivor that stays silent longer than this gives no result, which counts as a
            // failure below.
            client.set_read_timeout(5);
            for (long long n = 0; !stop; ++n) {
                // Thread 3 in round 42 sends 3000042. No score repeats within a player, so each
                // acknowledged update can be looked up as one row.
                long long score = t * 1'000'000LL + n;
                auto result
                    = client.Get(("/update?_id=" + ids[t] + "&best_score=" + std::to_string(score) + "&").c_str());
                // Noted only once the reply is in hand. An update that the killed server stored
                // without managing to answer is not in the list, and the test makes no claim about
                // it.
                if (result && result->body == "{\"ec\":0}") {
                    std::lock_guard guard(lock);
                    acknowledged.emplace_back(ids[t], score);
                    survivorGames += toSurvivor ? 1 : 0;
                } else if (toSurvivor) {
                    ++survivorFailures;
                } else if (!result) {
                    return; // the killed server is gone
                }
            }
        });
    }
    ASSERT_TRUE(waitFor([&] { return survivorGames > 100; }));
    first->signal(SIGKILL);
    // The end by signal is reported the way a shell does it: 128 + 9 = 137.
    EXPECT_EQ(first->waitForExit(), 128 + SIGKILL);
    // Taken after the kill is confirmed, so the next hundred games prove that the survivor goes on
    // working without the other server.
    long long before = survivorGames;
    ASSERT_TRUE(waitFor([&] { return survivorGames > before + 100; })) << "the survivor stopped answering";
    stop = true;
    // Once the threads are joined nobody writes to the list, so it is read below without its lock.
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(survivorFailures, 0);

    long long missing = 0;
    for (const auto& [id, score] : acknowledged) {
        // Exactly one row is wanted: none means a lost update, two mean one stored twice.
        if (postgres.count("SELECT COUNT(*) FROM scores WHERE player = " + id.substr(0, id.find('-'))
                + " AND score = " + std::to_string(score))
            != 1)
            ++missing;
    }
    EXPECT_EQ(missing, 0) << "of " << acknowledged.size() << " acknowledged updates";
    std::printf(
        "two servers, one killed under load: %zu acknowledged updates, %lld missing\n", acknowledged.size(), missing);

    // A server started again shows the same board as the one that stayed
    // (within the half second a kept board may lag another server's games).
    first = std::make_unique<ChildProcess>(command(killed, postgres.address()), file("again.log"));
    ASSERT_TRUE(waitUntilServing(killed));
    // Whole bodies are compared. The status is checked as well, so that two equal error replies do
    // not pass for equal boards.
    EXPECT_TRUE(waitFor([&] {
        Answer one = get(killed, 7777, "/leaderboard");
        return one.status == 200 && one.body == get(survivor, 7777, "/leaderboard").body;
    }));
    auto board = jsonOf(get(survivor, 7777, "/leaderboard").body);
    ASSERT_TRUE(board.IsObject() && board.HasMember("players"));
    EXPECT_EQ(board["players"].GetInt(), 8);
}

} // namespace
