#include "server/SqliteSchema.h"

#include "server/GameTraces.h"
#include "server/SqliteCalls.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace server {

using namespace sqlite;

namespace {

// The schema, one step per version; a database records the last step it
// took in its user_version, and opening it takes the steps after that, each
// in a transaction of its own. A new column is one more step at the end.
// The first step is the schema that files made before versions existed
// already have, hence IF NOT EXISTS.
constexpr const char* schemaSteps[] = {
    R"sql(
CREATE TABLE IF NOT EXISTS players (
    number INTEGER PRIMARY KEY,
    secret_hash BLOB NOT NULL,
    created INTEGER NOT NULL,
    best INTEGER NOT NULL DEFAULT 0,
    best_time INTEGER NOT NULL DEFAULT 0,
    games INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS scores (
    player INTEGER NOT NULL REFERENCES players(number),
    score INTEGER NOT NULL,
    time INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS players_by_best ON players(best DESC, best_time) WHERE games > 0;
)sql",
    // A player without a game has best -1, so that the board's index holds
    // only best, best_time and number: a game that does not raise the best
    // changes the player's row and nothing else. The count of players with
    // a game is kept, since counting them is a scan of the whole index.
    R"sql(
UPDATE players SET best = -1 WHERE games = 0;
DROP INDEX IF EXISTS players_by_best;
CREATE INDEX players_on_board ON players(best DESC, best_time, number) WHERE best >= 0;
CREATE TABLE board_counts (slot INTEGER PRIMARY KEY, finished INTEGER NOT NULL);
INSERT INTO board_counts SELECT 0, COUNT(*) FROM players WHERE games > 0;
)sql",
    // Verified games, each replay kept once (by its hash) as the server
    // re-encoded it, and each verified player's best game beside the count
    // of their verified games, so that the verified board is one index.
    R"sql(
CREATE TABLE verified_games (
    id INTEGER PRIMARY KEY,
    player INTEGER NOT NULL REFERENCES players(number),
    score INTEGER NOT NULL,
    game_type INTEGER NOT NULL,
    level INTEGER NOT NULL,
    steps INTEGER NOT NULL,
    time INTEGER NOT NULL,
    replay BLOB NOT NULL,
    replay_hash BLOB NOT NULL UNIQUE
);
CREATE TABLE verified_players (
    number INTEGER PRIMARY KEY REFERENCES players(number),
    best INTEGER NOT NULL,
    best_time INTEGER NOT NULL,
    games INTEGER NOT NULL,
    best_game INTEGER NOT NULL REFERENCES verified_games(id)
);
CREATE INDEX verified_on_board ON verified_players(best DESC, best_time, number);
)sql",
    // A game is known by its trace, what the rules did in it, no longer by
    // its bytes, which no longer need be unique: two players may have played
    // the same game that scored nothing. A game kept from before has no
    // trace (null) and is still known by its bytes. The tables are built
    // again, as SQLite drops no constraint; the players' table first, whose
    // reference to the games is renamed with them.
    R"sql(
CREATE TABLE verified_games_new (
    id INTEGER PRIMARY KEY,
    player INTEGER NOT NULL REFERENCES players(number),
    score INTEGER NOT NULL,
    game_type INTEGER NOT NULL,
    level INTEGER NOT NULL,
    steps INTEGER NOT NULL,
    time INTEGER NOT NULL,
    replay BLOB NOT NULL,
    replay_hash BLOB NOT NULL,
    trace_hash BLOB
);
INSERT INTO verified_games_new(id, player, score, game_type, level, steps, time, replay, replay_hash)
    SELECT id, player, score, game_type, level, steps, time, replay, replay_hash FROM verified_games;
CREATE TABLE verified_players_new (
    number INTEGER PRIMARY KEY REFERENCES players(number),
    best INTEGER NOT NULL,
    best_time INTEGER NOT NULL,
    games INTEGER NOT NULL,
    best_game INTEGER NOT NULL REFERENCES verified_games_new(id)
);
INSERT INTO verified_players_new(number, best, best_time, games, best_game)
    SELECT number, best, best_time, games, best_game FROM verified_players;
DROP TABLE verified_players;
DROP TABLE verified_games;
ALTER TABLE verified_games_new RENAME TO verified_games;
ALTER TABLE verified_players_new RENAME TO verified_players;
CREATE INDEX verified_on_board ON verified_players(best DESC, best_time, number);
CREATE UNIQUE INDEX verified_games_of_player ON verified_games(player, trace_hash);
CREATE INDEX verified_games_by_trace ON verified_games(trace_hash) WHERE trace_hash IS NOT NULL;
CREATE INDEX verified_games_by_bytes ON verified_games(replay_hash) WHERE trace_hash IS NULL;
)sql",
};
constexpr int schemaVersion = static_cast<int>(std::size(schemaSteps));
// The step after which games are known by their trace.
constexpr int tracedSchema = 4;

