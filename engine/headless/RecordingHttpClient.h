// The headless driver's HTTP client: it passes every call on to the real
// client and keeps a list of the requests sent, for the driver's dump.
#pragma once

#include "engine/HttpClient.h"

#include <cassert>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class RecordingHttpClient final : public HttpClient {
public:
    struct SentRequest {
        std::string url;
        std::string tag;
        // Empty for a GET; "POST" with the length of its body otherwise.
        std::string method {};
        std::size_t bytes = 0;
        bool operator==(const SentRequest&) const = default;
    };

    explicit RecordingHttpClient(std::unique_ptr<HttpClient> inner)
        : inner_(std::move(inner))
    {
        assert(inner_);
    }

    // Recorded before it is passed on, so that the list keeps the order of
    // sending even when a reply handler sends the next request.
    void send(HttpRequest request) override
    {
        if (request.body)
            sent_.push_back({ request.url, request.tag, request.method(), request.body->bytes.size() });
        else
            sent_.push_back({ request.url, request.tag });
        inner_->send(std::move(request));
    }
    void setConnectTimeout(std::chrono::milliseconds timeout) override { inner_->setConnectTimeout(timeout); }
    std::chrono::milliseconds connectTimeout() const override { return inner_->connectTimeout(); }
    int requestsInFlight() const override { return inner_->requestsInFlight(); }

    // The requests sent since the last call, oldest first; the list starts
    // again empty.
    std::vector<SentRequest> takeSentRequests() { return std::exchange(sent_, {}); }

private:
    std::unique_ptr<HttpClient> inner_;
    std::vector<SentRequest> sent_;
};

} // namespace engine
