#include "server/PostgresSql.h"

#include "server/WriteSlots.h"

namespace server::postgres_sql {

std::string writeSlotSql(int count, int given)
{
    std::string key = std::to_string(WriteSlots::slotKey);
    std::string slots = "$" + std::to_string(count) + "::integer";
    std::string mine = "$" + std::to_string(given) + "::integer";
    return "\nWITH write_slot AS (\n    SELECT COALESCE((SELECT k FROM generate_series(0, " + slots
        + " - 1) AS k WHERE pg_try_advisory_xact_lock(" + key
        + ", k) LIMIT 1),\n        CASE WHEN pg_advisory_xact_lock(" + key + ", " + mine + ")::text IS NOT NULL THEN "
        + mine + " END) AS k\n)";
}

namespace {

const std::string addPlayers = writeSlotSql(3, 4) + addPlayersSql;
const std::string recordScores = writeSlotSql(6, 7) + recordScoresSql;

} // namespace

const std::vector<PreparedStatement> writerStatements = {
    { "add_players", addPlayers.c_str() },
    { "record_scores", recordScores.c_str() },
};
const std::vector<PreparedStatement> verifiedWriterStatements = {
    { "record_verified", recordVerifiedSql },
    { "check_player", "SELECT count(*) FROM players WHERE number = $1::bigint AND secret_hash = decode($2, 'hex')" },
};
// The writers look players up by number only. Their statements' plan is
// made from the table's statistics of the moment and kept until the table is
// analyzed again: made while it was small (a new database), it scans the
// whole table on every batch, each dead version of the players' rows
// included, and more of them with every update. A lookup by number is never
// much slower, so the writers never scan.
const std::vector<const char*> writerSettings = { "SET enable_seqscan = off" };
const std::vector<PreparedStatement> readerStatements = {
    { "read_board", readBoardSql },
    { "read_verified_board", readVerifiedBoardSql },
    { "verified_replay",
        "SELECT encode(g.replay, 'hex') FROM verified_players p JOIN verified_games g ON g.id = p.best_game"
        " WHERE p.number = $1::bigint" },
    { "check", "SELECT 1" },
};

std::string recordSchemaVersionSql(int version)
{
    return "DELETE FROM schema_version; INSERT INTO schema_version VALUES (" + std::to_string(version) + ")";
}

std::string readKeptReplaySql(const std::string& id)
{
    return "SELECT encode(replay, 'hex') FROM verified_games WHERE id = " + id;
}

std::string traceKeptGameSql(const std::string& id, const std::string& hexHash)
{
    // Numbers and hexadecimal digits only: nothing in them is SQL.
    return "UPDATE verified_games SET trace_hash = decode('" + hexHash + "', 'hex') WHERE id = " + id;
}

std::string fillPlayersSql(std::int64_t first, std::int64_t players, int gamesEach)
{
    std::string count = std::to_string(players);
    std::string games = std::to_string(gamesEach);
    return " INSERT INTO players(number, secret_hash, created, best, best_time, games)"
           " SELECT n, sha256(convert_to(left(encode(sha256(convert_to('fill-' || n, 'UTF8')), 'hex'), 32),"
           " 'UTF8')), 1700000000 + i, "
        + std::string(gamesEach > 0 ? "floor(random() * 100000)::bigint" : "-1") + ", 1700000000 + i, " + games
        + " FROM (SELECT " + std::to_string(first) + " + i - 1 AS n, i FROM generate_series(1, " + count
        + ") AS i) AS numbered;"
          " SELECT setval('players_number_seq', (SELECT max(number) FROM players));"
          " INSERT INTO scores(player, score, time) SELECT number, GREATEST(best - k, 0), best_time"
          " FROM players, generate_series(0, "
        + games
        + " - 1) AS k WHERE games > 0;"
          " DELETE FROM board_counts;"
          " INSERT INTO board_counts SELECT 0, count(*) FROM players WHERE games > 0;"
          " COMMIT;";
}

} // namespace server::postgres_sql
