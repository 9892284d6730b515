#include "server/HttpServer.h"

#include "engine/Log.h"
#include "server/RequestParsing.h"
#include "server/ThreadName.h"

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <charconv>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// After a refusal, the connection is read (and the bytes dropped) for at most
// this long before it closes, so that the refusal reaches a client that is
// still sending instead of being lost to a reset.
constexpr std::chrono::milliseconds lingerTime { 1000 };

// Keeps only what the game server reads of a request: its method and its
// target. Headers are looked at and dropped (the parser itself follows
// "Connection" and the body's length), and a body is counted and dropped, so
// a request costs no allocation beyond its target; only a route that takes a
// body keeps it, within that route's limit and the bytes all connections may
// hold at once, taken before the body is read and given back when the parser
// goes (after the answer is sent).
class RequestParser final : public http::basic_parser<true> {
public:
    RequestParser(const HttpLimits& limits, int port, std::atomic<std::size_t>& heldBodies)
        : limits_(limits)
        , port_(port)
        , heldBodies_(heldBodies)
    {
    }
    ~RequestParser() override { heldBodies_ -= held_; }
    RequestParser(const RequestParser&) = delete;
    RequestParser& operator=(const RequestParser&) = delete;

    http::verb method = http::verb::unknown;
    std::string methodName;
    std::string target;
    std::string body; // only for a body route
    bool lineDone = false; // the request line has arrived whole
    int version = 11; // 10 for HTTP/1.0, 11 for HTTP/1.1
    bool overBudget = false; // its body would pass the bytes held at once

private:
    void on_request_impl(
        http::verb verb, beast::string_view name, beast::string_view path, int httpVersion, beast::error_code&) override
    {
        method = verb;
        version = httpVersion;
        methodName.assign(name.data(), name.size());
        target.assign(path.data(), path.size());
        lineDone = true;
        if (verb != http::verb::post)
            return;
        beast::string_view bare = path.substr(0, path.find('?'));
        for (const BodyRoute& route : limits_.bodyRoutes)
            if (route.port == port_ && bare == route.path) {
                route_ = &route;
                body_limit(route.bodyBytes);
                return;
            }
    }
    void on_response_impl(int, beast::string_view, int, beast::error_code&) override { }
    void on_field_impl(http::field field, beast::string_view, beast::string_view value, beast::error_code&) override
    {
        if (field == http::field::host)
            hasHost_ = true;
        if (field == http::field::transfer_encoding) {
            // The codings in order, across every field: only the last counts.
            hasCodings_ = true;
            lastIsChunked_ = false;
            for (auto coding : http::token_list(value))
                lastIsChunked_ = beast::iequals(coding, "chunked");
        }
    }
    void on_header_impl(beast::error_code& error) override
    {
        // A body whose length cannot be told would be read as the next
        // request, and HTTP/1.1 asks for the host: both are refused.
        if (hasCodings_ && !lastIsChunked_)
            error = http::error::bad_transfer_encoding;
        else if (version >= 11 && !hasHost_)
            error = http::error::bad_field;
    }
    void on_body_init_impl(const boost::optional<std::uint64_t>& length, beast::error_code& error) override
    {
        if (!route_)
            return;
        // A chunked body may be as long as the route allows.
        std::size_t wanted = length ? static_cast<std::size_t>(*length) : route_->bodyBytes;
        std::size_t before = heldBodies_.load();
        do {
            if (before + wanted > limits_.heldBodyBytes) {
                overBudget = true;
                error = asio::error::no_buffer_space;
                return;
            }
        } while (!heldBodies_.compare_exchange_weak(before, before + wanted));
        held_ = wanted;
        body.reserve(wanted);
    }
    std::size_t on_body_impl(beast::string_view part, beast::error_code&) override
    {
        keep(part);
        return part.size();
    }
    void on_chunk_header_impl(std::uint64_t, beast::string_view, beast::error_code&) override { }
    std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view part, beast::error_code&) override
    {
        keep(part);
        return part.size();
    }
    void on_finish_impl(beast::error_code&) override { }

    void keep(beast::string_view part)
    {
        // The parser's body limit keeps a route's body within what it took.
        if (route_)
            body.append(part.data(), part.size());
    }

    const HttpLimits& limits_;
    const int port_;
    std::atomic<std::size_t>& heldBodies_;
    const BodyRoute* route_ = nullptr;
    std::size_t held_ = 0;
    bool hasHost_ = false;
    bool hasCodings_ = false;
    bool lastIsChunked_ = false;
};

