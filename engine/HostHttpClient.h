// The HTTP client of a host that has its own HTTP stack (a phone's, a
// browser's): each request is handed to the host's transport with an id,
// and the host answers it later by that id. Everything here belongs to the
// main thread, the one the host answers on. The reply is delivered during
// the next frame, as the curl client's are.
#pragma once

#include "engine/HttpClient.h"
#include "engine/Result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class HostHttpClient final : public HttpClient {
public:
    // What the host is handed; valid only during the call.
    struct Outgoing {
        std::int64_t id = 0;
        const char* method = "GET";
        const std::string* url = nullptr;
        std::vector<std::pair<std::string, std::string>> headers;
        const std::string* body = nullptr; // empty for a GET
        std::chrono::milliseconds connectTimeout {};
        std::chrono::milliseconds transferTimeout {};
    };
    using Transport = std::function<void(const Outgoing&)>;
    // Told when the game gives up a request (its time ran out, or the
    // client goes); the host may stop its transfer. May be empty.
    using Cancel = std::function<void(std::int64_t id)>;
    // Queues a task for the next frame (the director's queue).
    using TaskPoster = std::function<void(std::function<void()>)>;

    // As the curl client's: the limits the game's requests are held to.
    static constexpr std::chrono::milliseconds defaultConnectTimeout { 30'000 };
    static constexpr std::chrono::milliseconds defaultTransferTimeout { 60'000 };
    static constexpr std::size_t maximumBodySize = 16 * 1024 * 1024;

    HostHttpClient(Transport transport, Cancel cancel, TaskPoster post);
    // The requests still in flight are cancelled with the host; their
    // reply call-backs are released unrun.
    ~HostHttpClient() override;

    HostHttpClient(const HostHttpClient&) = delete;
    HostHttpClient& operator=(const HostHttpClient&) = delete;

    void send(HttpRequest request) override;
    void setConnectTimeout(std::chrono::milliseconds timeout) override { connectTimeout_ = timeout; }
    std::chrono::milliseconds connectTimeout() const override { return connectTimeout_; }
    void setTransferTimeout(std::chrono::milliseconds timeout) { transferTimeout_ = timeout; }
    int requestsInFlight() const override;

    // Whether request `id` waits for the host's answer; if not, why.
    bool isWaiting(std::int64_t id) const { return pending_.count(id) != 0; }
    std::string whyNotWaiting(std::int64_t id) const;

    // The host's answer: a status (100 to 599) and a body. An id never
    // handed out, one answered already or given up, or a body over the
    // limit, is an error and changes nothing.
    Result<void> answer(std::int64_t id, long status, std::string body);
    // The host could not complete the transfer (no network, refused...).
    Result<void> fail(std::int64_t id, std::string reason);

    // `seconds` pass for the requests in flight: each one that has waited
    // its transfer limit fails, and the host is told to cancel it.
    void advance(double seconds);

private:
    struct Pending {
        HttpRequest request;
        double deadline; // seconds of advance()
    };
    struct State;

    Result<void> finish(std::int64_t id, HttpResponse response);

    Transport transport_;
    Cancel cancel_;
    TaskPoster post_;
    std::chrono::milliseconds connectTimeout_ = defaultConnectTimeout;
    std::chrono::milliseconds transferTimeout_ = defaultTransferTimeout;
    double now_ = 0;
    std::int64_t nextId_ = 1;
    std::map<std::int64_t, Pending> pending_;
    // The ids finished lately, to tell "answered twice" from "never sent".
    std::deque<std::int64_t> finished_;
    // Shared with the queued deliveries, which hold it weakly: a delivery
    // still queued when the client is gone does nothing.
    std::shared_ptr<State> state_;
};

} // namespace engine
