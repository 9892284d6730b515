// The server as a public one meets it: clients that send without end, that
// send a byte now and then, and many games starting at once. It keeps
// serving ordinary clients throughout, and its memory stays bounded; both
// are read from the running server process.
#include "server/RawHttp.h"
#include "server/ServerFixture.h"
#include "support/ChildProcess.h"
#include "support/WaitFor.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

// The most the server may hold at any moment of these tests, read as its
// peak resident memory. It idles at about 10 MiB; a 200 MB header line once
// took it to 281 MB.
// A sanitizer's shadow memory comes on top (ThreadSanitizer's takes the
// server to about 350 MiB).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SNAKE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SNAKE_SANITIZED 1
#endif
#endif
#if defined(SNAKE_SANITIZED)
constexpr long mostKilobytes = 768 * 1024;
#else
constexpr long mostKilobytes = 64 * 1024;
#endif

long peakKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

std::string request(const std::string& line, const std::string& headers = {})
{
    return line + " HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n";
}

class HostileClients : public testing::Test {
protected:
    void SetUp() override
    {
        // Thousands of connections: each end is a descriptor of this process.
        rlimit files {};
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
        if (files.rlim_cur < 4500)
            GTEST_SKIP() << "this test needs 4,500 descriptors; the system allows " << files.rlim_cur;
        promo_ = std::make_unique<TemporaryDirectory>("snake-hostile-promo");
        std::ofstream(promo_->path() / "invite.png") << "png";
        server_ = std::make_unique<ChildProcess>(
            std::vector<std::string> { SNAKE_SERVER_BINARY, "--bind", address_, "--db",
                (folder_.path() / "server.db").string(), "--log-level", "warning", "--promo-dir",
                promo_->path().string(), "--promo-image", "invite.png", "--promo-url", "http://127.0.0.1:7777/" },
            (folder_.path() / "server.log").string());
        ASSERT_TRUE(waitFor([this] { return get(address_, 7777, "/noop").status == 200; })) << server_->errors();
    }
    void TearDown() override
    {
        if (!server_)
            return;
        long peak = peakKilobytes(server_->pid());
        std::printf("the server's peak resident memory: %ld KiB\n", peak);
        EXPECT_GT(peak, 0);
        EXPECT_LT(peak, mostKilobytes) << "KiB at the peak";
        server_->signal(SIGTERM);
        EXPECT_EQ(server_->waitForExit(), 0) << server_->errors();
    }

    // A fresh source address for clients of their own.
    static std::string source(int n)
    {
        return "127.253." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1);
    }

    TemporaryDirectory folder_ { "snake-hostile" };
    std::unique_ptr<TemporaryDirectory> promo_;
    std::string address_ = uniqueLoopbackAddress();
    std::unique_ptr<ChildProcess> server_;
};

// Ten clients at once each send a header line of 200 MB with no end, and
// ten others 25,600 headers of 8 KB: each is refused after its first 8 KiB.
TEST_F(HostileClients, EndlessHeadersAreRefusedAfterTheirFirst8KiB)
{
    struct Outcome {
        std::atomic<int> status { 0 };
        std::atomic<long long> sent { 0 };
    };
    std::vector<Outcome> outcomes(20);
    std::vector<std::thread> clients;
    for (int c = 0; c < 20; ++c) {
        clients.emplace_back([&, c] {
            int fd = connectTo(address_, 7777, source(c));
            if (fd < 0)
                return;
            bool longLine = c < 10;
            std::string piece
                = longLine ? std::string(64 * 1024, 'a') : "X-Header: " + std::string(8 * 1024 - 12, 'h') + "\r\n";
            long long total = longLine ? 200'000'000LL : 25'600LL * static_cast<long long>(piece.size());
            sendAll(fd, longLine ? "GET /getid?" : "GET /getid HTTP/1.1\r\n");
            // Sends until the server has answered and closed, or all is sent.
            std::thread reader([&, fd] { outcomes[c].status = readReply(fd, false, std::chrono::seconds(30)).status; });
            while (outcomes[c].sent < total && sendAll(fd, piece, std::chrono::seconds(10)))
                outcomes[c].sent += static_cast<long long>(piece.size());
            reader.join();
            ::close(fd);
        });
    }
    for (auto& client : clients)
        client.join();
    for (int c = 0; c < 20; ++c) {
        EXPECT_EQ(outcomes[c].status, c < 10 ? 414 : 431) << "client " << c;
        EXPECT_LT(outcomes[c].sent, 100'000'000LL) << "client " << c << " was read on and on";
    }
    EXPECT_EQ(get(address_, 7777, "/noop").body, "{\"ec\":0}");
}

