/*
 * Each host method appends its name and arguments to one shared list in call order, and nothing
 * else happens; taking the list swaps in an empty one, so no call is returned by two takes.
 */
#include "host/RecordingHost.h"

#include <utility>

void RecordingHost::hideBannerAds()
{
    calls_.push_back({ "hideBannerAds", {} });
}

void RecordingHost::showUrl(const std::string& url)
{
    calls_.push_back({ "showUrl", { url } });
}

void RecordingHost::showLeaderBoard()
{
    calls_.push_back({ "showLeaderBoard", {} });
}

void RecordingHost::submitScore(int gameType, int score)
{
    calls_.push_back({ "submitScore", { gameType, score } });
}

void RecordingHost::openProApp()
{
    calls_.push_back({ "openProApp", {} });
}

std::vector<HostCall> RecordingHost::takeCalls()
{
    return std::exchange(calls_, {});
}
