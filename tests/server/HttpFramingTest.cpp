// How a request's bytes are framed, and what the log keeps of a request the
// server refuses before it reaches a route: a body whose length cannot be
// told is refused and its connection closed, so that its bytes are never
// read as the next request; HTTP/1.1 asks for the host; an HTTP/1.0 client
// that asks to keep its connection is told so; and no player's secret
// reaches a log line, whatever is refused.
#include "engine/Log.h"
#include "server/HttpServer.h"
#include "server/RawHttp.h"
#include "support/Loopback.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int port = 7777;
const std::string secret = "e95b0c6f2a1d4e8b9c3f7a6d5e4b3c2a";
const std::string playerTarget = "/update?_id=66-" + secret + "&best_score=5";

// Answers each request with its path and body, and keeps the paths it saw.
class EchoService final : public server::HttpService {
public:
    void serve(server::HttpRequest& request, server::HttpAnswer answer) override
    {
        {
            std::lock_guard lock(mutex_);
            paths_.push_back(request.path);
        }
        answer({ 200, "text/plain", request.path + " " + request.body, {} });
    }
    std::vector<std::string> paths()
    {
        std::lock_guard lock(mutex_);
        return paths_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> paths_;
};

class HttpFraming : public testing::Test {
protected:
    void SetUp() override
    {
        engine::setMinimumLogLevel(engine::LogLevel::Info);
        engine::setLogSink([this](engine::LogLevel, std::string_view line) {
            std::lock_guard lock(linesLock_);
            lines_.emplace_back(line);
        });
        server::HttpLimits limits;
        limits.threads = 1;
        limits.transfer = 300ms;
        limits.bodyRoutes.push_back({ port, "/replay", 1000 });
        http_ = std::make_unique<server::HttpServer>(limits, service_);
        engine::Result<void> listening = http_->listen(address_, port);
        ASSERT_TRUE(listening) << listening.error();
        http_->start();
    }
    void TearDown() override
    {
        http_->stop();
        http_->wait();
        engine::setLogSink({});
        engine::setMinimumLogLevel(engine::LogLevel::Error);
    }
    std::vector<std::string> lines()
    {
        std::lock_guard lock(linesLock_);
        return lines_;
    }
    // The reply to `bytes` on a connection of its own, and whether the
    // server closed the connection after it.
    RawReply sendOne(const std::string& bytes, bool& closed)
    {
        int fd = connectTo(address_, port);
        EXPECT_GE(fd, 0);
        RawReply reply;
        if (sendAll(fd, bytes))
            reply = readReply(fd);
        closed = reply.closed || closedByServer(fd, 3s);
        ::close(fd);
        return reply;
    }

    std::string address_ = uniqueLoopbackAddress();
    EchoService service_;
    std::unique_ptr<server::HttpServer> http_;
    std::mutex linesLock_;
    std::vector<std::string> lines_;
};

TEST_F(HttpFraming, NoRequestLogsAPlayersSecretRefusedOrServed)
{
    struct Case {
        const char* what;
        std::string bytes;
        int status;
    };
    const std::string head = "GET " + playerTarget + " HTTP/1.1\r\nHost: x\r\n";
    for (const Case& c : {
             Case { "served", head + "\r\n", 200 },
             Case { "a body over the limit", head + "Content-Length: 5000\r\n\r\n" + std::string(5000, 'c'), 413 },
             Case { "a body that stalls", head + "Content-Length: 100\r\n\r\nshort", 408 },
             Case { "a control byte in a header", head + "X-Bad: a\x01z\r\n\r\n", 400 },
             Case { "a body of unknown length", head + "Transfer-Encoding: gzip\r\n\r\n", 400 },
             Case { "no host", "GET " + playerTarget + " HTTP/1.1\r\n\r\n", 400 },
         }) {
        bool closed = false;
        RawReply reply = sendOne(c.bytes, closed);
        EXPECT_EQ(reply.status, c.status) << c.what;
        // The line is logged before the reply leaves.
        std::vector<std::string> logged = lines();
        ASSERT_FALSE(logged.empty()) << c.what;
        std::string last = logged.back();
        EXPECT_NE(last.find(std::to_string(c.status)), std::string::npos) << c.what << ": " << last;
        EXPECT_NE(last.find("/update?_id=-&best_score=5"), std::string::npos) << c.what << ": " << last;
        for (const std::string& line : logged)
            EXPECT_EQ(line.find(secret.substr(0, 8)), std::string::npos) << c.what << ": " << line;
    }
}

TEST_F(HttpFraming, ABodyWhoseLengthCannotBeToldIsRefusedAndItsConnectionClosed)
{
    // The body is a whole request of its own: read as no body, it would be
    // served as the next request on the connection.
    const std::string smuggled = "GET /smuggled HTTP/1.1\r\nHost: x\r\n\r\n";
    struct Case {
        const char* codings;
        int status;
    };
    for (const Case& c : {
             Case { "gzip", 400 },
             Case { "chunked, gzip", 400 },
             Case { "chunked\r\nTransfer-Encoding: identity", 400 },
             Case { "", 400 },
             Case { "gzip, chunked", 200 },
             Case { "CHUNKED", 200 },
         }) {
        std::string body = c.status == 200 ? "5\r\nhello\r\n0\r\n\r\n" : smuggled;
        std::string bytes
            = "POST /replay HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: " + std::string(c.codings) + "\r\n\r\n" + body;
        bool closed = false;
        RawReply reply = sendOne(bytes, closed);
        EXPECT_EQ(reply.status, c.status) << c.codings;
        if (c.status == 400) {
            EXPECT_TRUE(closed) << c.codings;
        } else {
            EXPECT_EQ(reply.body, "/replay hello") << c.codings;
        }
    }
    for (const std::string& path : service_.paths())
        EXPECT_NE(path, "/smuggled");
}

TEST_F(HttpFraming, TheHostAndKeepingTheConnectionFollowTheVersion)
{
    struct Case {
        const char* what;
        std::string bytes;
        int status;
        bool staysOpen;
        const char* connection; // the reply's Connection header, "" for none
    };
    for (const Case& c : {
             Case { "HTTP/1.1 without a host", "GET /a HTTP/1.1\r\n\r\n", 400, false, "close" },
             Case { "HTTP/1.1 with an empty host", "GET /a HTTP/1.1\r\nHost:\r\n\r\n", 200, true, "" },
             Case { "HTTP/1.1", "GET /a HTTP/1.1\r\nHost: x\r\n\r\n", 200, true, "" },
             Case { "HTTP/1.0, which needs no host", "GET /a HTTP/1.0\r\n\r\n", 200, false, "close" },
             Case { "HTTP/1.0 asking to keep the connection", "GET /a HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", 200,
                 true, "keep-alive" },
         }) {
        int fd = connectTo(address_, port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendAll(fd, c.bytes)) << c.what;
        RawReply reply = readReply(fd);
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_EQ(reply.headers["connection"], c.connection) << c.what;
        if (c.staysOpen) {
            // The connection serves the next request as its reply said.
            ASSERT_TRUE(sendAll(fd, c.bytes)) << c.what;
            EXPECT_EQ(readReply(fd).status, 200) << c.what;
        } else {
            EXPECT_TRUE(closedByServer(fd, 3s)) << c.what;
        }
        ::close(fd);
    }
}

} // namespace
