// The libcurl client against real servers on loopback addresses, and the
// headless driver's recording client.
#include "engine/headless/RecordingHttpClient.h"
#include "engine/net/CurlHttpClient.h"
#include "support/WaitFor.h"

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using engine::CurlHttpClient;
using engine::HttpRequest;
using engine::HttpResponse;

// Every wait here ends by this limit, so that a fault fails a test instead of
// hanging the run.
constexpr auto waitLimit = 5s;

// Stands in for the Director's task queue: the network thread posts, the
// test drains it, as a frame would.
class MainThreadQueue {
public:
    // The poster captures this, so the queue must outlive each client that may still post. The
    // tests declare the queue before the client, which destroys them in the right order.
    CurlHttpClient::TaskPoster poster()
    {
        return [this](std::function<void()> task) {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        };
    }

    size_t size() const
    {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }

    // Runs the tasks queued so far on the calling thread.
    void runAll()
    {
        // The tasks are swapped out under the lock and run without it. A reply handler may send
        // another request, and the network thread can post while handlers run; neither has to wait
        // for the mutex, which is not recursive. A task posted meanwhile stays for the next call.
        std::deque<std::function<void()>> taken;
        {
            std::lock_guard lock(mutex_);
            taken.swap(tasks_);
        }
        for (auto& task : taken)
            task();
    }

private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

// Drains the queue before each check, so reply handlers and the condition run on the calling
// thread and may share plain variables without a lock. Returns false when the wait limit passes
// first.
template <typename Condition> bool runUntil(MainThreadQueue& queue, Condition condition)
{
    return waitFor(
        [&] {
            queue.runAll();
            return condition();
        },
        waitLimit);
}

// A door that server handlers wait at until the test opens it (or the wait
// limit passes).
class Gate {
public:
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        // Wakes every handler at the gate. open_ stays true, so one that comes later does not
        // wait.
        opened_.notify_all();
    }
    void waitOpen()
    {
        std::unique_lock lock(mutex_);
        // The predicate covers a gate opened before the wait began as well as a spurious wakeup.
        // The result is ignored: after the limit the handler simply goes on, so a server being
        // stopped can still join its threads.
        opened_.wait_for(lock, waitLimit, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// An httplib server on a loopback address of its own and an ephemeral port,
// serving on its own thread until it is destroyed.
class LoopbackServer {
public:
    // Ignoring the signal applies to the whole process from here on. Its default action would end
    // the test run; ignored, the write returns an error instead.
    explicit LoopbackServer(std::string address)
        : address_(std::move(address))
    {
        // The server may write to a connection that the client has dropped.
        std::signal(SIGPIPE, SIG_IGN);
    }
    // There is a thread to join only if start() got past binding. stop() makes listen_after_bind()
    // return, without which the join would not end.
    ~LoopbackServer()
    {
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }

    httplib::Server& routes() { return server_; }

    // After the routes are in place.
    [[nodiscard]] bool start()
    {
        // Binding happens on the calling thread, ahead of the serving thread, so the port is known
        // and url() is usable once start() has returned true.
        port_ = server_.bind_to_any_port(address_);
        if (port_ <= 0)
            return false;
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() does nothing until the server runs.
        return waitFor([this] { return server_.is_running(); }, waitLimit);
    }

    // Before start() the port is still 0, so a url made then leads nowhere.
    std::string url(const std::string& path) const { return "http://" + address_ + ":" + std::to_string(port_) + path; }

private:
    std::string address_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// A TCP socket bound to a loopback address and an ephemeral port; it listens
// only when asked to.
class RawSocket {
public:
    // Any failure leaves port_ at 0, which isBound() reports, and the destructor still closes a
    // descriptor that was opened.
    explicit RawSocket(const char* address)
        : fd_(::socket(AF_INET, SOCK_STREAM, 0))
        , address_(address)
    {
        sockaddr_in socketAddress {};
        socketAddress.sin_family = AF_INET;
        // Port 0 lets the system pick a free one; getsockname() below reads back which it was.
        socketAddress.sin_port = 0;
        ::inet_pton(AF_INET, address, &socketAddress.sin_addr);
        socklen_t length = sizeof socketAddress;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&socketAddress), length) != 0
            || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&socketAddress), &length) != 0)
            return;
        port_ = ntohs(socketAddress.sin_port);
    }
    ~RawSocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool isBound() const { return port_ > 0; }
    // Until this is called the port is taken but connections to it are refused, which is what the
    // refused-connection test needs.
    bool listen() { return ::listen(fd_, 4) == 0; }
    int fd() const { return fd_; }
    std::string url() const { return "http://" + address_ + ":" + std::to_string(port_) + "/"; }

