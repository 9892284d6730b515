// One connection to PostgreSQL, its session settings and the statements
// prepared on it. When the connection is lost, the next use makes it again
// (at most every `retryInterval`; between tries it fails at once), and sets
// and prepares everything anew.
#pragma once

#include "engine/Result.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace server {

struct PreparedStatement {
    const char* name;
    const char* sql;
};

// A statement's result, or why there is none: a failure says why in
// error(), and retry() when running it again may well succeed (the database
// chose this transaction to break a deadlock).
class PostgresResult {
public:
    explicit PostgresResult(pg_result* result = nullptr);
    static PostgresResult failure(std::string why, bool retry = false);
    bool ok() const;
    const std::string& error() const { return error_; }
    bool retry() const { return retry_; }
    int rows() const;
    bool isNull(int row, int column) const;
    long long number(int row, int column) const;
    // A boolean column: true for PostgreSQL's "t".
    bool flag(int row, int column) const;
    pg_result* get() const { return result_.get(); }

private:
    struct Clear {
        void operator()(pg_result* result) const;
    };
    friend class PostgresSession;
    std::unique_ptr<pg_result, Clear> result_;
    std::string error_;
    bool retry_ = false;
};

class PostgresSession {
public:
    static constexpr std::chrono::milliseconds retryInterval { 200 };
    // How long the database has to take a connection or to answer a
    // statement; past it the connection is dropped and the request fails,
    // so that a database that stops answering (a hung host, a cut network)
    // holds no request for longer.
    static constexpr std::chrono::milliseconds answerTime { 2000 };

    // `settings` are fixed SQL commands (SET ...) run on each new connection
    // before the statements are prepared.
    PostgresSession(
        std::string address, std::vector<PreparedStatement> statements, std::vector<const char*> settings = {});
    ~PostgresSession();
    PostgresSession(const PostgresSession&) = delete;
    PostgresSession& operator=(const PostgresSession&) = delete;

    // What the sessions of one store tell each other, so that one outage of
    // the database is one fault: once a session finds it gone (a restart, a
    // fail-over), the others, connected before, connect again at their next
    // use instead of failing a request each on a stale connection; and once
    // a session has connected again, the others waiting out their pause
    // between tries try at once.
    struct SharedState {
        std::atomic<std::uint64_t> losses { 0 };
        std::atomic<std::uint64_t> connects { 0 };
    };
    // Not owned.
    void shareStateWith(SharedState& shared) { shared_ = &shared; }
    // Connects (again) when it must; the cause when it cannot.
    engine::Result<void> connect();
    // Runs a prepared statement with text parameters.
    PostgresResult run(const char* name, const std::vector<std::string>& parameters);
    // The same, run again while the database breaks a deadlock with it, up
    // to three times in all.
    PostgresResult runRetrying(const char* name, const std::vector<std::string>& parameters);
    // Runs fixed SQL without parameters (the schema's steps).
    engine::Result<void> execute(const char* sql);
    PostgresResult query(const char* sql);
    // For work that may rightly take long (the schema's steps, a benchmark's
    // fill): zero waits as long as the database takes.
    void setAnswerTime(std::chrono::milliseconds time) { answerTime_ = time; }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadlineFrom(Clock::time_point now) const;
    // The result of what was sent (`sent` is what the send returned).
    PostgresResult answer(int sent);
    // Drops the connection, failing with `why`.
    engine::Error dropConnection(std::string why);

    std::string address_;
    std::vector<PreparedStatement> statements_;
    std::vector<const char*> settings_;
    pg_conn* connection_ = nullptr;
    std::chrono::steady_clock::time_point nextTry_;
    std::chrono::milliseconds answerTime_ = answerTime;
    SharedState* shared_ = nullptr;
    // The shared counts when this session last tried to connect.
    std::uint64_t lossesSeen_ = 0;
    std::uint64_t connectsSeen_ = 0;
};

// libpq's message without its trailing line break.
std::string postgresMessage(const char* message);

} // namespace server