// 2,000 connections send a byte every 3 s; each is closed 5 s after its
// first byte, and meanwhile a game gets its ids, answered while the slow
// ones still wait. (How fast it gets them, bench/server/HostileLatency.cpp
// measures.)
TEST_F(HostileClients, SlowClientsHoldUpNobody)
{
    constexpr int slowCount = 2000;
    std::vector<int> slow;
    for (int i = 0; i < slowCount; ++i) {
        int fd = connectTo(address_, 7777, source(i / 200)); // 200 from each address
        ASSERT_GE(fd, 0) << i;
        ASSERT_TRUE(sendAll(fd, "G"));
        slow.push_back(fd);
    }
    auto firstBytes = std::chrono::steady_clock::now();
    Trickle trickle(slow, "ET /getid HTTP/1.1\r\n");
    for (int asked = 0; asked < 10; ++asked) {
        int fd = connectTo(address_, 7777, source(100));
        RawReply reply;
        if (sendAll(fd, request("GET /getid", "Connection: close\r\n")))
            reply = readReply(fd);
        ::close(fd);
        EXPECT_EQ(reply.status, 200) << "id request " << asked;
    }
    // The slow ones still wait: the last 200 to come, whose 5 s began just
    // before the ids were asked for, have had no answer yet.
    int answeredEarly = 0;
    for (std::size_t i = slow.size() - 200; i < slow.size(); ++i) {
        pollfd waiting { slow[i], POLLIN, 0 };
        answeredEarly += ::poll(&waiting, 1, 0) > 0 ? 1 : 0;
    }
    EXPECT_EQ(answeredEarly, 0) << "the ids came only after the slow clients were sent away";

    // The whole request had 5 s: every slow one is answered 408 and closed.
    int timedOut = 0;
    for (int fd : slow) {
        RawReply reply = readReply(fd, false, std::chrono::seconds(20));
        timedOut += reply.status == 408;
    }
    auto closedAfter = std::chrono::steady_clock::now() - firstBytes;
    trickle.stop();
    for (int fd : slow)
        ::close(fd);
    EXPECT_EQ(timedOut, slowCount);
    EXPECT_LT(closedAfter, std::chrono::seconds(15)) << "a read's time-out, not the request's";
}

// 48 games start at once: each asks for the ads switch and the promotion
// and keeps its connections open, as a game does; every one is answered.
// (How soon, bench/server/HostileLatency.cpp measures.)
TEST_F(HostileClients, ManyGamesStartingAtOnceAreAllAnswered)
{
    constexpr int games = 48;
    std::vector<int> connections;
    std::vector<std::thread> starting;
    std::mutex lock;
    for (int g = 0; g < games; ++g) {
        starting.emplace_back([&, g] {
            for (auto [port, target] : { std::pair { 6789, "/getAds?appid=0&platform=0&" },
                     std::pair { 8989, "/ads?gameId=1&platform=android&" } }) {
                int fd = connectTo(address_, port, source(g));
                RawReply reply;
                if (sendAll(fd, request(std::string("GET ") + target)))
                    reply = readReply(fd, false, std::chrono::seconds(20));
                EXPECT_EQ(reply.status, 200) << "game " << g << " on " << port;
                std::lock_guard guard(lock);
                connections.push_back(fd); // kept open, idle
            }
        });
    }
    for (auto& game : starting)
        game.join();
    for (int fd : connections)
        ::close(fd);
}

} // namespace
