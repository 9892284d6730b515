/*
 * Passes the game's requests to the embedder's functions, directly while open and through a queue
 * while closed. Each request is checked for a function to receive it before it is wrapped in a
 * closure for call, so nothing absent is queued. The leaderboard made in the constructor changes
 * the route: where it exists, it takes over the showing and also gets the scores.
 */
#include "embed/CallbackHost.h"

#include "engine/TextWrap.h"
#include "launch/GameServices.h"

#include <utility>

CallbackHost::CallbackHost(const SnakeHostCalls& calls)
    : calls_(calls)
{
    if (!calls_.showMessage)
        return;
    // Wrapped as the desktop game's boxes are, so that the box is about as
    // wide as the game's window.
    leaderboard_ = std::make_unique<DesktopHost>([calls](const std::string& title, const std::string& text) {
        constexpr std::size_t columns = 60;
        calls.showMessage(calls.context, title.c_str(), engine::wrapText(text, columns).c_str());
    });
    useGameLeaderboard(*leaderboard_);
}

void CallbackHost::open()
{
    open_ = true;
    if (waiting_.empty())
        return;
    // Moved out first, so that a request or a close made during the loop cannot alter the vector
    // being walked.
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
    if (leaderboard_)
        call([this] { leaderboard_->showLeaderBoard(); });
    else if (calls_.showLeaderBoard)
        call([this] { calls_.showLeaderBoard(calls_.context); });
}

void CallbackHost::submitScore(int gameType, int score)
{
    // Handed over at once even while closed; only the embedder's own function waits.
    if (leaderboard_)
        leaderboard_->submitScore(gameType, score);
    if (calls_.submitScore)
        call([this, gameType, score] { calls_.submitScore(calls_.context, gameType, score); });
}

void CallbackHost::openProApp()
{
    if (calls_.openProApp)
        call([this] { calls_.openProApp(calls_.context); });
}