const char* reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    }
    return "Unknown";
}

HttpReply plainReply(int status, const char* text)
{
    return { status, "text/plain", text, {} };
}

} // namespace

// What every thread shares: the limits, the service and the count of open
// connections, in all and by address.
struct Shared {
    Shared(HttpLimits chosen, HttpService& answering)
        : limits(chosen)
        , service(answering)
    {
    }

    // Takes a place for a connection from `address`; false when none is left.
    bool admit(const std::string& address)
    {
        if (open.fetch_add(1) >= limits.connections) {
            --open;
            return false;
        }
        std::lock_guard guard(lock);
        int& count = byAddress[address];
        if (count >= limits.connectionsPerAddress) {
            --open;
            return false;
        }
        ++count;
        return true;
    }
    void release(const std::string& address)
    {
        std::lock_guard guard(lock);
        auto found = byAddress.find(address);
        if (found != byAddress.end() && --found->second == 0)
            byAddress.erase(found);
        --open;
    }
    // One line now and then, not one a refused connection.
    void sayRefused(const std::string& address)
    {
        auto now = Clock::now().time_since_epoch().count();
        auto last = lastRefusalLog.load();
        if (now - last < std::chrono::nanoseconds(std::chrono::seconds(10)).count()
            || !lastRefusalLog.compare_exchange_strong(last, now))
            return;
        LOG_WARNING("refusing connections: %d open in all (at most %d), at most %d from one address (%s)", open.load(),
            limits.connections, limits.connectionsPerAddress, escapedForLog(address).c_str());
    }

    const HttpLimits limits;
    HttpService& service;
    std::atomic<int> open { 0 };
    std::atomic<std::size_t> heldBodies { 0 }; // of the body routes' requests, taken as their headers arrive
    std::mutex lock;
    std::unordered_map<std::string, int> byAddress;
    std::atomic<Clock::rep> lastRefusalLog { Clock::now().time_since_epoch().count() - 3600'000'000'000LL };
};

namespace {

class Connection;

// A listening port: a socket for each thread, so that a new connection wakes
// the one thread whose socket the kernel gave it to, not every thread.
struct Listener {
    std::vector<int> descriptors;
    int port = 0;
};

// One thread's event loop with its own acceptor on every listening port,
// and the deadlines of its connections: each connection says when it must
// be done, and a sweep a tenth of a second cancels whatever is late. That
// costs a time stamp a request, where a timer of its own would cost system
// calls each time it is set.
class Loop {
public:
    // Accepts on the `thread`th socket of each listener.
    Loop(Shared& shared, const std::vector<Listener>& listeners, std::size_t thread);
    void run();
    void stop() { context_.stop(); }

    asio::io_context& context() { return context_; }
    // A connection is on the sweep's list from its start to its end.
    std::size_t enlist(Connection* connection)
    {
        connections_.push_back(connection);
        return connections_.size() - 1;
    }
    void strike(std::size_t place);

private:
    struct Accepting {
        Accepting(asio::io_context& context, int listenerPort)
            : acceptor(context)
            , retry(context)
            , port(listenerPort)
        {
        }
        tcp::acceptor acceptor;
        asio::steady_timer retry;
        tcp::endpoint peer;
        int port;
        // The listener's address; empty when it listens on every address,
        // and each connection's own is asked for.
        std::string local;
    };

    void acceptNext(Accepting& accepting);
    void sweep();

    Shared& shared_;
    // Before the context: a connection that the context's end destroys
    // still strikes itself off.
    std::vector<Connection*> connections_;
    asio::io_context context_ { 1 };
    asio::steady_timer sweeper_ { context_ };
    std::vector<std::unique_ptr<Accepting>> accepting_;
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // `local` is the address the client reached, when the listener says it.
    Connection(Shared& shared, Loop& loop, tcp::socket socket, int port, std::string peer, const std::string& local)
        : shared_(shared)
        , loop_(loop)
        , socket_(std::move(socket))
        , buffer_(shared.limits.headerBytes + shared.limits.bodyBytes + 1024)
        , port_(port)
        , peer_(std::move(peer))
    {
        beast::error_code ignored;
        local_ = local.empty() ? socket_.local_endpoint(ignored).address().to_string() : local;
        place_ = loop_.enlist(this);
    }
    ~Connection()
    {
        loop_.strike(place_);
        shared_.release(peer_);
    }

