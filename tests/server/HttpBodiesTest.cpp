// Request bodies at the HTTP layer: kept only on the routes that take one,
// within each route's limit, and within the bytes all connections may hold
// at once, which an answered or refused request gives back.
#include "server/HttpServer.h"
#include "server/RawHttp.h"
#include "support/Loopback.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int port = 7777;
constexpr std::size_t routeLimit = 1000;

// Keeps each request's body and holds its answer until the test answers.
class HoldingService final : public server::HttpService {
public:
    void serve(server::HttpRequest& request, server::HttpAnswer answer) override
    {
        std::lock_guard lock(mutex_);
        bodies_.push_back(std::move(request.body));
        held_.push_back(std::move(answer));
        arrived_.notify_all();
    }
    // The bodies of the first `count` requests, once they have arrived.
    std::vector<std::string> waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, 10s, [&] { return bodies_.size() >= count; });
        return bodies_;
    }
    void answerAll()
    {
        std::vector<server::HttpAnswer> answers;
        {
            std::lock_guard lock(mutex_);
            answers.swap(held_);
        }
        for (auto& answer : answers)
            answer({ 200, "text/plain", "taken\n", {} });
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> bodies_;
    std::vector<server::HttpAnswer> held_;
};

class HttpBodies : public testing::Test {
protected:
    void SetUp() override
    {
        server::HttpLimits limits;
        limits.threads = 1;
        limits.bodyRoutes.push_back({ port, "/take", routeLimit });
        limits.heldBodyBytes = 2500;
        http_ = std::make_unique<server::HttpServer>(limits, service_);
        engine::Result<void> listening = http_->listen(address_, port);
        ASSERT_TRUE(listening) << listening.error();
        http_->start();
    }
    void TearDown() override
    {
        service_.answerAll();
        http_->stop();
        http_->wait();
    }
    static std::string post(const std::string& target, const std::string& body)
    {
        return "POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n"
            + body;
    }
    static std::string chunked(const std::string& target, const std::string& body)
    {
        std::string request = "POST " + target + " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
        for (std::size_t at = 0; at < body.size(); at += 300) {
            std::string part = body.substr(at, 300);
            char size[16];
            std::snprintf(size, sizeof size, "%zx", part.size());
            request += std::string(size) + "\r\n" + part + "\r\n";
        }
        return request + "0\r\n\r\n";
    }
    // Sends a request on a connection of its own, kept open.
    int send(const std::string& request)
    {
        int fd = connectTo(address_, port);
        EXPECT_GE(fd, 0);
        EXPECT_TRUE(sendAll(fd, request));
        open_.push_back(fd);
        return fd;
    }
    ~HttpBodies() override
    {
        for (int fd : open_)
            ::close(fd);
    }

    std::string address_ = uniqueLoopbackAddress();
    HoldingService service_;
    std::unique_ptr<server::HttpServer> http_;
    std::vector<int> open_;
};

TEST_F(HttpBodies, ARouteKeepsItsBodyWholeAndOtherRequestsKeepNone)
{
    std::string body(routeLimit, '\0');
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 7);
    send(post("/take?_id=1", body));
    send(chunked("/take", body.substr(0, 700)));
    send(post("/elsewhere", "a small body"));
    send(post("/take/more", "not the route"));
    std::vector<std::string> bodies = service_.waitFor(4);
    ASSERT_EQ(bodies.size(), 4u);
    std::multiset<std::string> got(bodies.begin(), bodies.end());
    EXPECT_EQ(got.count(body), 1u);
    EXPECT_EQ(got.count(body.substr(0, 700)), 1u);
    EXPECT_EQ(got.count(""), 2u);
}

TEST_F(HttpBodies, ABodyAboveItsLimitIsRefusedAndHoldsNothing)
{
    struct Case {
        const char* name;
        std::string request;
    };
    for (const Case& tooLong : std::vector<Case> {
             { "a route's, by its length", post("/take", std::string(routeLimit + 1, 'x')) },
             { "a route's, in chunks", chunked("/take", std::string(routeLimit + 300, 'x')) },
             { "the default's", post("/elsewhere", std::string(1025, 'x')) },
         }) {
        int fd = send(tooLong.request);
        EXPECT_EQ(readReply(fd).status, 413) << tooLong.name;
        EXPECT_TRUE(closedByServer(fd, 5s)) << tooLong.name;
    }
    // Nothing of them is held: two whole bodies still fit at once.
    send(post("/take", std::string(routeLimit, 'a')));
    send(post("/take", std::string(routeLimit, 'b')));
    EXPECT_EQ(service_.waitFor(2).size(), 2u);
}

TEST_F(HttpBodies, BodiesPastWhatAllConnectionsMayHoldAreToldToTryLaterUntilAnswered)
{
    int first = send(post("/take", std::string(routeLimit, 'a')));
    int second = send(post("/take", std::string(routeLimit, 'b')));
    ASSERT_EQ(service_.waitFor(2).size(), 2u);
    // 2,000 of 2,500 bytes are held until the two are answered.
    int refused = send(post("/take", std::string(routeLimit, 'c')));
    RawReply busy = readReply(refused);
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.headers["retry-after"], "1");
    EXPECT_EQ(busy.body, "try later\n");
    // A small one still fits beside them, and a request without a body is
    // never held back.
    send(post("/take", std::string(400, 'd')));
    send(post("/elsewhere", ""));
    EXPECT_EQ(service_.waitFor(4).size(), 4u);

    // Their bodies are given back once their answers are sent.
    service_.answerAll();
    EXPECT_EQ(readReply(first).status, 200);
    EXPECT_EQ(readReply(second).status, 200);
    send(post("/take", std::string(routeLimit, 'e')));
    send(post("/take", std::string(routeLimit, 'f')));
    EXPECT_EQ(service_.waitFor(6).size(), 6u);
}

} // namespace
