// The sound player of the library: the game's effects are only queued, by
// name, for the host to take and play with its own audio.
#pragma once

#include "engine/SoundPlayer.h"

#include <cstddef>
#include <deque>
#include <string>

class QueuedSoundPlayer final : public engine::SoundPlayer {
public:
    // A host that never takes its sounds (one without audio) must not make
    // the queue grow for as long as the game runs; a second's worth of the
    // busiest play is far below this, so a host that takes them every frame
    // never loses one.
    static constexpr std::size_t capacity = 256;

    // The host decodes its sounds itself.
    void preload(const std::string&) override { }
    // Past the capacity the oldest effect is dropped: it is long stale.
    void play(const std::string& file) override
    {
        if (queued_.size() == capacity)
            queued_.pop_front();
        queued_.push_back(file);
    }

    std::deque<std::string>& queued() { return queued_; }

private:
    std::deque<std::string> queued_;
};