    void start() { waitForRequest(); }

    void moveTo(std::size_t place) { place_ = place; }
    // Called by the sweep: past its deadline, whatever the connection waits
    // for is cancelled and the phase's handler sees why.
    void expireBy(Clock::time_point now)
    {
        if (now < deadline_)
            return;
        deadline_ = Clock::time_point::max();
        expired_ = true;
        beast::error_code ignored;
        socket_.cancel(ignored);
    }

private:
    enum class Phase { Idle, Reading, Serving, Writing, Closing };

    void arm(std::chrono::milliseconds after)
    {
        expired_ = false;
        deadline_ = Clock::now() + after;
    }
    void disarm() { deadline_ = Clock::time_point::max(); }

    void waitForRequest()
    {
        parser_.reset();
        if (buffer_.size() > 0) { // the next request came with the last one
            beginRequest();
            return parseBuffered();
        }
        // An idle connection holds next to nothing: a read of a few hundred
        // bytes, the size its requests have had. The read is left waiting
        // rather than a wait for readability, which the event loop would
        // have to arm with a system call each time.
        if (buffer_.capacity() > 2048)
            buffer_.shrink_to_fit();
        phase_ = Phase::Idle;
        arm(shared_.limits.idle);
        readSome();
    }

    void beginRequest()
    {
        phase_ = Phase::Reading;
        started_ = Clock::now();
        expired_ = false;
        deadline_ = started_ + shared_.limits.transfer;
        parser_.emplace(shared_.limits, port_, shared_.heldBodies);
        parser_->eager(true);
        parser_->header_limit(static_cast<std::uint32_t>(shared_.limits.headerBytes));
        parser_->body_limit(shared_.limits.bodyBytes);
    }

    // Parses what has come; reads more while the request is not whole.
    void parseBuffered()
    {
        beast::error_code error;
        while (buffer_.size() > 0 && !parser_->is_done()) {
            std::size_t used = parser_->put(buffer_.data(), error);
            buffer_.consume(used);
            if (error == http::error::need_more) {
                error = {};
                break;
            }
            if (error)
                return onRead(error);
            if (used == 0)
                break;
        }
        if (parser_->is_done())
            return onRead({});
        readSome();
    }

    void readSome()
    {
        std::size_t room = buffer_.max_size() - buffer_.size();
        if (room == 0)
            return onRead(http::error::buffer_overflow);
        std::size_t size = std::min(room, std::max<std::size_t>(512, buffer_.capacity() - buffer_.size()));
        socket_.async_read_some(
            buffer_.prepare(size), [self = shared_from_this(), size](beast::error_code error, std::size_t got) {
                self->buffer_.commit(got);
                // A read that filled its space may have left more behind.
                self->drained_ = got < size;
                if (error)
                    return self->phase_ == Phase::Idle ? self->close() : self->onRead(error);
                if (self->phase_ == Phase::Idle)
                    self->beginRequest();
                self->parseBuffered();
            });
    }

    void onRead(beast::error_code error)
    {
        if (!error)
            return dispatch();
        if (expired_)
            return refuse(plainReply(408, "request took too long\n"));
        if (parser_->overBudget)
            return refuse(shared_.limits.bodiesBusy);
        if (error == http::error::end_of_stream || error == asio::error::eof || error == asio::error::connection_reset
            || error == asio::error::operation_aborted)
            return close();
        if (error == http::error::header_limit || error == http::error::buffer_overflow)
            return refuse(parser_->lineDone ? plainReply(431, "request headers too long\n")
                                            : plainReply(414, "request too long\n"));
        if (error == http::error::body_limit)
            return refuse(plainReply(413, "request body too long\n"));
        if (error.category() == beast::error_code(http::error::bad_method).category())
            return refuse({ 400, nullptr, {}, {} });
        close();
    }

