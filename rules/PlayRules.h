// A whole game played on the rules alone, from the state it started in and
// the keys it was given: what verifying a game's score costs, with no scene.
#pragma once

#include "engine/Result.h"
#include "rules/GameRules.h"
#include "rules/GameStart.h"
#include "rules/RandomSource.h"

#include <cstdint>
#include <functional>
#include <span>

// One frame of the fixed step: the engine's frame interval, 1/60 s.
inline constexpr double fixedStep = 1.0 / 60;

// A key code that arrived after `step` frames of the game had run.
struct KeyInput {
    std::uint64_t step;
    int code;
};

struct PlayOutcome {
    int score = 0;
    // Frames run: up to the one the game ended in, or all that were asked for.
    std::uint64_t steps = 0;
    // The snake died, or the game was left (the right soft key).
    bool ended = false;
    bool died = false;
};

// Called after every frame with the number of frames run so far.
using PlayObserver = std::function<void(std::uint64_t step, const GameRules& rules)>;

// Plays `start` for at most `stepLimit` frames, handing each key over before
// the frame after its step, as the game screen gets it between frames.
// Keys must come in the order of their steps; keys after the end are not
// read. The random source must be where the game's generator was at its
// start.
[[nodiscard]] engine::Result<PlayOutcome> playRules(const GameStart& start, std::span<const KeyInput> keys,
    std::uint64_t stepLimit, RandomSource& random, const PlayObserver& observe = {});
