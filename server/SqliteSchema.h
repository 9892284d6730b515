// The SQLite store's schema, one step a version, and its upgrade.
#pragma once

#include "engine/Result.h"

struct sqlite3;

namespace server {

// Takes the schema steps the database has not taken yet, in one
// transaction; an error says which step failed and why.
engine::Result<void> upgradeSqliteSchema(sqlite3* db);

} // namespace server
