// A host that does nothing and keeps every call, for tests and the headless
// driver's dump.
#pragma once

#include "host/HostActivity.h"

#include <string>
#include <variant>
#include <vector>

// One call: the host method's name and its arguments in order, as the dump
// prints it (["submitScore", 3, 120]).
struct HostCall {
    using Argument = std::variant<int, std::string>;
    std::string name;
    std::vector<Argument> arguments;
    friend bool operator==(const HostCall&, const HostCall&) = default;
};

class RecordingHost final : public HostActivity {
public:
    void hideBannerAds() override;
    void showUrl(const std::string& url) override;
    void showLeaderBoard() override;
    void submitScore(int gameType, int score) override;
    void openProApp() override;

    const std::vector<HostCall>& calls() const { return calls_; }
    // The calls since the last take, in order.
    std::vector<HostCall> takeCalls();

private:
    std::vector<HostCall> calls_;
};
