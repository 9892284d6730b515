/*
 * Holds the hashing shared by the stores and picks which store to open. openScoreStore() chooses
 * by the form of the database's name and hands back either kind behind the ScoreStore interface.
 */
#include "server/ScoreStore.h"

#include "server/PostgresStore.h"
#include "server/PostgresText.h"
#include "server/SqliteStore.h"

#include <openssl/sha.h>

namespace server {

std::string sha256(std::string_view bytes)
{
    // The result is 32 raw bytes, not text: it may contain zero bytes, so its length is passed
    // explicitly.
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string hashSecret(const std::string& secret)
{
    return sha256(secret);
}

std::string fillSecret(std::int64_t number)
{
    // Sixteen bytes make 32 hex digits, the length splitPlayerId() demands.
    return hex(sha256("fill-" + std::to_string(number)).substr(0, 16));
}

namespace {

template <typename Store>
engine::Result<std::unique_ptr<ScoreStore>> asScoreStore(engine::Result<std::unique_ptr<Store>> opened)
{
    if (!opened)
        return engine::makeError(opened.error());
    return std::unique_ptr<ScoreStore>(std::move(*opened));
}

} // namespace

engine::Result<std::unique_ptr<ScoreStore>> openScoreStore(
    const std::string& database, int postgresWriters, int postgresWriteSlots)
{
    if (isPostgresAddress(database))
        return asScoreStore(PostgresStore::open(database, postgresWriters, postgresWriteSlots));
    // The two PostgreSQL settings have no effect on a SQLite file.
    return asScoreStore(SqliteStore::open(database));
}

} // namespace server