private:
    int fd_;
    std::string address_;
    int port_ = 0;
};

bool waitReadable(int fd)
{
    pollfd watched { fd, POLLIN, 0 };
    // poll() returns 1 for a hang-up or an error too, so true means that the next call on the
    // descriptor will not block, not that there is data. A timeout gives 0 and so false.
    return ::poll(&watched, 1, static_cast<int>(std::chrono::milliseconds(waitLimit).count())) == 1;
}

// Accepts one connection, reads the request's head, sends a reply that
// promises 100 bytes of body but carries 10, and hangs up.
void serveShortReply(int listener)
{
    // If no client connects, the thread gives up at the limit, so the test's join() still ends.
    if (!waitReadable(listener))
        return;
    int connection = ::accept(listener, nullptr, nullptr);
    if (connection < 0)
        return;
    // Read first: closing on unread bytes would reset the connection rather
    // than end it early.
    std::string head;
    char buffer[512];
    // The head may come in several pieces. The search covers all of it gathered so far, so a blank
    // line split between two reads is still found.
    while (head.find("\r\n\r\n") == std::string::npos && waitReadable(connection)) {
        ssize_t received = ::recv(connection, buffer, sizeof buffer, 0);
        // 0 means that the client closed its side, a negative value that the read failed.
        if (received <= 0)
            break;
        head.append(buffer, static_cast<size_t>(received));
    }
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789";
    ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
    ::close(connection);
}

// Sends each url with its tag and drains until every reply is in, by tag.
std::map<std::string, HttpResponse> fetchAll(
    CurlHttpClient& client, MainThreadQueue& queue, const std::vector<std::pair<std::string, std::string>>& urlsAndTags)
{
    // Replies are keyed by tag, so the tags must differ: with two alike the map would stay one
    // short of the requests and the wait would run to its limit.
    std::map<std::string, HttpResponse> replies;
    for (const auto& [url, tag] : urlsAndTags)
        client.send({ url, tag, [&replies](const HttpResponse& response) { replies[response.tag] = response; } });
    EXPECT_TRUE(runUntil(queue, [&] { return replies.size() == urlsAndTags.size(); }));
    return replies;
}

HttpResponse fetchOne(CurlHttpClient& client, MainThreadQueue& queue, const std::string& url)
{
    auto replies = fetchAll(client, queue, { { url, "one" } });
    // If no reply came, the lookup inserts a default response; the failed expectation in fetchAll
    // has been recorded by then.
    return replies["one"];
}

TEST(CurlHttpClient, StatusDecidesSuccessAndRedirectsAreNotFollowed)
{
    struct Case {
        const char* path;
        int status;
        const char* body;
        bool succeeded;
    };
    // The 302 points at /hello, so a client that followed it would report 200 and "hello" instead.
    // The 404 has a body to show that a failed request still hands over what the server said.
    const Case cases[] = {
        { "/hello", 200, "hello", true },
        { "/empty", 204, "", true },
        { "/moved", 302, "", false },
        { "/missing", 404, "nothing here", false },
        { "/broken", 500, "", false },
    };
    LoopbackServer server("127.0.0.11");
    for (const Case& served : cases) {
        // Each handler keeps its own copy of the case, as it runs later on a server thread.
        server.routes().Get(served.path, [served](const httplib::Request&, httplib::Response& response) {
            response.status = served.status;
            if (served.status == 302)
                response.set_header("Location", "/hello");
            if (*served.body)
                response.set_content(served.body, "text/plain");
        });
    }
    ASSERT_TRUE(server.start());
    MainThreadQueue queue;
    CurlHttpClient client(queue.poster());

    std::vector<std::pair<std::string, std::string>> requests;
    // The path doubles as the tag, which lets the checks below find each reply by its case.
    for (const Case& served : cases)
        requests.emplace_back(server.url(served.path), served.path);
    auto replies = fetchAll(client, queue, requests);

    for (const Case& served : cases) {
        SCOPED_TRACE(served.path);
        const HttpResponse& reply = replies[served.path];
        EXPECT_EQ(reply.url, server.url(served.path));
        EXPECT_EQ(reply.succeeded, served.succeeded);
        EXPECT_EQ(reply.status, served.status);
        EXPECT_EQ(reply.body, served.body);
        // The message is empty exactly when the request succeeded.
        EXPECT_EQ(reply.errorMessage.empty(), served.succeeded);
    }
    EXPECT_EQ(client.requestsInFlight(), 0);
}

