// Every statement the PostgreSQL store sends, in one place: the schema's
// steps, the writers' and readers' prepared statements, and the few built
// from numbers.
#pragma once

#include "server/PostgresSession.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace server::postgres_sql {

// Taken by whichever server upgrades the schema, so that servers starting
// at once take each step once.
inline constexpr const char* schemaLock = "SELECT pg_advisory_xact_lock(7777001)";

// The schema, one step per version; the database records the last step it
// took in schema_version. A new column is one more step at the end.
inline constexpr const char* schemaSteps[] = {
    // A player without a game has best -1, so that the board's index holds
    // only what a raised best changes. Rows leave room for a new version of
    // themselves on their page, so that counting a game touches no index.
    // Each writer of each server adds its players with a first game to a row
    // of its own of board_counts, so that no writer waits for another's count.
    R"sql(
CREATE TABLE players (
    number bigserial PRIMARY KEY,
    secret_hash bytea NOT NULL,
    created bigint NOT NULL,
    best bigint NOT NULL DEFAULT -1,
    best_time bigint NOT NULL DEFAULT 0,
    games bigint NOT NULL DEFAULT 0
) WITH (fillfactor = 80);
CREATE TABLE scores (
    player bigint NOT NULL REFERENCES players(number),
    score bigint NOT NULL,
    time bigint NOT NULL
);
CREATE INDEX players_on_board ON players(best DESC, best_time, number) WHERE best >= 0;
CREATE TABLE board_counts (slot integer PRIMARY KEY, finished bigint NOT NULL);
)sql",
    // Verified games, each replay kept once (by its hash) as the server
    // re-encoded it, and each verified player's best game beside the count
    // of their verified games, so that the verified board is one index.
    R"sql(
CREATE TABLE verified_games (
    id bigserial PRIMARY KEY,
    player bigint NOT NULL REFERENCES players(number),
    score bigint NOT NULL,
    game_type integer NOT NULL,
    level integer NOT NULL,
    steps bigint NOT NULL,
    time bigint NOT NULL,
    replay bytea NOT NULL,
    replay_hash bytea NOT NULL UNIQUE
);
CREATE TABLE verified_players (
    number bigint PRIMARY KEY REFERENCES players(number),
    best bigint NOT NULL,
    best_time bigint NOT NULL,
    games bigint NOT NULL,
    best_game bigint NOT NULL REFERENCES verified_games(id)
);
CREATE INDEX verified_on_board ON verified_players(best DESC, best_time, number);
)sql",
    // A game is known by its trace, what the rules did in it, no longer by
    // its bytes, which no longer need be unique: two players may have played
    // the same game that scored nothing. A game kept from before has no
    // trace (null) and is still known by its bytes.
    R"sql(
ALTER TABLE verified_games DROP CONSTRAINT IF EXISTS verified_games_replay_hash_key;
ALTER TABLE verified_games ADD COLUMN trace_hash bytea;
CREATE UNIQUE INDEX verified_games_of_player ON verified_games(player, trace_hash);
CREATE INDEX verified_games_by_trace ON verified_games(trace_hash) WHERE trace_hash IS NOT NULL;
CREATE INDEX verified_games_by_bytes ON verified_games(replay_hash) WHERE trace_hash IS NULL;
)sql",
    // A game's row in scores no longer has its player checked by a foreign
    // key: the writers add a game only for a player whose row they have
    // just locked, with its secret, in the same statement, and no player's
    // row is ever deleted. The key's check looked that row up again for
    // every game, an eighth of the database's work for a game.
    R"sql(
ALTER TABLE scores DROP CONSTRAINT IF EXISTS scores_player_fkey;
)sql",
};
inline constexpr int schemaVersion = static_cast<int>(std::size(schemaSteps));
// The step after which games are known by their trace.
inline constexpr int tracedSchema = 3;

// Each writer's statement first takes one of the database's write slots
// (`write_slot`; WriteSlots says why): the first free one of them, else (every one
// taken) the one it was given, once that is let go, in turn. The lock is
// the transaction's, let go once its commit is on disk. Everything after it
// waits for it (a one-time filter on `write_slot`), so that a writer waiting for a
// slot holds no player's row. The slots' count is the statement's parameter
// `count`, the slot it was given `given`.
std::string writeSlotSql(int count, int given);

// Adds the players of a batch: $1 their secrets' hashes in hexadecimal, $2
// their creation times, $3 and $4 the write slots. Answers each position's
// new number.
// After its write_slot (writeSlotSql(3, 4)).
inline constexpr const char* addPlayersSql = R"sql(, input AS (
    SELECT nextval('players_number_seq') AS number, decode(hash, 'hex') AS secret_hash, created, position
    FROM unnest($1::text[], $2::bigint[]) WITH ORDINALITY AS t(hash, created, position)
    WHERE EXISTS (SELECT 1 FROM write_slot)
), added AS (
    INSERT INTO players(number, secret_hash, created) SELECT number, secret_hash, created FROM input
)
SELECT position, number FROM input
)sql";

