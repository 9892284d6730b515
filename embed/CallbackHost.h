// The host activity of the library: each of the five calls goes to the
// function the embedder gave at create, with its context. The interface
// lets the host be called only from inside step, touch and back: a call the
// game makes at any other time (at create, in a render) waits in order, and
// goes to the host when the next of those three opens.
#pragma once

#include "embed/snake_tavrin.h"
#include "host/HostActivity.h"

#include <functional>
#include <vector>

class CallbackHost final : public HostActivity {
public:
    explicit CallbackHost(const SnakeHostCalls& calls)
        : calls_(calls)
    {
    }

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
};
