// A request as the HTTP layer hands it to the game server, and the reply the
// game server hands back.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

enum class HttpMethod { Get, Head, Post, Other };

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string methodName; // as it came, for the log
    std::string target; // the path and the query, as they came
    std::string path; // percent-decoded
    // Percent-decoded, "+" as a space, in the order they came.
    std::vector<std::pair<std::string, std::string>> parameters;
    // Kept only where a route takes a body (HttpLimits::bodyRoutes); the
    // service may move it out.
    std::string body;
    // As they came (at most 256 bytes each), or empty.
    std::string acceptEncoding;
    std::string ifNoneMatch;
    int port = 0; // the listener's
    // The connection's, valid while serve() runs.
    std::string_view localAddress; // the address the client reached
    std::string_view peerAddress;

    // The first value of that name; null when there is none.
    const std::string* parameter(const char* name) const
    {
        for (const auto& [key, value] : parameters)
            if (key == name)
                return &value;
        return nullptr;
    }
};

struct HttpReply {
    int status = 200;
    const char* contentType = nullptr; // a fixed text; null: no body type is said
    std::string body;
    std::string extraHeaders; // whole lines, each ending in "\r\n"
};

} // namespace server
