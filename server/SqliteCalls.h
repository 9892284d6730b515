// What the SQLite store's files share: its calls into SQLite, each failure
// told as SQLite words it, and the bounds of its log.
#pragma once

#include "engine/Result.h"

#include <cstddef>
#include <mutex>
#include <openssl/crypto.h>
#include <sqlite3.h>
#include <string>

namespace server::sqlite {

// 16 MiB of 4 KiB pages.
constexpr int largestLogFrames = 4096;
constexpr const char* largestLogBytes = "16777216";
// Past this many writes a transaction takes no more latecomers, so that a
// commit is never put off for long.
constexpr std::size_t largestBatch = 1024;

// Runs SQL of one or more statements that return no rows.
inline engine::Result<void> execute(sqlite3* db, const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return {};
    std::string why = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return engine::makeError(why);
}

// Prepares the statements of one connection, keeping the first failure.
class Preparer {
public:
    explicit Preparer(sqlite3* db)
        : db_(db)
    {
    }
    void prepare(const char* sql, sqlite3_stmt** statement)
    {
        if (done_ && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) != SQLITE_OK)
            done_ = engine::makeError(sqlite3_errmsg(db_));
    }
    const engine::Result<void>& done() const { return done_; }

private:
    sqlite3* db_;
    engine::Result<void> done_;
};

// Runs a prepared statement that returns no rows.
inline bool run(sqlite3_stmt* statement)
{
    int result = sqlite3_step(statement);
    sqlite3_reset(statement);
    return result == SQLITE_DONE;
}

// Whether the blob in `column` of the statement's row is this secret's hash,
// compared in constant time.
inline bool holdsSecret(sqlite3_stmt* statement, int column, const std::string& hash)
{
    const void* stored = sqlite3_column_blob(statement, column);
    auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
    return stored && size == hash.size() && CRYPTO_memcmp(stored, hash.data(), size) == 0;
}

// Opens a connection into `db`, which the caller closes, whether or not it opened.
inline engine::Result<void> openConnection(const std::string& path, sqlite3** db)
{
    // SQLite counts the memory it holds under a lock of its own on every
    // allocation; the server never asks how much, and the writer allocates
    // on every statement. Told before SQLite is first used, else ignored.
    static std::once_flag uncounted;
    std::call_once(uncounted, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), db, flags, nullptr) != SQLITE_OK)
        return engine::makeError(*db ? sqlite3_errmsg(*db) : "out of memory");
    sqlite3_extended_result_codes(*db, 1);
    sqlite3_busy_timeout(*db, 5000);
    return {};
}

} // namespace server::sqlite
