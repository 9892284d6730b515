#include "embed/CallbackHost.h"

#include <utility>

void CallbackHost::open()
{
    open_ = true;
    if (waiting_.empty())
        return;
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& reachHost : waiting)
        reachHost();
}

void CallbackHost::call(std::function<void()> reachHost)
{
    if (open_)
        reachHost();
    else
        waiting_.push_back(std::move(reachHost));
}

void CallbackHost::hideBannerAds()
{
    if (calls_.hideBannerAds)
        call([this] { calls_.hideBannerAds(calls_.context); });
}

void CallbackHost::showUrl(const std::string& url)
{
    // The link is kept until the call: the host's `url` lives only as long.
    if (calls_.showUrl)
        call([this, url] { calls_.showUrl(calls_.context, url.c_str()); });
}

void CallbackHost::showLeaderBoard()
{
    if (calls_.showLeaderBoard)
        call([this] { calls_.showLeaderBoard(calls_.context); });
}

void CallbackHost::submitScore(int gameType, int score)
{
    if (calls_.submitScore)
        call([this, gameType, score] { calls_.submitScore(calls_.context, gameType, score); });
}

void CallbackHost::openProApp()
{
    if (calls_.openProApp)
        call([this] { calls_.openProApp(calls_.context); });
}