    void dispatch()
    {
        phase_ = Phase::Serving;
        disarm();
        keepAlive_ = parser_->keep_alive();
        // HTTP/1.0 closes unless the reply says it stays open.
        oldKeepAlive_ = keepAlive_ && parser_->version < 11;
        linger_ = false;
        head_ = parser_->method == http::verb::head;
        HttpRequest request;
        request.method = parser_->method == http::verb::get ? HttpMethod::Get
            : head_                                         ? HttpMethod::Head
            : parser_->method == http::verb::post           ? HttpMethod::Post
                                                            : HttpMethod::Other;
        request.methodName = std::move(parser_->methodName);
        request.target = std::move(parser_->target);
        request.body = std::move(parser_->body);
        splitTarget(request.target, request.path, request.parameters);
        request.port = port_;
        request.localAddress = local_;
        request.peerAddress = peer_;
        if (engine::logs(engine::LogLevel::Info))
            logged_ = escapedForLog(request.methodName, 16) + " " + loggedTarget(request);
        // Only the connection is captured, so the answer needs no allocation;
        // it is moved on, so the thread that answered keeps no hold on it.
        shared_.service.serve(request, HttpAnswer([self = shared_from_this()](HttpReply reply) mutable {
            auto executor = self->loop_.context().get_executor();
            if (executor.running_in_this_thread())
                return self->send(std::move(reply));
            Connection* connection = self.get();
            asio::post(executor, [self = std::move(self), connection, reply = std::move(reply)]() mutable {
                connection->send(std::move(reply));
            });
        }));
    }

    // Answers a request that is not read whole, and closes.
    void refuse(HttpReply reply)
    {
        keepAlive_ = false;
        linger_ = true;
        head_ = false;
        // Logged as a routed request is, so that no player's secret reaches
        // the log from a request refused before it was routed.
        if (engine::logs(engine::LogLevel::Info)) {
            if (parser_ && parser_->lineDone) {
                HttpRequest request;
                request.target = parser_->target;
                splitTarget(request.target, request.path, request.parameters);
                logged_ = escapedForLog(parser_->methodName, 16) + " " + loggedTarget(request);
            } else {
                logged_ = "- -";
            }
        }
        send(std::move(reply));
    }

    void send(HttpReply reply)
    {
        if (phase_ == Phase::Closing)
            return;
        if (engine::logs(engine::LogLevel::Info)) {
            double milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
            LOG_INFO("%s %d %.2f ms", logged_.c_str(), reply.status, milliseconds);
        }
        char number[24];
        auto digits = [&number](auto value) {
            return std::string_view(
                number, static_cast<std::size_t>(std::to_chars(number, std::end(number), value).ptr - number));
        };
        out_.clear();
        out_ += "HTTP/1.1 ";
        out_ += digits(reply.status);
        out_ += ' ';
        out_ += reasonPhrase(reply.status);
        out_ += "\r\n";
        // The headers in the order and the words the game's server always
        // used, so that a reply is the same on the wire byte for byte.
        if (!keepAlive_)
            out_ += "Connection: close\r\n";
        else if (oldKeepAlive_)
            out_ += "Connection: keep-alive\r\n";
        out_ += "Content-Length: ";
        out_ += digits(reply.body.size());
        out_ += "\r\n";
        if (reply.contentType) {
            out_ += "Content-Type: ";
            out_ += reply.contentType;
            out_ += "\r\n";
        }
        if (keepAlive_)
            out_ += "Keep-Alive: timeout=5, max=100000\r\n";
        out_ += reply.extraHeaders;
        out_ += "\r\n";
        if (!head_)
            out_ += reply.body;
        phase_ = Phase::Writing;
        arm(shared_.limits.transfer);
        if (!keepAlive_) {
            // Held back for the close that follows, so that the reply and
            // the end of the connection leave in one packet.
            socket_.async_send(
                asio::buffer(out_), MSG_MORE, [self = shared_from_this()](beast::error_code error, std::size_t sent) {
                    if (error || sent == self->out_.size())
                        return self->written(error);
                    asio::async_write(self->socket_, asio::buffer(self->out_) + sent,
                        [self](beast::error_code rest, std::size_t) { self->written(rest); });
                });
            return;
        }
        // Nagle's algorithm holds a write back only while an earlier one is
        // unanswered, which a connection's first reply never is: the option
        // is set for the connections that stay.
        if (answered_ && !noDelay_) {
            beast::error_code ignored;
            socket_.set_option(tcp::no_delay(true), ignored);
            noDelay_ = true;
        }
        answered_ = true;
        asio::async_write(socket_, asio::buffer(out_),
            [self = shared_from_this()](beast::error_code error, std::size_t) { self->written(error); });
    }

