#include "launch/GameServices.h"

#include "engine/Director.h"
#include "engine/Settings.h"
#include "host/DesktopHost.h"
#include "online/OnlineLeaderboard.h"
#include "shell/SettingsKeys.h"
#if SNAKE_WITH_CURL
#include "engine/net/CurlHttpClient.h"
#endif

namespace {

#if !SNAKE_WITH_CURL
// A build without curl has no HTTP of its own: each request fails, during
// the next frame as a real reply would, until a host gives its transport.
class NoHttpClient final : public engine::HttpClient {
public:
    void send(engine::HttpRequest request) override
    {
        ++*inFlight_;
        // A task still queued when the client is gone delivers nothing.
        std::weak_ptr<int> inFlight = inFlight_;
        engine::Director::instance().runOnMainThread([inFlight, request = std::move(request)] {
            auto count = inFlight.lock();
            if (!count)
                return;
            --*count;
            engine::HttpResponse response;
            response.url = request.url;
            response.tag = request.tag;
            response.errorMessage = "no HTTP transport: the game is built without curl and the host gave none";
            if (request.onReply)
                request.onReply(response);
        });
    }
    void setConnectTimeout(std::chrono::milliseconds timeout) override { connectTimeout_ = timeout; }
    std::chrono::milliseconds connectTimeout() const override { return connectTimeout_; }
    int requestsInFlight() const override { return *inFlight_; }

private:
    std::chrono::milliseconds connectTimeout_ { 30'000 };
    std::shared_ptr<int> inFlight_ = std::make_shared<int>(0);
};
#endif

} // namespace

std::unique_ptr<engine::HttpClient> createGameHttpClient()
{
#if SNAKE_WITH_CURL
    return std::make_unique<engine::CurlHttpClient>(
        [](std::function<void()> task) { engine::Director::instance().runOnMainThread(std::move(task)); });
#else
    return std::make_unique<NoHttpClient>();
#endif
}

void useGameLeaderboard(DesktopHost& host)
{
    host.setOnlineSource([](DesktopHost::OnlinePartShown shown) {
        OnlineLeaderboard::fetch(engine::Settings::instance().get(SettingsKey::uid), std::move(shown));
    });
    host.setLevelSource([] { return engine::Settings::instance().get(SettingsKey::level); });
}
