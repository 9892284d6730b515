/*
 * Keeps each request under a rising id from the moment it goes to the host's transport until an
 * answer, a failure or a passed deadline ends it. All three endings meet in finish, which takes
 * the request out of the map and posts its reply, so the call-back runs from the task queue and
 * not inside the host's call. Time moves only through advance; without it no deadline passes.
 */
#include "engine/HostHttpClient.h"

#include "engine/Log.h"

#include <algorithm>
#include <cassert>

namespace engine {

namespace {

// Enough to name a late second answer as such; older ids are "unknown".
constexpr std::size_t rememberedFinishedIds = 256;

} // namespace

// The replies handed to the frame queue and not yet delivered.
struct HostHttpClient::State {
    int delivering = 0;
};

HostHttpClient::HostHttpClient(Transport transport, Cancel cancel, TaskPoster post)
    : transport_(std::move(transport))
    , cancel_(std::move(cancel))
    , post_(std::move(post))
    , state_(std::make_shared<State>())
{
    assert(transport_ && post_);
}

HostHttpClient::~HostHttpClient()
{
    // The map is emptied first, so a host that answers from inside the cancel call is refused and
    // cannot alter the map being walked.
    auto pending = std::exchange(pending_, {});
    if (cancel_) {
        for (const auto& [id, request] : pending)
            cancel_(id);
    }
}

void HostHttpClient::send(HttpRequest request)
{
    std::int64_t id = nextId_++;
    Outgoing outgoing;
    outgoing.id = id;
    outgoing.method = request.method();
    static const std::string noBody;
    if (request.body)
        outgoing.headers.emplace_back("Content-Type", request.body->contentType);
    outgoing.connectTimeout = connectTimeout_;
    outgoing.transferTimeout = transferTimeout_;
    // Stored before the transport runs, so the id already waits if the host answers within the
    // call. A request sent at 5 s with a limit of 60 s gets the deadline 65.
    auto [entry, inserted] = pending_.emplace(
        id, Pending { std::move(request), now_ + std::chrono::duration<double>(transferTimeout_).count() });
    assert(inserted);
    (void)inserted;
    const HttpRequest& kept = entry->second.request;
    // These pointers lead into the map entry, which finish erases; a host answering inside the
    // call must be done with them by then.
    outgoing.url = &kept.url;
    outgoing.body = kept.body ? &kept.body->bytes : &noBody;
    transport_(outgoing);
}

int HostHttpClient::requestsInFlight() const
{
    return static_cast<int>(pending_.size()) + state_->delivering;
}

std::string HostHttpClient::whyNotWaiting(std::int64_t id) const
{
    if (std::find(finished_.begin(), finished_.end(), id) != finished_.end())
        return "request " + std::to_string(id) + " is answered already, or was given up";
    return "no request " + std::to_string(id) + " was handed out";
}

Result<void> HostHttpClient::answer(std::int64_t id, long status, std::string body)
{
    if (!isWaiting(id))
        return makeError(whyNotWaiting(id));
    // A refused answer returns before finish, so the request goes on waiting and its deadline
    // still stands.
    if (status < 100 || status > 599)
        return makeError("the status " + std::to_string(status) + " is no HTTP status (100 to 599)");
    if (body.size() > maximumBodySize)
        return makeError("the body of " + std::to_string(body.size()) + " bytes is over the limit of "
            + std::to_string(maximumBodySize));
    HttpResponse response;
    response.status = status;
    // A 404 is delivered like any reply, body included, but with succeeded false and a message
    // naming the status.
    response.succeeded = status >= 200 && status <= 299;
    if (!response.succeeded)
        response.errorMessage = "HTTP status " + std::to_string(status);
    response.body = std::move(body);
    return finish(id, std::move(response));
}

Result<void> HostHttpClient::fail(std::int64_t id, std::string reason)
{
    if (!isWaiting(id))
        return makeError(whyNotWaiting(id));
    HttpResponse response;
    response.errorMessage = reason.empty() ? "the host's transfer failed" : std::move(reason);
    return finish(id, std::move(response));
}

Result<void> HostHttpClient::finish(std::int64_t id, HttpResponse response)
{
    // The id must be waiting: the lookup is used unchecked, and callers test it first.
    auto found = pending_.find(id);
    HttpRequest request = std::move(found->second.request);
    pending_.erase(found);
    finished_.push_back(id);
    if (finished_.size() > rememberedFinishedIds)
        finished_.pop_front();
    response.url = request.url;
    response.tag = request.tag;
    if (!response.succeeded)
        LOG_WARNING("http: %s %s failed: %s", request.method(), request.url.c_str(), response.errorMessage.c_str());
    // The request leaves pending_ and is counted here instead, so requestsInFlight includes it
    // until its delivery runs.
    ++state_->delivering;
    std::weak_ptr<State> state = state_;
    post_([state, onReply = std::move(request.onReply), response = std::move(response)] {
        auto alive = state.lock();
        if (!alive)
            return;
        // Lowered before the call-back, so a handler that asks for the requests in flight does not
        // count its own.
        --alive->delivering;
        if (onReply)
            onReply(response);
    });
    return {};
}

void HostHttpClient::advance(double seconds)
{
    now_ += seconds;
    // finish erases from pending_, so the late ids are gathered before any is ended.
    std::vector<std::int64_t> late;
    for (const auto& [id, pending] : pending_) {
        if (pending.deadline <= now_)
            late.push_back(id);
    }
    for (std::int64_t id : late) {
        HttpResponse response;
        response.errorMessage = "the host did not answer in time";
        (void)finish(id, std::move(response));
        if (cancel_)
            cancel_(id);
    }
}

} // namespace engine