    void written(beast::error_code error)
    {
        if (error)
            return close();
        if (!keepAlive_)
            return finish();
        disarm();
        if (out_.capacity() > 16384)
            std::string().swap(out_);
        waitForRequest();
    }

    // Closes after a reply that ends the connection. A client that sent its
    // request whole and nothing after it has nothing in flight that a close
    // could turn into a reset, so it is closed at once; any other lingers.
    void finish()
    {
        if (linger_ || !drained_ || buffer_.size() > 0)
            return close();
        phase_ = Phase::Closing;
        parser_.reset();
        beast::error_code ignored;
        socket_.close(ignored);
        disarm();
    }

    // Says it is done sending, then drops what the client still sends for a
    // short while, so that the client reads the reply before the close.
    void close()
    {
        if (phase_ == Phase::Closing)
            return;
        phase_ = Phase::Closing;
        parser_.reset(); // what it held of a body is given back now, not after the linger
        beast::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        arm(lingerTime);
        drain(0);
    }
    void drain(std::size_t dropped)
    {
        static thread_local char sink[4096];
        if (expired_ || dropped > 1024 * 1024) {
            beast::error_code ignored;
            socket_.close(ignored);
            disarm();
            return;
        }
        socket_.async_read_some(
            asio::buffer(sink), [self = shared_from_this(), dropped](beast::error_code error, std::size_t got) {
                if (error) {
                    beast::error_code ignored;
                    self->socket_.close(ignored);
                    self->disarm();
                    return;
                }
                self->drain(dropped + got);
            });
    }

    Shared& shared_;
    Loop& loop_;
    std::size_t place_ = 0;
    tcp::socket socket_;
    Clock::time_point deadline_ = Clock::time_point::max();
    bool expired_ = false;
    beast::flat_buffer buffer_;
    std::optional<RequestParser> parser_;
    std::string out_;
    std::string logged_;
    Phase phase_ = Phase::Idle;
    bool keepAlive_ = true;
    bool oldKeepAlive_ = false; // an HTTP/1.0 client asked to keep the connection
    bool answered_ = false; // a reply has gone out on the connection
    bool noDelay_ = false;
    bool linger_ = false; // the request was refused before it was read whole
    bool drained_ = false; // the last read took all the socket had
    bool head_ = false;
    int port_;
    std::string peer_;
    std::string local_;
    Clock::time_point started_ = Clock::now();
};

void shareThePort(tcp::acceptor& acceptor, beast::error_code& cause)
{
    int on = 1;
    if (::setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0)
        cause.assign(errno, beast::system_category());
}

tcp protocolOf(int fd)
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return address.ss_family == AF_INET6 ? tcp::v6() : tcp::v4();
}

Loop::Loop(Shared& shared, const std::vector<Listener>& listeners, std::size_t thread)
    : shared_(shared)
{
    for (const Listener& listener : listeners) {
        int fd = listener.descriptors[thread % listener.descriptors.size()];
        auto accepting = std::make_unique<Accepting>(context_, listener.port);
        accepting->acceptor.assign(protocolOf(fd), ::dup(fd));
        beast::error_code ignored;
        auto address = accepting->acceptor.local_endpoint(ignored).address();
        if (!address.is_unspecified())
            accepting->local = address.to_string();
        accepting_.push_back(std::move(accepting));
    }
}

void Loop::run()
{
    for (auto& accepting : accepting_)
        acceptNext(*accepting);
    sweep();
    context_.run();
}

void Loop::strike(std::size_t place)
{
    connections_[place] = connections_.back();
    connections_[place]->moveTo(place);
    connections_.pop_back();
}

void Loop::sweep()
{
    auto now = Clock::now();
    // A connection the sweep cancels only hears of it later, on this loop.
    for (Connection* connection : connections_)
        connection->expireBy(now);
    sweeper_.expires_after(std::chrono::milliseconds(100));
    sweeper_.async_wait([this](beast::error_code error) {
        if (!error)
            sweep();
    });
}

void Loop::acceptNext(Accepting& accepting)
{
    accepting.acceptor.async_accept(accepting.peer, [this, &accepting](beast::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted)
            return;
        if (error) {
            // Out of descriptors, most likely: wait a little rather than spin.
            accepting.retry.expires_after(std::chrono::milliseconds(50));
            accepting.retry.async_wait([this, &accepting](beast::error_code) { acceptNext(accepting); });
            return;
        }
        beast::error_code ignored;
        std::string peer = accepting.peer.address().to_string();
        if (shared_.admit(peer)) {
            auto connection = std::make_shared<Connection>(
                shared_, *this, std::move(socket), accepting.port, std::move(peer), accepting.local);
            connection->start();
        } else {
            shared_.sayRefused(peer);
            socket.close(ignored);
        }
        acceptNext(accepting);
    });
}

} // namespace

