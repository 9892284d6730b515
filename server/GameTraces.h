// The traces of verified games kept from before the store knew games by
// them: each is played again once, when the schema is upgraded, so that a
// game verified then is known by what the rules did in it as well.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace server {

// Deletes, of every player's verified games, all but the best of each game
// type and level, the last keptLastVerifiedGames and the player's best: the
// bound the store keeps to from then on, for the games kept before it. In
// SQL that SQLite and PostgreSQL both read.
std::string pruneKeptGamesSql();

// The SHA-256 of the trace of a kept replay, played on this server's rules
// whatever version it says it was recorded by (a thief may say this one);
// nullopt when these rules do not play it to its end as it claims, and the
// game is then known by its bytes alone.
std::optional<std::string> traceHashOfKeptReplay(const std::string& replay);

// The games of one player that get a trace: a player kept one game in
// several replays (padded with ignored keys) before, and only the first
// looked at, the shortest, is known by the trace; the others stay known by
// their bytes, as the store keeps one game of a player once.
class TraceBackfill {
public:
    // Whether the game of that player and trace hash is the first.
    bool first(std::int64_t player, const std::string& traceHash) { return seen_.emplace(player, traceHash).second; }

private:
    std::set<std::pair<std::int64_t, std::string>> seen_;
};

} // namespace server
