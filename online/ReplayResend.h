// The replays the game server asked to have again later ("try later": its
// queue was full, or our address had claimed its share of its time): kept
// in the data directory beside the settings, one file each ("resend-N.strq":
// the time it was kept and the player id it goes under on one line, then
// the replay's bytes), and sent again one at a time with a growing wait,
// never shorter than the server's Retry-After, in this run and in the next,
// until the server gives a verdict (verified, refused or an unknown player).
// At most `mostKept`, each at most `longestKept` seconds old; the oldest go
// first. The waits are game time, kept by the engine's actions on the
// running scene, so a headless run is the same every time; nothing is sent
// while the game is in the background. Main thread only.
#pragma once

#include "engine/Result.h"
#include "online/ReplayVerdict.h"

#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ReplayResend {
public:
    static constexpr std::size_t mostKept = 8;
    static constexpr std::time_t longestKept = 7 * 24 * 60 * 60;
    // Seconds of game time before the first try again, and the longest
    // wait that doubling it reaches.
    static constexpr double firstWait = 30;
    static constexpr double longestWait = 60 * 60;
    // Between two kept replays that both got their verdict.
    static constexpr double nextGap = 1;

    // How one replay goes out again: `done` is called with what its reply said.
    using Done = std::function<void(const engine::Result<ReplayVerdict>& verdict)>;
    using Send = std::function<void(const std::string& uid, const std::string& replay, Done done)>;
    // How the current time is read, for the age of a kept replay.
    using Now = std::function<std::time_t()>;

    explicit ReplayResend(
        Send send, Now now = [] { return std::time(nullptr); });

    // At launch: the replays an earlier run kept are sent again after the first wait.
    void resume();
    // The server asked for this replay again later, after `retryAfter` seconds (0: it said none).
    void keep(const std::string& uid, const std::string& replay, int retryAfter);

    // The kept files, oldest first, after dropping those too old or damaged.
    std::vector<std::string> keptFiles();
    bool sending() const { return sending_; }
    double currentWait() const { return wait_; }

private:
    struct Kept {
        std::time_t time = 0;
        std::string uid;
        std::string replay;
    };

    void schedule(double seconds);
    void sendNext();
    void settle(const std::string& path, const engine::Result<ReplayVerdict>& verdict);
    engine::Result<Kept> read(const std::string& path);

    Send send_;
    Now now_;
    double wait_ = firstWait;
    bool sending_ = false;
    bool scheduled_ = false;
    // Ends the call-backs of actions still scheduled when this is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
