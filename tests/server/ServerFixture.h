// The game server in the test's process and a client to ask it.
#pragma once

#include "support/TestServer.h"

#include <httplib.h>
#include <memory>
#include <rapidjson/document.h>
#include <sqlite3.h>
#include <string>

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
    long long count = -1;
    if (sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}
