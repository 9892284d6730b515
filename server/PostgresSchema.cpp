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
engine::Result<void> traceKeptGames(PostgresSession& session)
{
    if (engine::Result<void> pruned = session.execute(pruneKeptGamesSql().c_str()); !pruned)
        return pruned;
    PostgresResult list = session.query(listUntracedGamesSql);
    if (!list.ok())
        return engine::makeError(list.error());
    TraceBackfill backfill;
    for (int row = 0; row < list.rows(); ++row) {
        std::string id = std::to_string(list.number(row, 0));
        std::string read = readKeptReplaySql(id);
        PostgresResult replay = session.query(read.c_str());
        if (!replay.ok() || replay.rows() != 1)
            return engine::makeError(replay.error());
        std::optional<std::string> hash = traceHashOfKeptReplay(
            unhex(PQgetvalue(replay.get(), 0, 0), static_cast<std::size_t>(PQgetlength(replay.get(), 0, 0))));
        if (!hash || !backfill.first(list.number(row, 1), *hash))
            continue;
        std::string update = traceKeptGameSql(id, hex(*hash));
        if (engine::Result<void> traced = session.execute(update.c_str()); !traced)
            return traced;
    }
    return {};
}

// The steps in the upgrade's transaction, under the schema's lock.
engine::Result<void> takeSteps(PostgresSession& session)
{
    for (const char* sql : { schemaLock, createSchemaVersionSql })
        if (engine::Result<void> done = session.execute(sql); !done)
            return done;
    PostgresResult result = session.query(readSchemaVersionSql);
    if (!result.ok() || result.rows() != 1)
        return engine::makeError(result.error());
    int version = static_cast<int>(result.number(0, 0));
    if (version > schemaVersion)
        return engine::makeError("its schema is version " + std::to_string(version) + ", newer than this server's "
            + std::to_string(schemaVersion));
    for (int step = version; step < schemaVersion; ++step) {
        std::string record = recordSchemaVersionSql(step + 1);
        for (const char* sql : { schemaSteps[step], record.c_str() })
            if (engine::Result<void> done = session.execute(sql); !done)
                return engine::makeError("schema step " + std::to_string(step + 1) + ": " + done.error());
    }
    if (version < tracedSchema)
        if (engine::Result<void> traced = traceKeptGames(session); !traced)
            return engine::makeError("the kept games could not be traced: " + traced.error());
    return {};
}

} // namespace

engine::Result<void> upgradePostgresSchema(PostgresSession& session)
{
    // "already exists, skipping" is no news.
    for (const char* sql : { "SET client_min_messages = warning", "BEGIN" })
        if (engine::Result<void> done = session.execute(sql); !done)
            return done;
    engine::Result<void> upgraded = takeSteps(session);
    if (upgraded)
        upgraded = session.execute("COMMIT");
    if (!upgraded)
        (void)session.execute("ROLLBACK");
    return upgraded;
}

} // namespace server