TEST(CurlHttpClient, RefusedConnectionFailsWithoutStatus)
{
    // Holding the port without listening keeps other programs from taking it, so the connection is
    // sure to meet a refusal and not a stranger's server.
    RawSocket notListening("127.0.0.12");
    ASSERT_TRUE(notListening.isBound());
    MainThreadQueue queue;
    CurlHttpClient client(queue.poster());

    HttpResponse reply = fetchOne(client, queue, notListening.url());

    EXPECT_FALSE(reply.succeeded);
    // Status 0 stands for no HTTP reply at all, unlike a 4xx or 5xx, where a server did answer.
    EXPECT_EQ(reply.status, 0);
    EXPECT_FALSE(reply.errorMessage.empty());
}

TEST(CurlHttpClient, ReplyCutShortOfItsLengthFails)
{
    RawSocket listener("127.0.0.13");
    ASSERT_TRUE(listener.isBound() && listener.listen());
    // Serves a single connection. Its waits are all bounded, so the join below cannot hang even if
    // the client does not connect.
    std::thread server([&listener] { serveShortReply(listener.fd()); });
    MainThreadQueue queue;
    CurlHttpClient client(queue.poster());

    HttpResponse reply = fetchOne(client, queue, listener.url());
    server.join();

    EXPECT_FALSE(reply.succeeded);
    // The status line did arrive, so 200 is kept, yet the request fails: 10 of the promised 100
    // bytes came. Those 10 are not handed on as a body, so a handler cannot take them for a whole
    // reply.
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "");
    EXPECT_FALSE(reply.errorMessage.empty());
}

TEST(CurlHttpClient, LocalFilesAreNotFetched)
{
    std::string path = testing::TempDir() + "curl-http-client-local-file.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // fetch. The file exists and can be read, so a client that allowed the file scheme would
    // return its text.
    std::ofstream(path) << "not for the network";
    MainThreadQueue queue;
    CurlHttpClient client(queue.poster());

    HttpResponse reply = fetchOne(client, queue, "file://" + path);
    std::remove(path.c_str());

    EXPECT_FALSE(reply.succeeded);
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.body, "");
}

TEST(CurlHttpClient, BodyOverTheLimitFailsWithOrWithoutALength)
{
    // The limit is inclusive: a body of exactly this size passes and one byte more fails.
    constexpr size_t limit = CurlHttpClient::maximumBodySize;
    LoopbackServer server("127.0.0.14");
    server.routes().Get("/at-limit", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(limit, 'x'), "application/octet-stream");
    });
    server.routes().Get("/over-limit", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(limit + 1, 'x'), "application/octet-stream");
    });
    server.routes().Get("/over-limit-chunked", [](const httplib::Request&, httplib::Response& response) {
        // offset is the number of bytes sent so far. Pieces are 1 MiB until less than that
        // remains, and the last one brings the total to limit + 1; the next call then finds offset
        // past the limit and ends the body. No length is announced, so the client can notice the
        // excess only by counting what arrives.
        response.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
            if (offset > limit) {
                sink.done();
                return true;
            }
            std::string piece(std::min<size_t>(1 << 20, limit + 1 - offset), 'x');
            return sink.write(piece.data(), piece.size());
        });
    });
    ASSERT_TRUE(server.start());
    MainThreadQueue queue;
    CurlHttpClient client(queue.poster());

    auto replies = fetchAll(client, queue,
        { { server.url("/at-limit"), "at" }, { server.url("/over-limit"), "over" },
            { server.url("/over-limit-chunked"), "chunked" } });

    EXPECT_TRUE(replies["at"].succeeded);
    EXPECT_EQ(replies["at"].body.size(), limit);
    for (const char* tag : { "over", "chunked" }) {
        SCOPED_TRACE(tag);
        EXPECT_FALSE(replies[tag].succeeded);
        // The server's status survives the failure, so the error message is what tells this apart
        // from an ordinary 200. The part already received is dropped.
        EXPECT_EQ(replies[tag].status, 200);
        EXPECT_EQ(replies[tag].body, "");
        EXPECT_THAT(replies[tag].errorMessage, testing::HasSubstr("larger than"));
    }
}

