// The host activity of the library: each of the five calls goes to the
// function the embedder gave at create, with its context.
#pragma once

#include "embed/snake_tavrin.h"
#include "host/HostActivity.h"

class CallbackHost final : public HostActivity {
public:
    explicit CallbackHost(const SnakeHostCalls& calls)
        : calls_(calls)
    {
    }

    void hideBannerAds() override;
    void showUrl(const std::string& url) override;
    void showLeaderBoard() override;
    void submitScore(int gameType, int score) override;
    void openProApp() override;

private:
    SnakeHostCalls calls_;
};
