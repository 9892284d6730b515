// What the game server keeps: players, each game's score, and the board of
// the best. The HTTP side speaks only to this interface: the embedded SQLite
// file and a PostgreSQL database shared by several servers both sit behind it.
#pragma once

#include "engine/Result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace server {

enum class StoreOutcome {
    Done, // committed to disk, or read
    UnknownPlayer, // no player of that number and secret; nothing stored
    Failed, // the store could not commit or read; nothing is acknowledged
};

struct LeaderboardEntry {
    std::int64_t number = 0; // the player's public number (never the id)
    std::int64_t best = 0;
    std::int64_t games = 0;
    std::int64_t bestTime = 0; // seconds since the epoch of the best game
    // On the verified board, the best game's type and level; -1 elsewhere.
    int gameType = -1;
    int level = -1;
};

struct Leaderboard {
    std::int64_t players = 0; // players who have finished a game
    std::vector<LeaderboardEntry> top;
};

// A game whose replay the server played again and found to end as it says.
struct VerifiedGameRecord {
    std::int64_t score = 0;
    int gameType = 0;
    int level = 0;
    std::int64_t steps = 0; // frames of 1/60 s from the start to the snake's death
    std::int64_t time = 0; // seconds since the epoch, when it was verified
    std::string replay; // as replay::encode writes it, whatever bytes it came as
    std::string replayHash; // SHA-256 of `replay`, 32 bytes
    // SHA-256 of the game's trace, what the rules did in it, 32 bytes: the
    // same game told by other bytes has the same one.
    std::string traceHash;
};

// Of each player's verified games the store keeps the best of each game type
// and level, and this many of the last besides, so that nobody fills its
// disk with games.
inline constexpr int keptLastVerifiedGames = 5;
// What a store's read (or a write it answers at once) gives: its outcome
// and, when that is Done, its value.
template <typename T> struct [[nodiscard]] Stored {
    StoreOutcome outcome = StoreOutcome::Failed;
    T value {};

    bool done() const { return outcome == StoreOutcome::Done; }
};

// What the caller of a write is told, once: the outcome and, for a new
// player, the number.
using WriteDone = std::function<void(StoreOutcome outcome, std::int64_t number)>;

// A player is a number the store gives out and a random secret; the player's
// id, as the game keeps it, is made of both. The store keeps only a hash of
// the secret, so its file alone lets nobody act as a player.
//
// A fault of the storage below (a full disk, a lost connection, a damaged
// file) is logged once with its cause when it starts and once when the store
// answers again; in between every call answers Failed.
class ScoreStore {
public:
    virtual ~ScoreStore() = default;
    // Adds a player: `done` is called once, from the store's own thread,
    // when the commit is on disk (with the new number) or has failed, so
    // that no thread waits for a commit.
    virtual void addPlayer(const std::string& secret, std::int64_t time, WriteDone done) = 0;
    // Records one game of the player of that number and secret, answered
    // as addPlayer() is.
    virtual void recordScore(
        std::int64_t number, const std::string& secret, std::int64_t score, std::int64_t time, WriteDone done)
        = 0;
    // The player count and the best `limit` players (at most 100), kept
    // between calls: cheap to ask on every request. Failed rather than an
    // empty board when the store cannot read.
    virtual Stored<Leaderboard> leaderboard(int limit) = 0;
    // Whether a player of that number and secret exists: Done or UnknownPlayer.
    virtual StoreOutcome checkPlayer(std::int64_t number, const std::string& secret) = 0;
    // Records a verified game of the player of that number and secret;
    // answers once it is durable, with whether it was another's. A game is known by its trace: the same
    // player's again is Done and keeps the shorter of the two replays;
    // another player's game that scored (or a game of theirs kept from
    // before traces, by its bytes) is Done with the value true (taken by another) and
    // stores nothing. A game that scored nothing may be anybody's: the
    // generator starts each launch alike, so two players can play it. A
    // new game counts on the board of all scores as its update would have,
    // whether its update came or not: it raises a lower best there, as one
    // more game. Of the player's verified games only the best of each type
    // and level and the last keptLastVerifiedGames are kept.
    virtual Stored<bool> recordVerifiedGame(
        std::int64_t number, const std::string& secret, const VerifiedGameRecord& game)
        = 0;
    // As leaderboard(), for verified games only: the players with one, and
    // the best `limit` by their best verified score; games counts their
    // verified games, and each row has its best game's type and level.
    virtual Stored<Leaderboard> verifiedLeaderboard(int limit) = 0;
    // The replay of the player's best verified game (the first to reach its
    // score); UnknownPlayer when the player has none.
    virtual Stored<std::string> verifiedReplay(std::int64_t number) = 0;
    // Whether the store answers now: a cheap round trip; Failed when it cannot, its cause logged once.
    virtual StoreOutcome check() = 0;
};

// SHA-256 of the bytes, 32 bytes.
std::string sha256(std::string_view bytes);
// SHA-256 of the secret, as it is kept.
std::string hashSecret(const std::string& secret);
// The secret a benchmark's filled store gives player `number`, so that the
// benchmark can play as them: the first 32 hexadecimal digits of SHA-256 of
// "fill-NUMBER".
std::string fillSecret(std::int64_t number);

// Whether --db names a PostgreSQL database rather than a SQLite file.
bool isPostgresAddress(const std::string& database);
// Opens the store --db names: a postgresql:// address or a SQLite file. The
// schema is created or brought up to date first. An error names the store
// (never a password) and the cause.
// `postgresWriters`: a PostgreSQL store's score writers (see --db-writers);
// `postgresWriteSlots`: its database's commits at once, in all (--db-write-slots).
engine::Result<std::unique_ptr<ScoreStore>> openScoreStore(
    const std::string& database, int postgresWriters = 4, int postgresWriteSlots = 4);
// How the log and error messages name the store: a PostgreSQL address with
// its password left out.
std::string describeStore(const std::string& database);

} // namespace server