// Records the games of a batch: $1 numbers, $2 hashes in hexadecimal, $3
// scores, $4 times, $5 this server's count row, $6 and $7 the write slots.
// The players' rows are locked in order of number first, so that two
// servers' batches never wait for each other in a circle. A player may have
// several games in a batch: the best game is the first to reach the best
// score. Answers the positions of the games of known players (position
// set), then each changed player (number set).
// After its write_slot (writeSlotSql(6, 7)).
inline constexpr const char* recordScoresSql = R"sql(, input AS (
    SELECT number, decode(hash, 'hex') AS secret_hash, score, time, position
    FROM unnest($1::bigint[], $2::text[], $3::bigint[], $4::bigint[]) WITH ORDINALITY AS t(number, hash, score, time, position)
), locked AS (
    SELECT number, secret_hash FROM players WHERE number IN (SELECT number FROM input) AND EXISTS (SELECT 1 FROM write_slot)
    ORDER BY number FOR UPDATE
), known AS (
    SELECT i.number, i.score, i.time, i.position FROM input i JOIN locked l ON l.number = i.number AND l.secret_hash = i.secret_hash
), per_player AS (
    SELECT number, count(*) AS games, max(score) AS best, (array_agg(time ORDER BY score DESC, position))[1] AS best_time
    FROM known GROUP BY number
), changed AS (
    UPDATE players p SET games = p.games + g.games,
        best_time = CASE WHEN g.best > p.best THEN g.best_time ELSE p.best_time END,
        best = GREATEST(p.best, g.best)
    FROM per_player g WHERE p.number = g.number
    RETURNING p.number, p.best, p.games = g.games AS first
), scored AS (
    INSERT INTO scores(player, score, time) SELECT number, score, time FROM known ORDER BY position
), counted AS (
    INSERT INTO board_counts(slot, finished) SELECT $5, count(*) FROM changed WHERE first HAVING count(*) > 0
    ON CONFLICT (slot) DO UPDATE SET finished = board_counts.finished + excluded.finished
)
SELECT position, NULL::bigint, NULL::bigint, NULL::boolean FROM known
UNION ALL SELECT NULL, number, best, first FROM changed
)sql";