engine::Result<int> readVersion(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    Preparer reading(db);
    reading.prepare("PRAGMA user_version", &statement);
    if (!reading.done())
        return engine::makeError(reading.done().error());
    engine::Result<int> version = sqlite3_step(statement) == SQLITE_ROW
        ? engine::Result<int>(sqlite3_column_int(statement, 0))
        : engine::Result<int>(engine::makeError(sqlite3_errmsg(db)));
    sqlite3_finalize(statement);
    return version;
}

// Gives each game kept from before traces its trace, in the upgrade's
// transaction, once the games beyond the bound are gone: the games are
// listed first, then read one at a time, so that neither the list nor the
// memory holds their replays all at once.
engine::Result<void> traceKeptGames(sqlite3* db)
{
    if (engine::Result<void> pruned = execute(db, pruneKeptGamesSql().c_str()); !pruned)
        return pruned;
    sqlite3_stmt* list = nullptr;
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* update = nullptr;
    Preparer tracing(db);
    tracing.prepare(
        "SELECT id, player FROM verified_games WHERE trace_hash IS NULL ORDER BY player, length(replay), id", &list);
    tracing.prepare("SELECT replay FROM verified_games WHERE id = ?1", &read);
    tracing.prepare("UPDATE verified_games SET trace_hash = ?2 WHERE id = ?1", &update);
    bool ok = tracing.done().ok();
    std::vector<std::pair<std::int64_t, std::int64_t>> games;
    int result = SQLITE_DONE;
    while (ok && (result = sqlite3_step(list)) == SQLITE_ROW)
        games.emplace_back(sqlite3_column_int64(list, 0), sqlite3_column_int64(list, 1));
    ok = ok && result == SQLITE_DONE;
    TraceBackfill backfill;
    for (auto [id, player] : games) {
        if (!ok)
            break;
        sqlite3_bind_int64(read, 1, id);
        ok = sqlite3_step(read) == SQLITE_ROW;
        std::string replay;
        if (ok && sqlite3_column_bytes(read, 0) > 0)
            replay.assign(static_cast<const char*>(sqlite3_column_blob(read, 0)),
                static_cast<std::size_t>(sqlite3_column_bytes(read, 0)));
        sqlite3_reset(read);
        std::optional<std::string> hash = ok ? traceHashOfKeptReplay(replay) : std::nullopt;
        if (!hash || !backfill.first(player, *hash))
            continue;
        sqlite3_bind_int64(update, 1, id);
        sqlite3_bind_blob(update, 2, hash->data(), static_cast<int>(hash->size()), SQLITE_TRANSIENT);
        ok = run(update);
    }
    engine::Result<void> traced = tracing.done();
    if (!ok && traced)
        traced = engine::makeError(std::string("the kept games could not be traced: ") + sqlite3_errmsg(db));
    for (sqlite3_stmt* statement : { list, read, update })
        sqlite3_finalize(statement);
    return traced;
}

// The steps the database has not taken yet, in the upgrade's transaction.
engine::Result<void> takeSteps(sqlite3* db)
{
    engine::Result<int> version = readVersion(db);
    if (!version)
        return engine::makeError(version.error());
    if (*version > schemaVersion)
        return engine::makeError("its schema is version " + std::to_string(*version) + ", newer than this server's "
            + std::to_string(schemaVersion));
    for (int step = *version; step < schemaVersion; ++step) {
        std::string setVersion = "PRAGMA user_version = " + std::to_string(step + 1);
        for (const char* sql : { schemaSteps[step], setVersion.c_str() })
            if (engine::Result<void> done = execute(db, sql); !done)
                return engine::makeError("schema step " + std::to_string(step + 1) + ": " + done.error());
    }
    if (*version < tracedSchema)
        return traceKeptGames(db);
    return {};
}

} // namespace

// Another server opening the same file at once waits for the lock and then
// finds the steps taken.
engine::Result<void> upgradeSqliteSchema(sqlite3* db)
{
    if (engine::Result<void> begun = execute(db, "BEGIN IMMEDIATE"); !begun)
        return begun;
    engine::Result<void> upgraded = takeSteps(db);
    if (upgraded)
        upgraded = execute(db, "COMMIT");
    if (!upgraded)
        (void)execute(db, "ROLLBACK");
    return upgraded;
}

} // namespace server
