/*
 * Passes the game's calls on to one process-wide host activity, which a function-local static
 * owns, setHost fills and host() reads. Each forwarding call asks host() anew, so a replaced host
 * takes effect from the next call.
 */
#include "shell/NativeUtil.h"

#include "engine/Log.h"

namespace {
std::unique_ptr<HostActivity>& installedHost()
{
    // Made on first use, so setHost works even from another file's static initialiser.
    static std::unique_ptr<HostActivity> host;
    return host;
}
} // namespace

void NativeUtil::setHost(std::unique_ptr<HostActivity> host)
{
    installedHost() = std::move(host);
}

HostActivity* NativeUtil::host()
{
    return installedHost().get();
}

void NativeUtil::hideBannerAds()
{
    if (auto* activity = host())
        activity->hideBannerAds();
}

void NativeUtil::showUrl(const std::string& url)
{
    if (auto* activity = host())
        activity->showUrl(url);
}

void NativeUtil::showLeaderBoard()
{
    if (auto* activity = host())
        activity->showLeaderBoard();
}

void NativeUtil::submitScore(int gameType, int score)
{
    LOG_DEBUG("submit score");
    if (auto* activity = host())
        activity->submitScore(gameType, score);
}

void NativeUtil::toProApp()
{
    if (auto* activity = host())
        activity->openProApp();
}
