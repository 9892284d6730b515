// The HTTP client of the desktop and headless builds: GET and POST transfers
// run on one network thread with libcurl, and each reply comes back as a
// main-thread task.
#pragma once

#include "engine/HttpClient.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace engine {

// Everything here but the task poster belongs to the main thread, the thread
// that runs the posted tasks: send, the time-out, requestsInFlight and the
// destructor. A reply is delivered only while the client is alive; a task
// that runs after the client is gone does nothing.
class CurlHttpClient final : public HttpClient {
public:
    // Queues a task for the main thread. The network thread calls it, so it
    // must be safe to call from any thread, and it must stay callable until
    // the client's destructor has returned.
    using TaskPoster = std::function<void(std::function<void()>)>;

    // Shorter than the whole transfer's limit, so that a host that never
    // answers fails as unreachable before the transfer as a whole runs out.
    static constexpr std::chrono::milliseconds defaultConnectTimeout { 30'000 };
    // The limit on one transfer from start to last byte. The game never
    // changes it; tests shorten it to see a silent server fail quickly.
    static constexpr std::chrono::milliseconds defaultTransferTimeout { 60'000 };
    // The largest reply body accepted: far above a promotion image, and it
    // stops a broken or hostile server from filling memory.
    static constexpr std::size_t maximumBodySize = 16 * 1024 * 1024;

    explicit CurlHttpClient(TaskPoster postToMainThread);
    // Aborts the transfers in flight and joins the network thread; their
    // reply call-backs are released here, unrun.
    ~CurlHttpClient() override;

    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void send(HttpRequest request) override;
    // Applies to requests sent afterwards.
    void setConnectTimeout(std::chrono::milliseconds timeout) override;
    std::chrono::milliseconds connectTimeout() const override;
    // Applies to requests sent afterwards.
    void setTransferTimeout(std::chrono::milliseconds timeout);
    int requestsInFlight() const override;

private:
    struct PendingReplies;
    class NetworkThread;

    std::chrono::milliseconds connectTimeout_ = defaultConnectTimeout;
    std::chrono::milliseconds transferTimeout_ = defaultTransferTimeout;
    // Shared with the posted tasks, which hold it weakly: when the client is
    // destroyed it goes, and a task still queued finds nothing to deliver to.
    std::shared_ptr<PendingReplies> pendingReplies_;
    std::unique_ptr<NetworkThread> networkThread_;
};

} // namespace engine
