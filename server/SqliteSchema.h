// The SQLite store's schema, one step a version, and its upgrade.
#pragma once

#include <string>

struct sqlite3;

namespace server {

// Takes the schema steps the database has not taken yet, in one
// transaction; an error says which step failed and why.
bool upgradeSqliteSchema(sqlite3* db, std::string& error);

} // namespace server
