// The HTTP server's parser of requests.
#pragma once

#include "server/HttpShared.h"

#include <algorithm>
#include <atomic>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <charconv>
#include <cstddef>
#include <string>

namespace server::serving {

// Keeps only what the game server reads of a request: its method and its
// target. Headers are looked at and dropped (the parser itself follows
// "Connection" and the body's length; the web game's two are kept, cut
// short), and a body is counted and dropped, so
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
    // The two fields the web game's files are sent by (server/WebGame.h),
    // each cut short: no browser sends a longer one.
    std::string acceptEncoding;
    std::string ifNoneMatch;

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
        if (field == http::field::accept_encoding)
            acceptEncoding.assign(value.data(), std::min<std::size_t>(value.size(), 256));
        if (field == http::field::if_none_match)
            ifNoneMatch.assign(value.data(), std::min<std::size_t>(value.size(), 256));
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

} // namespace server::serving
