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
    UnknownPlayer, // nothing stored
    TakenId, // the id exists already; nothing stored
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

class ScoreStore {
public:
    virtual ~ScoreStore() = default;
    // Adds a player with this id; answers once it is durable.
    virtual StoreOutcome addPlayer(const std::string& id, std::int64_t time) = 0;
    // Records one game of a known player; answers once it is durable.
    virtual StoreOutcome recordScore(const std::string& id, std::int64_t score, std::int64_t time) = 0;
    virtual Leaderboard leaderboard(int limit) = 0;
};

} // namespace server
