#include "server/ScoreStore.h"

#include "server/PostgresStore.h"
#include "server/SqliteStore.h"

#include <openssl/sha.h>

namespace server {

std::string hashSecret(const std::string& secret)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::unique_ptr<ScoreStore> openScoreStore(const std::string& database, std::string& error)
{
    if (isPostgresAddress(database))
        return PostgresStore::open(database, error);
    return SqliteStore::open(database, error);
}

} // namespace server
