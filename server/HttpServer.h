// The HTTP layer: a few threads, each running its own event loop over the
// connections it accepted, so that an idle or a slow connection costs a
// little memory and no thread. What a request may be is bounded before
// anything is kept of it: its request line and headers together, its body,
// and the time the whole request may take to arrive.
#pragma once

#include "engine/Result.h"
#include "server/HttpMessage.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace server {

// A request that may carry a body larger than the default: a POST of this
// path, as it came (before the query), on this port.
struct BodyRoute {
    int port = 0;
    std::string path;
    std::size_t bodyBytes = 0;
};

struct HttpLimits {
    // A connection may wait this long for its next request...
    std::chrono::milliseconds idle { 5000 };
    // ...and a request, from its first byte to its last, and its reply
    // take at most this long each; then the connection is closed.
    std::chrono::milliseconds transfer { 5000 };
    std::size_t headerBytes = 8192; // the request line and every header, together
    std::size_t bodyBytes = 1024; // the game sends none but on its body routes
    std::vector<BodyRoute> bodyRoutes;
    // The bodies held by all connections at once, from their headers to
    // their answers: a request that would pass it is answered `bodiesBusy`
    // before its body is read, so that memory stays bounded however many
    // connections send at once.
    std::size_t heldBodyBytes = 32 * 1024 * 1024;
    HttpReply bodiesBusy { 503, "text/plain", "try later\n", "Retry-After: 1\r\n" };
    int connections = 20000;
    int connectionsPerAddress = 256;
    int backlog = 4096;
    int threads = 1;
};

// Sends the reply, once, from any thread. It moves but does not copy, so
// that one request has one answer; an answer let go unanswered, or answered
// twice, stops a build with asserts. Where a copyable callback must carry
// it, a shared_ptr to it does, and the last owner still answers.
class HttpAnswer {
public:
    using Send = std::function<void(HttpReply)>;

    explicit HttpAnswer(Send send);
    HttpAnswer(HttpAnswer&& other) noexcept;
    HttpAnswer& operator=(HttpAnswer&& other) noexcept;
    HttpAnswer(const HttpAnswer&) = delete;
    HttpAnswer& operator=(const HttpAnswer&) = delete;
    ~HttpAnswer();

    void operator()(HttpReply reply);
    // Whether it is still to be answered.
    explicit operator bool() const { return static_cast<bool>(send_); }

private:
    Send send_; // empty once answered or moved from
};

// A copyable hold on one answer, for a callback that must be copyable
// (std::function): every copy answers the same request, once.
class SharedAnswer {
public:
    explicit SharedAnswer(HttpAnswer answer)
        : answer_(std::make_shared<HttpAnswer>(std::move(answer)))
    {
    }
    void operator()(HttpReply reply) const { (*answer_)(std::move(reply)); }
    HttpAnswer& answer() const { return *answer_; }

private:
    std::shared_ptr<HttpAnswer> answer_;
};

// What answers the requests. serve() runs on a connection's event loop: it
// must not block (work that waits goes to a thread of its own, which calls
// the answer when it is done). It may move the request's body out.
class HttpService {
public:
    virtual ~HttpService() = default;
    virtual void serve(HttpRequest& request, HttpAnswer answer) = 0;
};

class HttpServer {
public:
    HttpServer(HttpLimits limits, HttpService& service);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens on address:port; an error says which and why.
    engine::Result<void> listen(const std::string& address, int port);
    // Serves every listening port on threads of its own until stop(). Returns
    // once the threads are started; a stop() after start() always reaches them.
    void start();
    void stop();
    // Blocks until every thread has stopped.
    void wait();

    // Connections open now, for the tests and the log.
    int openConnections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace server
