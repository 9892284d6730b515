/*
 * Forwards the game's requests to the embedder's function table; a null entry makes its request do
 * nothing.
 */
#include "embed/CallbackHost.h"

void CallbackHost::hideBannerAds()
{
    if (calls_.hideBannerAds)
        calls_.hideBannerAds(calls_.context);
}

void CallbackHost::showUrl(const std::string& url)
{
    // The pointer is url's own buffer, so the embedder must copy text it keeps.
    if (calls_.showUrl)
        calls_.showUrl(calls_.context, url.c_str());
}

void CallbackHost::showLeaderBoard()
{
    if (calls_.showLeaderBoard)
        calls_.showLeaderBoard(calls_.context);
}

void CallbackHost::submitScore(int gameType, int score)
{
    if (calls_.submitScore)
        calls_.submitScore(calls_.context, gameType, score);
}

void CallbackHost::openProApp()
{
    if (calls_.openProApp)
        calls_.openProApp(calls_.context);
}