TEST(CurlHttpClient, PostSendsItsBodyAndTypeAndIsAnsweredAsAGetIs)
{
    struct Received {
        std::string method;
        std::string body;
        std::string contentType;
        bool expectsContinue = false;
    };
    // Declared before the server, as is the map, because its handlers use both. The server is
    // destroyed first and joins its thread before they go.
    std::mutex mutex;
    std::map<std::string, Received> received;
    LoopbackServer server("127.0.0.19");
    // Handlers run on the server's threads, possibly at the same time, so the map is written under
    // the lock.
    auto keep = [&](const httplib::Request& request) {
        std::lock_guard lock(mutex);
        received[request.path]
            = { request.method, request.body, request.get_header_value("Content-Type"), request.has_header("Expect") };
    };
    server.routes().Post("/replay", [&](const httplib::Request& request, httplib::Response& response) {
        keep(request);
        response.set_content("{\"ec\":0}", "application/json");
    });
    server.routes().Post("/busy", [&](const httplib::Request& request, httplib::Response& response) {
        keep(request);
        response.status = 503;
        response.set_header("Retry-After", "1");
    });
    server.routes().Get("/plain", [&](const httplib::Request& request, httplib::Response& response) {
        keep(request);
        response.set_content("plain", "text/plain");
    });
    // Retry-After as seconds or as a date (which the game does not read).
    server.routes().Get("/later", [&](const httplib::Request&, httplib::Response& response) {
        response.status = 429;
        response.set_header("Retry-After", "42");
    });
    server.routes().Get("/dated", [&](const httplib::Request&, httplib::Response& response) {
        response.status = 503;
        response.set_header("Retry-After", "Fri, 31 Dec 1999 23:59:59 GMT");
    });
    ASSERT_TRUE(server.start());
    MainThreadQueue queue;
    CurlHttpClient client(queue.poster());
    // Binary, with NULs, and past the size at which curl would wait for a
    // "100 Continue" of its own accord.
    std::string replayBytes = "STRP";
    // The explicit length is needed: without it the string would end at its leading NUL. The whole
    // body is 4 + 3 + 5000 = 5007 bytes.
    replayBytes += std::string("\0\x01\xff", 3);
    replayBytes += std::string(5000, 'r');
    std::map<std::string, HttpResponse> replies;
    auto keepReply = [&replies](const HttpResponse& response) { replies[response.tag] = response; };

    client.send(
        { server.url("/replay"), "replay", keepReply, engine::HttpBody { replayBytes, "application/octet-stream" } });
    // An empty body is still a body: its presence, not its size, makes the request a POST.
    client.send({ server.url("/busy"), "busy", keepReply, engine::HttpBody { "", "text/plain" } });
    client.send({ server.url("/plain"), "plain", keepReply });
    client.send({ server.url("/later"), "later", keepReply });
    client.send({ server.url("/dated"), "dated", keepReply });
    ASSERT_TRUE(runUntil(queue, [&] { return replies.size() == 5; }));

    EXPECT_EQ(replies["busy"].retryAfter, 1);
    EXPECT_EQ(replies["later"].retryAfter, 42);
    EXPECT_EQ(replies["later"].status, 429);
    // A date gives 0, just as a reply without the header does, so 0 means that no usable delay was
    // given.
    EXPECT_EQ(replies["dated"].retryAfter, 0);
    EXPECT_EQ(replies["plain"].retryAfter, 0);

    EXPECT_TRUE(replies["replay"].succeeded);
    EXPECT_EQ(replies["replay"].body, "{\"ec\":0}");
    EXPECT_FALSE(replies["busy"].succeeded);
    EXPECT_EQ(replies["busy"].status, 503);
    EXPECT_TRUE(replies["plain"].succeeded);
    // The server is still running here, so reading what the handlers stored takes the lock as
    // well.
    std::lock_guard lock(mutex);
    EXPECT_EQ(received["/replay"].method, "POST");
    EXPECT_EQ(received["/replay"].body, replayBytes);
    EXPECT_EQ(received["/replay"].contentType, "application/octet-stream");
    EXPECT_FALSE(received["/replay"].expectsContinue);
    EXPECT_EQ(received["/busy"].method, "POST");
    EXPECT_EQ(received["/busy"].body, "");
    EXPECT_EQ(received["/plain"].method, "GET");
    EXPECT_EQ(received["/plain"].body, "");
}