// Records a verified game: $1 the number, $2 the secret's hash and $3 the
// replay's hash in hexadecimal, $4 score, $5 game type, $6 level, $7 steps,
// $8 time, $9 the replay in hexadecimal, $10 the trace's hash in
// hexadecimal, $11 how many of the player's last games are kept, $12 the
// count row of the board of all scores. One statement, one transaction.
// A game is known by its trace (a game kept from before traces by its
// bytes): another player's that scored is taken, the player's own keeps the
// shorter replay. A new game is counted on both boards; the best game is
// the first to reach the best score, and every expression of an update
// reads the row as it was. Of the player's games the best of each type and
// level and the last few stay: the delete sees the games as they were,
// without the one added (one of the last) or a best it makes. Answers whether the player is known,
// who has the game (null: nobody else), whether it was added, the player's
// verified best after it and whether it is their first, and the best on the
// board of all scores when the game raised it and whether it was the first.
inline constexpr const char* recordVerifiedSql = R"sql(
WITH player AS (
    SELECT number FROM players WHERE number = $1::bigint AND secret_hash = decode($2::text, 'hex')
), taken AS (
    SELECT player FROM verified_games
    WHERE $4::bigint > 0 AND player <> $1::bigint AND (trace_hash = decode($10::text, 'hex')
        OR (trace_hash IS NULL AND replay_hash = decode($3::text, 'hex')))
    LIMIT 1
), own AS (
    SELECT id, trace_hash IS NOT NULL AND length(replay) > length(decode($9::text, 'hex')) AS longer
    FROM verified_games WHERE player = $1::bigint AND (trace_hash = decode($10::text, 'hex')
        OR (trace_hash IS NULL AND replay_hash = decode($3::text, 'hex')))
    LIMIT 1
), shortened AS (
    UPDATE verified_games SET replay = decode($9::text, 'hex'), replay_hash = decode($3::text, 'hex')
    WHERE id = (SELECT id FROM own WHERE longer) AND EXISTS (SELECT 1 FROM player)
        AND NOT EXISTS (SELECT 1 FROM taken)
), added AS (
    INSERT INTO verified_games(player, score, game_type, level, steps, time, replay, replay_hash, trace_hash)
    SELECT number, $4::bigint, $5::integer, $6::integer, $7::bigint, $8::bigint, decode($9::text, 'hex'),
        decode($3::text, 'hex'), decode($10::text, 'hex')
    FROM player WHERE NOT EXISTS (SELECT 1 FROM taken) AND NOT EXISTS (SELECT 1 FROM own)
    ON CONFLICT (player, trace_hash) DO NOTHING
    RETURNING id, player, score, time
), counted AS (
    INSERT INTO verified_players(number, best, best_time, games, best_game)
    SELECT player, score, time, 1, id FROM added
    ON CONFLICT (number) DO UPDATE SET games = verified_players.games + 1,
        best_time = CASE WHEN excluded.best > verified_players.best THEN excluded.best_time
            ELSE verified_players.best_time END,
        best_game = CASE WHEN excluded.best > verified_players.best THEN excluded.best_game
            ELSE verified_players.best_game END,
        best = GREATEST(verified_players.best, excluded.best)
    RETURNING best, games = 1 AS first
), pruned AS (
    DELETE FROM verified_games WHERE player = $1::bigint AND EXISTS (SELECT 1 FROM added)
        AND id NOT IN (SELECT id FROM verified_games WHERE player = $1::bigint ORDER BY id DESC LIMIT $11::integer - 1)
        AND id NOT IN (SELECT best_game FROM verified_players WHERE number = $1::bigint)
        AND id NOT IN (SELECT DISTINCT ON (game_type, level) id FROM verified_games WHERE player = $1::bigint
            ORDER BY game_type, level, score DESC, id)
), plain AS (
    UPDATE players p SET games = p.games + 1, best = a.score, best_time = a.time
    FROM added a WHERE p.number = a.player AND (p.games = 0 OR a.score > p.best)
    RETURNING p.best, p.games = 1 AS first
), plain_counted AS (
    INSERT INTO board_counts(slot, finished) SELECT $12::integer, 1 FROM plain WHERE first
    ON CONFLICT (slot) DO UPDATE SET finished = board_counts.finished + 1
)
SELECT (SELECT count(*) FROM player), (SELECT player FROM taken), (SELECT count(*) FROM added),
    (SELECT best FROM counted), (SELECT first FROM counted), (SELECT best FROM plain), (SELECT first FROM plain)
)sql";

// The count of verified players, then the best $1 of them, in one snapshot.
inline constexpr const char* readVerifiedBoardSql = R"sql(
SELECT NULL::bigint, NULL::bigint, NULL::bigint, NULL::bigint, count(*)::bigint, NULL::integer, NULL::integer
FROM verified_players
UNION ALL (SELECT p.number, p.best, p.games, p.best_time, NULL, g.game_type, g.level FROM verified_players p
    JOIN verified_games g ON g.id = p.best_game ORDER BY p.best DESC, p.best_time, p.number LIMIT $1)
)sql";

// The count, then the best $1 players, in one snapshot.
inline constexpr const char* readBoardSql = R"sql(
SELECT NULL::bigint, NULL::bigint, NULL::bigint, NULL::bigint, COALESCE(sum(finished), 0)::bigint FROM board_counts
UNION ALL (SELECT number, best, games, best_time, NULL FROM players WHERE best >= 0
    ORDER BY best DESC, best_time, number LIMIT $1)
)sql";

extern const std::vector<PreparedStatement> writerStatements;
extern const std::vector<PreparedStatement> verifiedWriterStatements;
extern const std::vector<const char*> writerSettings;
extern const std::vector<PreparedStatement> readerStatements;

// The schema's versions.
inline constexpr const char* createSchemaVersionSql
    = "CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)";
inline constexpr const char* readSchemaVersionSql = "SELECT COALESCE(max(version), 0) FROM schema_version";
std::string recordSchemaVersionSql(int version);
// The games kept from before traces, and each one's trace given.
inline constexpr const char* listUntracedGamesSql
    = "SELECT id, player FROM verified_games WHERE trace_hash IS NULL ORDER BY player, length(replay), id";
std::string readKeptReplaySql(const std::string& id);
std::string traceKeptGameSql(const std::string& id, const std::string& hexHash);
// A benchmark's filled store: the players' table locked, the next number,
// and `players` players with `gamesEach` games each from number `first` on.
inline constexpr const char* lockPlayersSql = "BEGIN; LOCK TABLE players IN EXCLUSIVE MODE";
inline constexpr const char* nextFreeNumberSql = "SELECT COALESCE(max(number), 0) + 1 FROM players";
std::string fillPlayersSql(std::int64_t first, std::int64_t players, int gamesEach);

} // namespace server::postgres_sql
