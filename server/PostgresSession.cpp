/*
 * Keeps one libpq connection and runs statements on it, handing back results that free themselves.
 * Both run() and query() go through connect() first, so a lost connection is reopened on demand
 * and set up again from the stored settings, then the prepared statements. When shared_ is set,
 * its two counters let sessions tell each other of losses and new connections. No lock is taken
 * around the connection, so one thread at a time may use a session.
 */
#include "server/PostgresSession.h"

#include <cstring>
#include <libpq-fe.h>

namespace server {

// Makes libpq's text fit one line: "ERROR: a\nDETAIL: b\n" becomes "ERROR: a DETAIL: b".
std::string postgresMessage(const char* message)
{
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    return text.empty() ? "no message" : text;
}

PostgresResult::PostgresResult(pg_result* result)
    : result_(result)
{
}

void PostgresResult::Clear::operator()(pg_result* result) const
{
    PQclear(result);
}

bool PostgresResult::ok() const
{
    if (!result_)
        return false;
    auto status = PQresultStatus(result_.get());
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

int PostgresResult::rows() const
{
    return result_ ? PQntuples(result_.get()) : 0;
}

bool PostgresResult::isNull(int row, int column) const
{
    return PQgetisnull(result_.get(), row, column) != 0;
}

// A null column reads as an empty string and so gives 0; isNull() tells the two apart. The row and
// column must exist, or there is no text to parse.
long long PostgresResult::number(int row, int column) const
{
    return std::strtoll(PQgetvalue(result_.get(), row, column), nullptr, 10);
}

PostgresSession::PostgresSession(
    std::string address, std::vector<PreparedStatement> statements, std::vector<const char*> settings)
    : address_(std::move(address))
    , statements_(std::move(statements))
    , settings_(std::move(settings))
{
}

PostgresSession::~PostgresSession()
{
    if (connection_)
        PQfinish(connection_);
}

bool PostgresSession::connect(std::string& error)
{
    bool usable = connection_ && PQstatus(connection_) == CONNECTION_OK;
    // A loss seen by another session makes this connection suspect even while libpq still reports
    // it as good.
    bool stale = shared_ && shared_->losses.load() != lossesSeen_;
    if (usable && !stale)
        return true;
    auto now = std::chrono::steady_clock::now();
    bool anotherConnected = shared_ && shared_->connects.load() != connectsSeen_;
    // Between tries a stale but usable connection is kept, and a dead one fails at once instead of
    // waiting on the network. Another session's new connection lifts the wait, as it shows that
    // the database is back.
    if (now < nextTry_ && !anotherConnected) {
        if (usable)
            return true;
        error = "the database connection is lost";
        return false;
    }
    nextTry_ = now + retryInterval;
    // Read before connecting, so that a loss counted during the attempt still marks the new
    // connection as stale.
    if (shared_) {
        lossesSeen_ = shared_->losses.load();
        connectsSeen_ = shared_->connects.load();
    }
    if (connection_)
        PQfinish(connection_);
    // The address's own settings come first; a connection that cannot be
    // made in a few seconds is a failure, not a request that hangs.
    const char* keywords[] = { "dbname", "connect_timeout", "application_name", nullptr };
    const char* values[] = { address_.c_str(), "5", "snake-server", nullptr };
    connection_ = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(connection_) != CONNECTION_OK) {
        error = "cannot connect: " + postgresMessage(PQerrorMessage(connection_));
        return false;
    }
    // An answer is sent only once its commit is durable: a database set to
    // commit without waiting for its disk is told to wait, for this session.
    PostgresResult durable(PQexec(connection_,
        "SELECT set_config('synchronous_commit', 'on', false) WHERE current_setting('synchronous_commit') = 'off'"));
    if (!durable.ok()) {
        error = "cannot make commits durable: " + postgresMessage(PQerrorMessage(connection_));
        PQfinish(connection_);
        connection_ = nullptr;
        return false;
    }
    // A failure from here on closes the connection, so that a later call cannot find it open but
    // only half set up.
    for (const char* setting : settings_) {
        PostgresResult set(PQexec(connection_, setting));
        if (!set.ok()) {
            error = std::string("cannot run \"") + setting + "\": " + postgresMessage(PQerrorMessage(connection_));
            PQfinish(connection_);
            connection_ = nullptr;
            return false;
        }
    }
    for (const PreparedStatement& statement : statements_) {
        PostgresResult prepared(PQprepare(connection_, statement.name, statement.sql, 0, nullptr));
        if (!prepared.ok()) {
            error
                = std::string("cannot prepare ") + statement.name + ": " + postgresMessage(PQerrorMessage(connection_));
            PQfinish(connection_);
            connection_ = nullptr;
            return false;
        }
    }
    // Takes the count that includes its own connect, which would otherwise look like another
    // session's.
    if (shared_)
        connectsSeen_ = ++shared_->connects;
    return true;
}

PostgresResult PostgresSession::run(
    const char* name, const std::vector<std::string>& parameters, std::string& error, bool& retry)
{
    retry = false;
    if (!connect(error))
        return PostgresResult();
    std::vector<const char*> values;
    for (const std::string& parameter : parameters)
        values.push_back(parameter.c_str());
    PostgresResult result(
        PQexecPrepared(connection_, name, static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0));
    if (result.ok())
        return result;
    // The statement may or may not have taken effect before the loss, so retry stays false and the
    // caller gets the error.
    if (PQstatus(connection_) != CONNECTION_OK) {
        error = "the database connection is lost: " + postgresMessage(PQerrorMessage(connection_));
        if (shared_)
            lossesSeen_ = ++shared_->losses;
        return PostgresResult();
    }
    const char* state = result.get() ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
    // Deadlock and serialization failure: the server has rolled the work back, so the same
    // statement can be run again.
    retry = state && (std::strcmp(state, "40P01") == 0 || std::strcmp(state, "40001") == 0);
    error = postgresMessage(result.get() ? PQresultErrorMessage(result.get()) : PQerrorMessage(connection_));
    return PostgresResult();
}

PostgresResult PostgresSession::runRetrying(
    const char* name, const std::vector<std::string>& parameters, std::string& error)
{
    PostgresResult result;
    bool retry = false;
    // Three attempts at most, without a pause. After a success, error may still hold an earlier
    // attempt's message, so callers go by ok().
    for (int attempt = 0; attempt < 3; ++attempt) {
        result = run(name, parameters, error, retry);
        if (result.ok() || !retry)
            break;
    }
    return result;
}

bool PostgresSession::execute(const char* sql, std::string& error)
{
    return query(sql, error).ok();
}

PostgresResult PostgresSession::query(const char* sql, std::string& error)
{
    if (!connect(error))
        return PostgresResult();
    PostgresResult result(PQexec(connection_, sql));
    if (!result.ok())
        error = postgresMessage(result.get() ? PQresultErrorMessage(result.get()) : PQerrorMessage(connection_));
    return result;
}

} // namespace server
