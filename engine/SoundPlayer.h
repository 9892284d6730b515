// The sound-effect player: effects are named by file and looked up along the
// resource search paths.
#pragma once

#include <string>

namespace engine {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Decodes the effect ahead of its first play.
    virtual void preload(const std::string& file) = 0;
    // Plays once on a free channel: no looping, pitch 1, pan 0, gain 1.
    virtual void play(const std::string& file) = 0;
};

// Plays nothing; the player in force until a backend installs its own.
class SilentSoundPlayer final : public SoundPlayer {
public:
    void preload(const std::string&) override { }
    void play(const std::string&) override { }
};

} // namespace engine
