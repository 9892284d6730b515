// The HTTP client the online side uses: GET requests, and POST requests with
// a body, whose replies are handed to the main thread and delivered during a
// frame.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {

struct HttpResponse {
    std::string url;
    std::string tag;
    // True only when the transfer completed and the status is 200 to 299.
    bool succeeded = false;
    long status = 0; // 0 when no reply arrived
    std::string body;
    std::string errorMessage; // why it failed, for the log
    // The seconds a reply's Retry-After asked to wait before asking again;
    // 0 when it has none, or gives a date rather than seconds.
    int retryAfter = 0;
};

// What a POST sends.
struct HttpBody {
    std::string bytes;
    // The media type, as the Content-Type header gives it: our own constant,
    // never text from outside, so it holds no line break.
    std::string contentType;
};

struct HttpRequest {
    std::string url;
    std::string tag; // a label for diagnostics
    // Called once, on the main thread, during a frame.
    std::function<void(const HttpResponse&)> onReply;
    // A request with a body is a POST, one without a GET.
    std::optional<HttpBody> body {};

    const char* method() const { return body ? "POST" : "GET"; }
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual void send(HttpRequest request) = 0;
    virtual void setConnectTimeout(std::chrono::milliseconds timeout) = 0;
    virtual std::chrono::milliseconds connectTimeout() const = 0;
    // Requests sent whose reply has not yet been delivered.
    virtual int requestsInFlight() const = 0;
};

// A client of no network: each request fails with `reason`, on the main
// thread during the next frame as a real reply would; a request still
// queued when the client is gone is dropped.
std::unique_ptr<HttpClient> makeOfflineHttpClient(std::string reason);

} // namespace engine