TEST(CurlHttpClient, SeveralRequestsAreInFlightAtOnce)
{
    constexpr int count = 4;
    // Atomic because the handlers that count and wait run on different server threads.
    std::atomic<int> arrived = 0;
    LoopbackServer server("127.0.0.15");
    // No reply goes out before all requests have arrived: a client that sent
    // them one after another would see 503s.
    server.routes().Get("/[a-z]+", [&arrived](const httplib::Request& request, httplib::Response& response) {
        ++arrived;
        if (waitFor([&arrived] { return arrived >= count; }, waitLimit))
            response.set_content(request.path, "text/plain");
        else
            response.status = 503;
    });
    ASSERT_TRUE(server.start());
    MainThreadQueue queue;
    CurlHttpClient client(queue.poster());

    std::map<std::string, HttpResponse> replies;
    for (const char* path : { "/a", "/b", "/c", "/d" })
        client.send({ server.url(path), path, [&replies](const HttpResponse& reply) { replies[reply.tag] = reply; } });
    // Exact although replies may already be on their way: a request counts as in flight until its
    // reply is delivered, and nothing has drained the queue yet.
    EXPECT_EQ(client.requestsInFlight(), count);
    ASSERT_TRUE(runUntil(queue, [&] { return replies.size() == count; }));

    for (const auto& [path, reply] : replies) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(reply.succeeded);
        // The server echoes the path, which is also the tag, so a body handed to the wrong request
        // would show here.
        EXPECT_EQ(reply.body, path);
    }
    EXPECT_EQ(client.requestsInFlight(), 0);
}

TEST(CurlHttpClient, ReplyIsDeliveredOnlyOnTheThreadThatDrainsTheQueue)
{
    LoopbackServer server("127.0.0.16");
    server.routes().Get("/hello",
        [](const httplib::Request&, httplib::Response& response) { response.set_content("hello", "text/plain"); });
    ASSERT_TRUE(server.start());
    MainThreadQueue queue;
    CurlHttpClient client(queue.poster());

    int delivered = 0;
    std::thread::id deliveredOn;
    client.send({ server.url("/hello"), "hello", [&](const HttpResponse&) {
                     ++delivered;
                     deliveredOn = std::this_thread::get_id();
                 } });
    // Waits on the size alone and does not drain, so the reply is known to have reached the queue
    // while its handler has not run.
    ASSERT_TRUE(waitFor([&queue] { return queue.size() == 1; }, waitLimit));
    EXPECT_EQ(delivered, 0);
    // Still in flight although the network is done with it; the count drops on delivery, not on
    // arrival.
    EXPECT_EQ(client.requestsInFlight(), 1);

    queue.runAll();
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    EXPECT_EQ(client.requestsInFlight(), 0);
}

TEST(CurlHttpClient, ReplyHandlerMaySendTheNextRequest)
{
    LoopbackServer server("127.0.0.17");
    server.routes().Get("/[a-z]+", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.path, "text/plain");
    });
    ASSERT_TRUE(server.start());
    MainThreadQueue queue;
    CurlHttpClient client(queue.poster());

    std::vector<std::string> bodies;
    // Starts at a value that no count can have, so a handler that did not run cannot pass for one
    // that saw 0.
    int inFlightDuringFirstReply = -1;
    client.send({ server.url("/first"), "first", [&](const HttpResponse& first) {
                     bodies.push_back(first.body);
                     // Read before the second send: the first request has to be off the count by
                     // the time its own handler runs.
                     inFlightDuringFirstReply = client.requestsInFlight();
                     // This send happens inside a task that runAll() is running, so the second
                     // reply is delivered by a later drain. Its handler outlives the first one,
                     // but what it refers to belongs to the test.
                     client.send({ server.url("/second"), "second",
                         [&](const HttpResponse& second) { bodies.push_back(second.body); } });
                 } });
    ASSERT_TRUE(runUntil(queue, [&] { return bodies.size() == 2; }));

    EXPECT_THAT(bodies, testing::ElementsAre("/first", "/second"));
    EXPECT_EQ(inFlightDuringFirstReply, 0);
    EXPECT_EQ(client.requestsInFlight(), 0);
}

