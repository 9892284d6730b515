// The host activity of the library: each of the five calls goes to the
// function the embedder gave at create, with its context. An embedder that
// gives showMessage gets the game's own leaderboard: the scores are kept in
// the writable directory and the leaderboard key shows them, with the game
// server's best players, in its box.
#pragma once

#include "embed/snake_tavrin.h"
#include "host/DesktopHost.h"
#include "host/HostActivity.h"

#include <memory>

class CallbackHost final : public HostActivity {
public:
    // `calls` whole, the ones a host leaves out null.
    explicit CallbackHost(const SnakeHostCalls& calls);

    void hideBannerAds() override;
    void showUrl(const std::string& url) override;
    void showLeaderBoard() override;
    void submitScore(int gameType, int score) override;
    void openProApp() override;

private:
    SnakeHostCalls calls_;
    // The game's own leaderboard, when the embedder shows messages.
    std::unique_ptr<DesktopHost> leaderboard_;
};
