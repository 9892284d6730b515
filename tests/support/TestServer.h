// The real game server, in the test's own process, on a loopback address of
// the test's own with a database in a temporary folder.
#pragma once

#include "server/GameServer.h"
#include "server/ScoreStore.h"
#include "support/Loopback.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

class TestServer {
public:
    // `options` may set the promotion and the ads switch; `database` is a
    // postgresql:// address, or empty for a SQLite file of its own.
    explicit TestServer(server::ServerOptions options = {}, const std::string& database = {})
        : folder_("snake-server-test")
    {
        engine::setMinimumLogLevel(engine::LogLevel::Error);
        options.bindAddress = uniqueLoopbackAddress();
        options.databasePath = database.empty() ? (folder_.path() / "server.db").string() : database;
        options.workers = 16;
        options.threads = 2;
        // Tests make ids by the hundred from one address; the test of the
        // limit sets one of its own.
        if (options.idsPerMinute == server::ServerOptions {}.idsPerMinute)
            options.idsPerMinute = 0;
        address_ = options.bindAddress;
        auto opened = server::openScoreStore(options.databasePath, options.databaseWriters, options.databaseWriteSlots);
        EXPECT_TRUE(opened) << opened.error();
        if (!opened)
            return;
        store_ = std::move(*opened);
        game_ = std::make_unique<server::GameServer>(options, *store_);
        engine::Result<void> bound = game_->bind();
        bound_ = bound.ok();
        EXPECT_TRUE(bound_) << bound.error();
        if (bound_)
            game_->start();
    }
    ~TestServer()
    {
        if (game_) {
            game_->stop();
            game_->wait();
        }
        game_.reset();
        store_.reset();
    }

    bool running() const { return bound_; }
    const std::string& address() const { return address_; }
    server::ScoreStore& store() { return *store_; }
    server::GameServer& game() { return *game_; }
    const std::filesystem::path& folder() const { return folder_.path(); }

private:
    TemporaryDirectory folder_;
    std::string address_;
    std::unique_ptr<server::ScoreStore> store_;
    std::unique_ptr<server::GameServer> game_;
    bool bound_ = false;
};
