// Whether a replay's claim holds: its game is played again on the rules
// alone, from its start and with its inputs, and its score counts as
// verified only when the game ends exactly as the replay says it did. A
// verified score says that the rules allow it, not who or what pressed the
// keys.
#pragma once

#include "replay/Replay.h"
#include "verify/GameTrace.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace verify {

// Why a replay was not verified.
enum class Refusal : std::uint8_t {
    Unreadable, // not a replay, damaged, or of a newer format
    OtherVersion, // recorded by another version of the game, whose rules may differ
    ContinuedGame, // it continues a saved game, whose earlier part is not in it
    UnfinishedGame, // the game was left and saved, so its score is not final
    TooLong, // longer than the verifier plays
    OutOfReach, // a score the rules cannot reach, in any game or in one that long
    NotReproduced, // played again, the game ends otherwise than it claims
    NotStartable, // a level or game type the game's menus never start
};

// The levels and game types a player can start: only their games are verified.
inline constexpr int firstLevel = 1;
inline constexpr int lastLevel = 8;
inline constexpr int gameTypeCount = 6; // 0, the open field, to 5

// The game a verified replay describes.
struct VerifiedGame {
    int score = 0;
    int gameType = 0;
    int level = 0;
    // Frames of 1/60 s from the start to the snake's death.
    std::uint32_t steps = 0;

    bool operator==(const VerifiedGame&) const = default;
};

struct Verdict {
    // Set when the replay reproduces its claim.
    std::optional<VerifiedGame> game;
    // When refused, why, and a message for the log and the player's client
    // in the form "replay: ...".
    Refusal refusal = Refusal::Unreadable;
    std::string reason;
    // When verified, what the rules did (encodeTrace of the game's trace):
    // the same game, whatever bytes told it, has the same trace.
    std::string trace;

    bool verified() const { return game.has_value(); }
};

struct VerifierSettings {
    // The game version whose rules this verifier plays; a replay of any
    // other is refused.
    std::string gameVersion;
    // The longest game played again, in frames: four hours. A snake on an
    // open field can go straight for ever, so a claim of a year's play would
    // otherwise hold a worker for hours.
    std::uint32_t longestGame = 4 * 60 * 60 * 60;
};

// The highest score a game of this level and type can have reached after
// `steps` frames with `keys` key presses: every move eats at most one food
// and one bonus at their highest worth, a tick makes at most one move and a
// key at most one more. Far above what any game scores, and below what a
// false claim of a short game says.
long long reachableScore(int level, std::uint32_t steps, std::size_t keys);

// The most frames after its last input (or its start) in which a game of
// this level can still end. With no key to turn it, the snake runs along one
// row or column of at most 16 cells: a run that eats nothing for a whole lap
// never eats again and never dies, and every meal makes it one cell longer,
// until after at most 16 meals it is longer than its lap and runs into
// itself. A pause in place waits for a key that never comes. Four times
// those moves, so that only a claim no game can make falls beyond it.
std::uint32_t longestRunWithoutInput(int level);

// The refusal of a replay that needs no play, from what it says of itself
// (its version, a continued or unfinished game, a length or a score out of
// reach), so that a server can refuse it before it waits to be played;
// nullopt when only playing it can tell.
std::optional<Verdict> refusalOnItsFace(const replay::Replay& replay, const VerifierSettings& settings);
// Reads the bytes, refuses what cannot be verified, and plays the rest.
Verdict verifyReplay(std::string_view bytes, const VerifierSettings& settings);
// The same for a replay in memory. One that decode would refuse (inputs out
// of order or past its end) gets a verdict too, never a fault, but only the
// bytes' form checks it as a reader does.
Verdict verifyReplay(const replay::Replay& replay, const VerifierSettings& settings);

} // namespace verify