TEST(CurlHttpClient, DestroyedClientDeliversNothingInFlightOrQueued)
{
    // Declared before the server, whose handler may still be waiting at it while the server shuts
    // down.
    Gate gate;
    std::atomic<bool> slowArrived = false;
    LoopbackServer server("127.0.0.18");
    server.routes().Get("/slow", [&](const httplib::Request&, httplib::Response& response) {
        slowArrived = true;
        gate.waitOpen();
        response.set_content("late", "text/plain");
    });
    server.routes().Get("/fast",
        [](const httplib::Request&, httplib::Response& response) { response.set_content("early", "text/plain"); });
    ASSERT_TRUE(server.start());
    MainThreadQueue queue;

    // Both handlers hold a copy, so the use count shows whether they still exist: 1 means that
    // only this variable is left.
    auto heldByCallbacks = std::make_shared<int>(0);
    int delivered = 0;
    auto client = std::make_unique<CurlHttpClient>(queue.poster());
    for (const char* path : { "/slow", "/fast" })
        client->send({ server.url(path), path, [&delivered, heldByCallbacks](const HttpResponse&) { ++delivered; } });
    // Sets up both states at once: /slow is held in its handler on the server, and the reply to
    // /fast is queued but not run. The result is asserted only after the gate is open, because an
    // early return would leave the /slow handler waiting at a closed gate while the server is
    // being destroyed.
    bool bothUnderway = waitFor([&] { return slowArrived && queue.size() == 1; }, waitLimit);
    // Destroyed with one transfer unfinished; the gate opens afterwards, so the destructor cannot
    // count on that reply.
    client.reset();
    gate.open();
    ASSERT_TRUE(bothUnderway);

    // The handlers are gone as soon as the client is, even the one whose reply is still queued, so
    // nothing they captured is kept alive by a task waiting in the queue.
    EXPECT_EQ(heldByCallbacks.use_count(), 1);
    // The task for /fast runs after its client's end and must do nothing.
    queue.runAll();
    EXPECT_EQ(delivered, 0);
}

// Keeps requests instead of sending them, so the test can inspect each one and call its reply
// handler itself. Nothing leaves the list, so the in-flight count only grows.
class FakeHttpClient final : public engine::HttpClient {
public:
    void send(HttpRequest request) override { sent.push_back(std::move(request)); }
    void setConnectTimeout(std::chrono::milliseconds timeout) override { timeout_ = timeout; }
    std::chrono::milliseconds connectTimeout() const override { return timeout_; }
    int requestsInFlight() const override { return static_cast<int>(sent.size()); }

    std::vector<HttpRequest> sent;

private:
    std::chrono::milliseconds timeout_ {};
};

TEST(RecordingHttpClient, PassesEverythingOnAndListsEachRequestOnce)
{
    auto inner = std::make_unique<FakeHttpClient>();
    // Taken before the move below. The object itself stays where it is when its unique_ptr moves,
    // so the reference holds as long as the recorder owns it.
    FakeHttpClient& fake = *inner;
    engine::RecordingHttpClient recorder(std::move(inner));
    int replies = 0;

    recorder.setConnectTimeout(15s);
    recorder.send({ "http://host:7777/getid?", "GET UID", [&replies](const HttpResponse&) { ++replies; } });
    recorder.send({ "http://host:6789/getAds?appid=0&platform=0&", "ADS", nullptr });
    recorder.send({ "http://host:7777/replay?_id=abc", "REPLAY", nullptr,
        engine::HttpBody { std::string(300, 'r'), "application/octet-stream" } });

    using Sent = engine::RecordingHttpClient::SentRequest;
    // The entry for a request with a body carries the method and the size of 300, not the bytes.
    EXPECT_THAT(recorder.takeSentRequests(),
        testing::ElementsAre(Sent { "http://host:7777/getid?", "GET UID" },
            Sent { "http://host:6789/getAds?appid=0&platform=0&", "ADS" },
            Sent { "http://host:7777/replay?_id=abc", "REPLAY", "POST", 300 }));
    // Taking the list empties it, so a request is reported once.
    EXPECT_THAT(recorder.takeSentRequests(), testing::IsEmpty());
    EXPECT_EQ(fake.connectTimeout(), 15s);
    EXPECT_EQ(recorder.connectTimeout(), 15s);
    ASSERT_EQ(recorder.requestsInFlight(), 3);
    // The inner client still gets the whole body, though the record has only its size.
    EXPECT_EQ(fake.sent[2].body->bytes.size(), 300u);
    // Calls the handler as the inner client received it, which shows that it came through the
    // recorder in working order.
    fake.sent[0].onReply(HttpResponse {});
    EXPECT_EQ(replies, 1);
}

} // namespace
