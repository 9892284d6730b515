// A whole game described by what it started from and the keys that reached
// it: the game is deterministic (the generator is never seeded, the loop runs
// on fixed steps), so playing these inputs from this start again gives the
// same game to the tick. This file is the replay's form in memory and its
// compact binary form on disk and on the wire.
#pragma once

#include "engine/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace replay {

// The newest format this game writes and reads; a replay of a newer one is
// refused with its number, never guessed at.
inline constexpr int formatVersion = 1;

// Bounds that no game reaches and that keep a hostile file small to refuse.
// A game at the fastest level lasts about 2,880 ticks a minute, and a player
// presses a few keys a second: a day of play is under 500,000 inputs.
inline constexpr std::size_t largestEncoding = 4 * 1024 * 1024;
inline constexpr std::size_t mostInputs = 1'000'000;
inline constexpr std::size_t longestGameVersion = 32;
inline constexpr std::size_t longestRecordText = 8 * 1024;
// The steps of a replay stay within an int; a step is one frame of 1/60 s,
// so this is over a year of play.
inline constexpr std::uint32_t lastStep = 0x7FFFFFFF;

// What reached the game at a step, besides keys.
enum class InputKind : std::uint8_t {
    Key = 0, // a key code as the screens receive it: 1 ... 9, -1 ... -8
    Background = 1, // the app went to the background: the game is saved and left
    FocusLost = 2, // the window lost the focus: the game pauses in place
};

struct Input {
    // Frames of the fixed step since the game screen was installed; inputs
    // at one step arrive in their order, before that step's frame runs.
    std::uint32_t step = 0;
    InputKind kind = InputKind::Key;
    int code = 0; // the key code, for Key; 0 otherwise

    bool operator==(const Input&) const = default;
};

// The saved record a continued game started from, as the settings store
// held it.
struct ContinuedRecord {
    std::string snake;
    std::string target;
    std::string btarget;
    std::string score;
    std::string countTarget;

    bool operator==(const ContinuedRecord&) const = default;
};

// How the recorded game stopped.
enum class Ending : std::uint8_t {
    Died = 0, // the snake ran into a wall or itself: the score is final
    Left = 1, // the player left it (soft key or background): it was saved
};

struct Replay {
    std::string gameVersion;
    // The 48-bit state of the generator when the game screen was made.
    std::uint64_t generatorState = 0;
    int level = 0;
    int gameType = 0;
    std::optional<ContinuedRecord> continued;
    std::vector<Input> inputs;
    // What the recording game saw at its end: the step of the end, the
    // score, and how it ended. A player of the replay checks these.
    std::uint32_t finalStep = 0;
    int finalScore = 0;
    Ending ending = Ending::Died;

    bool operator==(const Replay&) const = default;
};

// The binary form: "STRP", the format version, the fields in order with
// variable-length integers, and a CRC-32 of everything before it.
std::string encode(const Replay& replay);
// Refuses, with a message in the form "replay: ...", anything encode cannot
// have written: a wrong mark, a newer format, a short or damaged file, values
// a game cannot have, inputs out of order or past the end.
engine::Result<Replay> decode(std::string_view bytes);

// The highest score a game can reach; a claim above it is false whatever the
// replay says.
inline constexpr int highestScore = 99'999'999;

} // namespace replay
