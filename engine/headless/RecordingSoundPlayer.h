// A sound-effect player that plays nothing and remembers every request, for
// tests and the headless driver.
#pragma once

#include "engine/SoundPlayer.h"

#include <string>
#include <vector>

namespace engine {

class RecordingSoundPlayer final : public SoundPlayer {
public:
    void preload(const std::string& file) override { preloaded_.push_back(file); }
    void play(const std::string& file) override { played_.push_back(file); }

    const std::vector<std::string>& preloaded() const { return preloaded_; }
    const std::vector<std::string>& played() const { return played_; }
    // The effects played since the last call, in order.
    std::vector<std::string> takePlayed() { return std::exchange(played_, {}); }

private:
    std::vector<std::string> preloaded_;
    std::vector<std::string> played_;
};

} // namespace engine
