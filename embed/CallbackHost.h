// The host activity of the library: each of the five calls goes to the
// function the embedder gave at create, with its context. The interface
// lets the host be called only from inside step, touch and back: a call the
// game makes at any other time (at create, in a render) waits in order, and
// goes to the host when the next of those three opens. An embedder that
// gives showMessage gets the game's own leaderboard: the scores are kept in
// the writable directory and the leaderboard key shows them, with the game
// server's best players, in its box.
#pragma once

#include "embed/snake_tavrin.h"
#include "host/DesktopHost.h"
#include "host/HostActivity.h"

#include <functional>
#include <memory>
#include <vector>

class CallbackHost final : public HostActivity {
public:
    // `calls` whole, the ones a host leaves out null.
    explicit CallbackHost(const SnakeHostCalls& calls);

    // From here the host is called at once, after what waited.
    void open();
    // From here the calls wait again.
    void close() { open_ = false; }

    void hideBannerAds() override;
    void showUrl(const std::string& url) override;
    void showLeaderBoard() override;
    void submitScore(int gameType, int score) override;
    void openProApp() override;

private:
    void call(std::function<void()> reachHost);

    SnakeHostCalls calls_;
    bool open_ = false;
    std::vector<std::function<void()>> waiting_;
    // The game's own leaderboard, when the embedder shows messages.
    std::unique_ptr<DesktopHost> leaderboard_;
};
