// The game server in the test's process and a client to ask it.
#pragma once

#include "server/ScoreStore.h"
#include "support/TestPostgres.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <rapidjson/document.h>
#include <sqlite3.h>
#include <string>

// A body that does not parse, an empty one included, leaves the document null, so callers check
// IsObject() before they look for a member.
inline rapidjson::Document jsonOf(const std::string& body)
{
    rapidjson::Document document;
    document.Parse(body.c_str());
    return document;
}

// What answered: the status (0 with no answer) and the body.
struct Answer {
    int status = 0;
    std::string body;
};

// Each call uses a client of its own. A refused connection or a timeout gives status 0 and an
// empty body, never an exception, which lets a test poll a server that is still starting.
inline Answer get(const std::string& address, int port, const std::string& target)
{
    httplib::Client client(address, port);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    auto result = client.Get(target.c_str());
    if (!result)
        return {};
    return { result->status, result->body };
}

// Empty when the server gave no usable id. The checks run in this order because HasMember() may
// only be asked of an object.
inline std::string newId(const std::string& address)
{
    auto reply = jsonOf(get(address, 7777, "/getid").body);
    if (!reply.IsObject() || !reply.HasMember("_id") || !reply["_id"].IsString())
        return {};
    return reply["_id"].GetString();
}

// One number read straight from the database.
inline long long countRows(const std::string& databasePath, const std::string& sql)
{
    sqlite3* db = nullptr;
    // Stays -1 when the file cannot be opened, the statement is wrong or no row comes back, so
    // that a failure is not taken for a count of 0.
    long long count = -1;
    // Opened read-only, a missing file is an error and is not created by the check itself.
    if (sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    // Also needed after a failed open, which usually still hands out a handle; closing a null one
    // does nothing.
    sqlite3_close(db);
    return count;
}

// A game server of the test's own on each store: the SQLite file in its
// folder, or a PostgreSQL cluster of the test's own.
class StoreFacingServer : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (isPostgres()) {
            postgres_ = std::make_unique<TestPostgres>();
            if (!postgres_->installed())
                GTEST_SKIP() << TestPostgres::missing;
            ASSERT_TRUE(postgres_->ready()) << postgres_->error();
        }
        server_ = std::make_unique<TestServer>(server::ServerOptions {}, isPostgres() ? postgres_->address() : "");
        ASSERT_TRUE(server_->running());
    }
    // A server of other settings in place of the first, before the test
    // has stored anything.
    void useServer(server::ServerOptions options)
    {
        server_.reset();
        server_ = std::make_unique<TestServer>(std::move(options), isPostgres() ? postgres_->address() : "");
        ASSERT_TRUE(server_->running());
    }
    static server::ServerOptions mixedBoard()
    {
        server::ServerOptions options;
        options.mixedBoard = true;
        return options;
    }
    bool isPostgres() const { return std::string(GetParam()) == "postgresql"; }
    std::string sqliteFile() const { return (server_->folder() / "server.db").string(); }
    long long count(const std::string& sql) const
    {
        return isPostgres() ? postgres_->count(sql) : countRows(sqliteFile(), sql);
    }
    std::unique_ptr<TestPostgres> postgres_;
    std::unique_ptr<TestServer> server_;
};

// A store that fails every call, for a test to make the one it needs answer
// otherwise.
class FailingStore : public server::ScoreStore {
public:
    void addPlayer(const std::string&, std::int64_t, server::WriteDone done) override
    {
        done(server::StoreOutcome::Failed, 0);
    }
    void recordScore(std::int64_t, const std::string&, std::int64_t, std::int64_t, server::WriteDone done) override
    {
        done(server::StoreOutcome::Failed, 0);
    }
    server::Stored<server::Leaderboard> leaderboard(int) override { return {}; }
    server::StoreOutcome checkPlayer(std::int64_t, const std::string&) override { return server::StoreOutcome::Failed; }
    server::Stored<bool> recordVerifiedGame(
        std::int64_t, const std::string&, const server::VerifiedGameRecord&) override
    {
        return {};
    }
    server::Stored<server::Leaderboard> verifiedLeaderboard(int) override { return {}; }
    server::Stored<std::string> verifiedReplay(std::int64_t) override { return {}; }
    server::StoreOutcome check() override { return server::StoreOutcome::Failed; }
};
