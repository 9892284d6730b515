// What the game server keeps: players, each game's score, and the board of
// the best. The HTTP side speaks only to this interface, so another store
// (several servers on one shared database) fits without touching it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace server {

enum class StoreOutcome {
    Done, // committed to disk
    UnknownPlayer, // no player of that number and secret; nothing stored
    Failed, // the store could not commit; nothing is acknowledged
};

struct LeaderboardEntry {
    std::int64_t number = 0; // the player's public number (never the id)
    std::int64_t best = 0;
    std::int64_t games = 0;
    std::int64_t bestTime = 0; // seconds since the epoch of the best game
};

struct Leaderboard {
    std::int64_t players = 0; // players who have finished a game
    std::vector<LeaderboardEntry> top;
};

// A player is a number the store gives out and a random secret; the player's
// id, as the game keeps it, is made of both. The store keeps only a hash of
// the secret, so its file alone lets nobody act as a player.
class ScoreStore {
public:
    virtual ~ScoreStore() = default;
    // Adds a player; answers once it is durable, with the new number.
    virtual StoreOutcome addPlayer(const std::string& secret, std::int64_t time, std::int64_t& number) = 0;
    // Records one game of the player of that number and secret; answers
    // once it is durable.
    virtual StoreOutcome recordScore(
        std::int64_t number, const std::string& secret, std::int64_t score, std::int64_t time)
        = 0;
    virtual Leaderboard leaderboard(int limit) = 0;
};

// SHA-256 of the secret, as it is kept.
std::string hashSecret(const std::string& secret);

} // namespace server
