/*
 * Builds the HTTP client the game is started with and connects the host's leaderboard box to the
 * online fetch and the saved settings. The two sources given to the host are callbacks, so nothing
 * is fetched or read when they are installed.
 */
#include "launch/GameServices.h"

#include "engine/Director.h"
#include "engine/Settings.h"
#include "host/DesktopHost.h"
#include "online/OnlineLeaderboard.h"
#include "shell/SettingsKeys.h"
#if SNAKE_WITH_CURL
#include "engine/net/CurlHttpClient.h"
#endif

std::unique_ptr<engine::HttpClient> createGameHttpClient()
{
#if SNAKE_WITH_CURL
    return std::make_unique<engine::CurlHttpClient>(
        [](std::function<void()> task) { engine::Director::instance().runOnMainThread(std::move(task)); });
#else
    // No HTTP of its own: each request fails until a host gives its transport.
    return engine::makeOfflineHttpClient("no HTTP transport: the game is built without curl and the host gave none");
#endif
}

void useGameLeaderboard(DesktopHost& host)
{
    // The id is read at each call, so one stored after startup is used by the next fetch.
    host.setOnlineSource([](DesktopHost::OnlinePartShown shown) {
        OnlineLeaderboard::fetch(engine::Settings::instance().get(SettingsKey::uid), std::move(shown));
    });
    host.setLevelSource([] { return engine::Settings::instance().get(SettingsKey::level); });
}