struct HttpServer::Impl {
    Impl(HttpLimits limits, HttpService& service)
        : shared(limits, service)
    {
    }
    ~Impl()
    {
        for (const Listener& listener : listeners)
            for (int fd : listener.descriptors)
                ::close(fd);
    }

    Shared shared;
    std::vector<Listener> listeners;
    std::vector<std::unique_ptr<Loop>> loops;
    std::vector<std::thread> threads;
    std::mutex stopping;
    bool stopped = false;
};

HttpServer::HttpServer(HttpLimits limits, HttpService& service)
    : impl_(std::make_unique<Impl>(limits, service))
{
}

HttpServer::~HttpServer()
{
    stop();
    wait();
}

bool HttpServer::listen(const std::string& address, int port, std::string& error)
{
    auto fail = [&](const beast::error_code& cause) {
        error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + cause.message()
            + " (is another server running there?)";
        return false;
    };
    beast::error_code cause;
    auto ip = asio::ip::make_address(address, cause);
    if (cause) {
        error = "cannot listen on " + address + ": it is not an IP address";
        return false;
    }
    asio::io_context setup;
    tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    int threads = std::max(1, impl_->shared.limits.threads);
    Listener listener;
    listener.port = port;
    auto closeAll = [&] {
        for (int fd : listener.descriptors)
            ::close(fd);
    };
    // SO_REUSEADDR lets a restarted server take its ports back at once.
    // The threads' sockets share the port through SO_REUSEPORT, which the
    // first socket takes only once it is bound alone: a second server,
    // binding its own first socket without it, finds the port taken instead
    // of sharing it unnoticed.
    for (int thread = 0; thread < threads; ++thread) {
        tcp::acceptor acceptor(setup);
        acceptor.open(endpoint.protocol(), cause);
        if (!cause)
            acceptor.set_option(tcp::acceptor::reuse_address(true), cause);
        if (!cause && thread > 0)
            shareThePort(acceptor, cause);
        if (!cause)
            acceptor.bind(endpoint, cause);
        if (!cause && thread == 0 && threads > 1)
            shareThePort(acceptor, cause);
        if (!cause)
            acceptor.listen(impl_->shared.limits.backlog, cause);
        if (cause) {
            closeAll();
            return fail(cause);
        }
        listener.descriptors.push_back(acceptor.release(cause));
    }
    impl_->listeners.push_back(std::move(listener));
    return true;
}

void HttpServer::start()
{
    std::lock_guard guard(impl_->stopping);
    if (impl_->stopped || !impl_->loops.empty())
        return;
    for (int i = 0; i < std::max(1, impl_->shared.limits.threads); ++i)
        impl_->loops.push_back(std::make_unique<Loop>(impl_->shared, impl_->listeners, static_cast<std::size_t>(i)));
    // A loop stopped before it runs returns at once from run(), so a stop()
    // that comes before a thread is under way still ends it.
    for (std::size_t i = 0; i < impl_->loops.size(); ++i)
        impl_->threads.emplace_back([loop = impl_->loops[i].get(), i] {
            nameThisThread("http-" + std::to_string(i));
            loop->run();
        });
}

void HttpServer::stop()
{
    std::lock_guard guard(impl_->stopping);
    impl_->stopped = true;
    for (auto& loop : impl_->loops)
        loop->stop();
}

void HttpServer::wait()
{
    for (std::thread& thread : impl_->threads)
        if (thread.joinable())
            thread.join();
    impl_->threads.clear();
}

int HttpServer::openConnections() const
{
    return impl_->shared.open.load();
}

} // namespace server
