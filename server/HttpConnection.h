// One client's connection: it reads a request, hands it to the service,
// writes the answer, and keeps the connection's deadlines.
#pragma once

#include "server/HttpLoop.h"
#include "server/HttpRequestParser.h"
#include "server/HttpShared.h"

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace server::serving {

// After a refusal, the connection is read (and the bytes dropped) for at most
// this long before it closes, so that the refusal reaches a client that is
// still sending instead of being lost to a reset.
constexpr std::chrono::milliseconds lingerTime { 1000 };

// The status line's words for a status.
const char* reasonPhrase(int status);
// A plain-text reply that closes the connection.
HttpReply plainReply(int status, const char* text);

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
        request.acceptEncoding = std::move(parser_->acceptEncoding);
        request.ifNoneMatch = std::move(parser_->ifNoneMatch);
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

} // namespace server::serving
