// What the rules did in a game, as opposed to the bytes that describe it:
// the start, each change of the snake's heading that took effect and when,
// each pause and resume, the death and the score. Two replays with the same
// trace are one game, however their ignored keys or unused values differ;
// the trace's bytes are what the server tells games apart by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace verify {

// When within a step something took effect: as the step's inputs arrived,
// or in its frame.
enum class TracePhase : std::uint8_t { Inputs = 0, Frame = 1 };

enum class TraceEvent : std::uint8_t {
    HeadingUp = 0,
    HeadingDown = 1,
    HeadingLeft = 2,
    HeadingRight = 3,
    Paused = 4,
    Resumed = 5,
};

struct TraceEntry {
    std::uint32_t step = 0;
    TracePhase phase = TracePhase::Inputs;
    TraceEvent event = TraceEvent::HeadingRight;

    bool operator==(const TraceEntry&) const = default;
};

struct GameTrace {
    std::uint64_t generatorState = 0;
    // As the rules play them: the level its speed and points come from and
    // the maze that was built.
    int level = 0;
    int maze = 0;
    std::vector<TraceEntry> entries;
    std::uint32_t deathStep = 0;
    int score = 0;

    bool operator==(const GameTrace&) const = default;
};

// The trace in a fixed binary form: "STRT", a format number, then every
// field in order as fixed-width little-endian integers.
std::string encodeTrace(const GameTrace& trace);

} // namespace verify
