// An HTTP client whose replies the test writes: it keeps every request sent
// and delivers a reply to one of them when told, on the test's thread.
#pragma once

#include "engine/HttpClient.h"

#include <chrono>
#include <string>
#include <vector>

class ScriptedHttpClient final : public engine::HttpClient {
public:
    void send(engine::HttpRequest request) override { requests.push_back(std::move(request)); }
    void setConnectTimeout(std::chrono::milliseconds timeout) override { connectTimeout_ = timeout; }
    std::chrono::milliseconds connectTimeout() const override { return connectTimeout_; }
    int requestsInFlight() const override { return static_cast<int>(requests.size() - replied_); }

    // A completed transfer with this status and body (200 to 299 succeed),
    // and the seconds of its Retry-After (0: none).
    void reply(std::size_t index, std::string body, long status = 200, int retryAfter = 0)
    {
        engine::HttpResponse response;
        response.retryAfter = retryAfter;
        response.url = requests.at(index).url;
        response.tag = requests.at(index).tag;
        response.status = status;
        response.succeeded = status >= 200 && status <= 299;
        response.body = std::move(body);
        deliver(index, response);
    }
    // A transfer that failed before any reply.
    void fail(std::size_t index)
    {
        engine::HttpResponse response;
        response.url = requests.at(index).url;
        response.tag = requests.at(index).tag;
        response.errorMessage = "Couldn't connect to server";
        deliver(index, response);
    }

    std::vector<engine::HttpRequest> requests;

private:
    void deliver(std::size_t index, const engine::HttpResponse& response)
    {
        ++replied_;
        auto onReply = requests.at(index).onReply;
        onReply(response);
    }

    std::chrono::milliseconds connectTimeout_ { 30'000 };
    std::size_t replied_ = 0;
};
