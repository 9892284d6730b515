/*
 * Builds the SQL that trims stored verified games, and hashes what a kept replay does when played
 * again.
 */
#include "server/GameTraces.h"

#include "replay/Replay.h"
#include "server/ScoreStore.h"
#include "verify/ReplayVerifier.h"

namespace server {

std::string pruneKeptGamesSql()
{
    // A row goes only when all three subqueries miss it. Of two equal top scores in one level, the
    // lower id ranks first and stays.
    return "DELETE FROM verified_games WHERE id NOT IN (SELECT best_game FROM verified_players)"
           " AND id NOT IN (SELECT id FROM (SELECT id, row_number() OVER (PARTITION BY player ORDER BY id DESC) AS n"
           " FROM verified_games) AS last WHERE n <= "
        + std::to_string(keptLastVerifiedGames)
        + ") AND id NOT IN (SELECT id FROM (SELECT id, row_number() OVER (PARTITION BY player, game_type, level"
          " ORDER BY score DESC, id) AS n FROM verified_games) AS best WHERE n = 1)";
}

std::optional<std::string> traceHashOfKeptReplay(const std::string& replay)
{
    engine::Result<replay::Replay> read = replay::decode(replay);
    if (!read)
        return std::nullopt;
    // The expected version is taken from the replay itself, so the two agree whatever it says.
    verify::Verdict verdict = verify::verifyReplay(*read, verify::VerifierSettings { read->gameVersion });
    if (!verdict.verified())
        return std::nullopt;
    return sha256(verdict.trace);
}

} // namespace server
