// What the game asks of the platform it runs in: the five calls of the host
// activity. None answers anything; the game goes on as if each returned at
// once. Called on the main thread only.
#pragma once

#include <string>

class HostActivity {
public:
    virtual ~HostActivity() = default;
    // Hides the banner-ad view if there is one; the game never shows it.
    virtual void hideBannerAds() = 0;
    // Opens a link outside the game.
    virtual void showUrl(const std::string& url) = 0;
    virtual void showLeaderBoard() = 0;
    // A finished game's score for the platform's leaderboard.
    virtual void submitScore(int gameType, int score) = 0;
    // Leads the player to the premium edition.
    virtual void openProApp() = 0;
};
