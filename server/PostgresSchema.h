// The PostgreSQL store's schema brought up to date, under a lock that
// servers starting at once share.
#pragma once

#include "engine/Result.h"

namespace server {

class PostgresSession;

// Takes the schema steps the database has not taken yet, in one
// transaction; an error says which step failed and why.
engine::Result<void> upgradePostgresSchema(PostgresSession& session);

} // namespace server
