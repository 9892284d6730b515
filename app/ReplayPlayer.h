// Plays a recorded game again on the board. From the main menu it puts the
// settings and the generator where the game started and starts the game as
// the menu does; then, before each frame, it hands the game screen the
// inputs of that frame's step, as they reached it when the game was played.
// The game itself runs as it always does, so the same start and the same
// inputs give the same game to the tick. Main thread only.
#pragma once

#include "engine/Ref.h"
#include "engine/Result.h"
#include "replay/Replay.h"
#include "shell/IScreen.h"

#include <cstddef>
#include <cstdint>
#include <string>

class ReplayPlayer {
public:
    explicit ReplayPlayer(replay::Replay game);
    // From then on the games that are played are the player's own again.
    ~ReplayPlayer();
    ReplayPlayer(const ReplayPlayer&) = delete;
    ReplayPlayer& operator=(const ReplayPlayer&) = delete;

    // Refuses a replay of another version of the game, whose rules may not be
    // these, and a board that is not on its main menu.
    [[nodiscard]] engine::Result<void> start();
    // Call before every frame the director steps: the inputs of its step go
    // to the game screen, while it is the screen on display.
    void beforeFrame();

    const replay::Replay& game() const { return game_; }
    // Frames run since the game screen was made.
    std::uint32_t step() const;
    std::size_t delivered() const { return next_; }
    // Every input handed over, and the game's final step reached.
    bool finished() const;
    bool started() const { return screen_ != nullptr; }

private:
    void deliver(const replay::Input& input);

    replay::Replay game_;
    engine::RefPtr<IScreen> screen_;
    std::uint64_t firstFrame_ = 0;
    std::size_t next_ = 0;
};

// The title of a watched replay, as the window and the page show it: "Snake
// Tavrin: replay of a Box game, level 8 (NAME) - 2x, held" (no name, no
// parentheses), ", at its end" once it is over.
std::string replayTitle(const replay::Replay& game, const std::string& name, double speed, bool held, bool atTheEnd);
