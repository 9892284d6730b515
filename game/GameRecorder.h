// Writes down the game on a game screen as it is played: what it started
// from and every input that reached the screen, each with the frame it came
// on, so that the game can be played again to the tick. Recording reads the
// generator and the settings and changes neither.
#pragma once

#include "replay/Replay.h"

#include <cstdint>
#include <optional>

class GameRecorder {
public:
    // The game screen is being made, before it draws its first random
    // number: the generator's state, the stored level and game type, and with
    // `resume` the saved record it continues, as the store holds it.
    void begin(bool resume);
    // A key code, the app going to the background, the window losing the
    // focus: each on the frame it came on, after the frames run so far.
    // Nothing is recorded before begin or after the end.
    void record(replay::InputKind kind, int code = 0);
    // The snake died in this frame: that is the game's end, whatever the
    // screen shows after it.
    void died();
    // The screen is left: the whole replay, with the score the game ended
    // with. Empty when the recording was taken already, or when the game
    // outgrew what a replay holds.
    std::optional<replay::Replay> finish(int score);
    // The game so far, as if it were left now; empty as finish is.
    std::optional<replay::Replay> soFar(int score) const;

    // Frames since begin.
    std::uint32_t step() const;

private:
    // Unrecordable: the game outgrew what a replay holds, or got what no key
    // sends; it goes on unrecorded.
    enum class State { NotStarted, Recording, Died, Finished, Unrecordable };

    replay::Replay replay_;
    std::uint64_t firstFrame_ = 0;
    State state_ = State::NotStarted;
};
