#include "server/PostgresSchema.h"

#include "server/GameTraces.h"
#include "server/PostgresSession.h"
#include "server/PostgresSql.h"
#include "server/PostgresText.h"

#include <libpq-fe.h>
#include <optional>
#include <string>

namespace server {

using namespace postgres_sql;

namespace {

// Gives each game kept from before traces its trace, in the upgrade's
// transaction, once the games beyond the bound are gone: the games are
// listed first, then read one at a time, so that neither the list nor the
// memory holds their replays all at once.
bool traceKeptGames(PostgresSession& session, std::string& error)
{
    if (!session.execute(pruneKeptGamesSql().c_str(), error))
        return false;
    PostgresResult list = session.query(
        "SELECT id, player FROM verified_games WHERE trace_hash IS NULL ORDER BY player, length(replay), id", error);
    if (!list.ok())
        return false;
    TraceBackfill backfill;
    for (int row = 0; row < list.rows(); ++row) {
        std::string id = std::to_string(list.number(row, 0));
        std::string read = readKeptReplaySql(id);
        PostgresResult replay = session.query(read.c_str(), error);
        if (!replay.ok() || replay.rows() != 1)
            return false;
        std::optional<std::string> hash = traceHashOfKeptReplay(
            unhex(PQgetvalue(replay.get(), 0, 0), static_cast<std::size_t>(PQgetlength(replay.get(), 0, 0))));
        if (!hash || !backfill.first(list.number(row, 1), *hash))
            continue;
        std::string update = traceKeptGameSql(id, hex(*hash));
        if (!session.execute(update.c_str(), error))
            return false;
    }
    return true;
}

} // namespace

bool upgradePostgresSchema(PostgresSession& session, std::string& error)
{
    // "already exists, skipping" is no news.
    if (!session.execute("SET client_min_messages = warning", error) || !session.execute("BEGIN", error))
        return false;
    bool ok = session.execute(schemaLock, error) && session.execute(createSchemaVersionSql, error);
    int version = 0;
    if (ok) {
        PostgresResult result = session.query(readSchemaVersionSql, error);
        ok = result.ok() && result.rows() == 1;
        if (ok)
            version = static_cast<int>(result.number(0, 0));
    }
    if (ok && version > schemaVersion) {
        error = "its schema is version " + std::to_string(version) + ", newer than this server's "
            + std::to_string(schemaVersion);
        ok = false;
    }
    for (int step = version; ok && step < schemaVersion; ++step) {
        std::string record = recordSchemaVersionSql(step + 1);
        ok = session.execute(schemaSteps[step], error) && session.execute(record.c_str(), error);
        if (!ok)
            error = "schema step " + std::to_string(step + 1) + ": " + error;
    }
    if (ok && version < tracedSchema && !traceKeptGames(session, error)) {
        error = "the kept games could not be traced: " + error;
        ok = false;
    }
    std::string ignored;
    if (!ok || !session.execute("COMMIT", error)) {
        (void)session.execute("ROLLBACK", ignored);
        return false;
    }
    return true;
}

} // namespace server
