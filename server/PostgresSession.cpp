/*
 * Talks to PostgreSQL through libpq's non-blocking calls, so that waits on the socket can end at a
 * deadline. A statement first passes through connect, which keeps, replaces or refuses the
 * connection; it is then sent, and answer flushes it, waits and collects the results. The set-up
 * commands of a new connection go through answer too, each with a deadline of its own. A missed
 * deadline frees the connection and leaves a null pointer, which makes the next connect start
 * anew. Sessions given the same SharedState compare its two counters with the values they last
 * saw, and so learn of each other's losses and reconnections.
 */
#include "server/PostgresSession.h"

#include "engine/Log.h"

#include <cerrno>
#include <cstring>
#include <libpq-fe.h>
#include <poll.h>

namespace server {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the connection's socket is ready for `events` or the deadline
// passes (none when it is max()); false when it passed.
bool waitForSocket(pg_conn* connection, short events, Clock::time_point deadline)
{
    for (;;) {
        int timeout = -1;
        if (deadline != Clock::time_point::max()) {
            // Rounded up, so that a last 0.3 ms waits 1 ms instead of counting as a deadline
            // already passed.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            // The cap keeps a far deadline within the int that poll takes.
            timeout = static_cast<int>(std::min<long long>(left, 1 << 30));
        }
        pollfd waiting { PQsocket(connection), events, 0 };
        int ready = ::poll(&waiting, 1, timeout);
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        // A signal only restarts the loop, which works out the time left again, so interruptions
        // do not lengthen the wait.
        if (errno != EINTR)
            return true; // libpq's next call finds what is wrong with the socket
    }
}

// The database's notices (a shutdown, a warning) go to the server's log as
// its other lines do, never bare to standard error.
void logNotice(void*, const char* message)
{
    LOG_WARNING("database: %s", postgresMessage(message).c_str());
}

} // namespace

// Makes one line of a message: "ERROR: a\nDETAIL: b\n" becomes "ERROR: a DETAIL: b". A null or
// blank one becomes "no message", so a failure's text is not empty.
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

PostgresResult PostgresResult::failure(std::string why, bool retry)
{
    PostgresResult result;
    result.error_ = std::move(why);
    result.retry_ = retry;
    return result;
}

bool PostgresResult::ok() const
{
    if (!result_)
        return false;
    auto status = PQresultStatus(result_.get());
    // Any other status, an empty query's included, counts as a failure.
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

int PostgresResult::rows() const
{
    return result_ ? PQntuples(result_.get()) : 0;
}

bool PostgresResult::isNull(int row, int column) const
{
    // Unlike rows(), the column readers need a result that is held and a row within rows().
    return PQgetisnull(result_.get(), row, column) != 0;
}

long long PostgresResult::number(int row, int column) const
{
    // libpq gives a null column as an empty string, which reads as 0 here; isNull() tells the two
    // apart.
    return std::strtoll(PQgetvalue(result_.get(), row, column), nullptr, 10);
}

bool PostgresResult::flag(int row, int column) const
{
    return PQgetvalue(result_.get(), row, column)[0] == 't';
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

engine::Result<void> PostgresSession::connect()
{
    bool usable = connection_ && PQstatus(connection_) == CONNECTION_OK;
    // Another session has counted a loss since this one last looked, so this connection may be
    // dead although libpq still calls it good.
    bool stale = shared_ && shared_->losses.load() != lossesSeen_;
    if (usable && !stale)
        return {};
    auto now = std::chrono::steady_clock::now();
    bool anotherConnected = shared_ && shared_->connects.load() != connectsSeen_;
    if (now < nextTry_ && !anotherConnected) {
        // Within the pause a connection that is merely suspect is still used; without one the call
        // fails at once.
        if (usable)
            return {};
        return engine::makeError("the database connection is lost");
    }
    // Set before the attempt, so that failed attempts are spaced out as well.
    nextTry_ = now + retryInterval;
    if (shared_) {
        // Read before connecting: a loss that another session reports during the attempt still
        // makes this connection stale at its next use.
        lossesSeen_ = shared_->losses.load();
        connectsSeen_ = shared_->connects.load();
    }
    if (connection_)
        PQfinish(connection_);
    // The address's own settings come first. A connection that is not made
    // within the answer time is a failure, not a request that hangs.
    const char* keywords[] = { "dbname", "application_name", nullptr };
    const char* values[] = { address_.c_str(), "snake-server", nullptr };
    // The 1 lets dbname hold a whole connection string, which libpq takes apart.
    connection_ = PQconnectStartParams(keywords, values, 1);
    if (!connection_) {
        return engine::makeError("cannot connect: out of memory");
    }
    PQsetNoticeProcessor(connection_, logNotice, nullptr);
    Clock::time_point deadline = deadlineFrom(Clock::now());
    // libpq asks that a new connection be treated as if its last poll had said to wait for
    // writing.
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (PQstatus(connection_) != CONNECTION_BAD && polling != PGRES_POLLING_OK && polling != PGRES_POLLING_FAILED) {
        // One deadline covers the whole handshake. The socket is asked for anew on each wait,
        // since libpq may change it between polls.
        if (!waitForSocket(connection_, polling == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline)) {
            return dropConnection(
                "cannot connect: the database did not answer within " + std::to_string(answerTime_.count()) + " ms");
        }
        polling = PQconnectPoll(connection_);
    }
    if (PQstatus(connection_) != CONNECTION_OK || PQsetnonblocking(connection_, 1) != 0) {
        // The message is copied before dropConnection frees the connection that owns it.
        return dropConnection("cannot connect: " + postgresMessage(PQerrorMessage(connection_)));
    }
    // An answer is sent only once its commit is durable: a database set to
    // commit without waiting for its disk is told to wait, for this session.
    PostgresResult durable = answer(PQsendQuery(connection_,
        "SELECT set_config('synchronous_commit', 'on', false)"
        " WHERE current_setting('synchronous_commit') = 'off'"));
    if (!durable.ok())
        return dropConnection("cannot make commits durable: " + durable.error());
    // A database that answers but slowly (a lock held long, a statement
    // that runs long) cancels the statement itself a little before the
    // answer time, so that the connection stays and holds nothing.
    if (answerTime_.count() > 0) {
        // With 2000 ms the limit is 1750 ms, leaving 250 ms for the cancellation to arrive. It is
        // set once per connection, so a later setAnswerTime changes it only at the next one.
        std::string limit = "SET statement_timeout = " + std::to_string(answerTime_.count() * 7 / 8);
        PostgresResult limited = answer(PQsendQuery(connection_, limit.c_str()));
        if (!limited.ok())
            return dropConnection("cannot limit statements' time: " + limited.error());
    }
    for (const char* setting : settings_) {
        PostgresResult set = answer(PQsendQuery(connection_, setting));
        if (!set.ok())
            return dropConnection(std::string("cannot run \"") + setting + "\": " + set.error());
    }
    for (const PreparedStatement& statement : statements_) {
        PostgresResult prepared = answer(PQsendPrepare(connection_, statement.name, statement.sql, 0, nullptr));
        if (!prepared.ok())
            return dropConnection(std::string("cannot prepare ") + statement.name + ": " + prepared.error());
    }
    // Counted only once everything is prepared. Taking the new count as seen keeps a session from
    // reacting to its own connection.
    if (shared_)
        connectsSeen_ = ++shared_->connects;
    return {};
}

PostgresResult PostgresSession::run(const char* name, const std::vector<std::string>& parameters)
{
    if (engine::Result<void> connected = connect(); !connected)
        return PostgresResult::failure(connected.error());
    std::vector<const char*> values;
    for (const std::string& parameter : parameters)
        values.push_back(parameter.c_str());
    // The values point into `parameters`, and the final 0 asks for results as text, which number()
    // and flag() parse.
    PostgresResult result = answer(
        PQsendQueryPrepared(connection_, name, static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0));
    if (result.ok())
        return result;
    // A null connection means answer gave up waiting. The statement is not sent again, as it may
    // have been committed before the loss.
    if (!connection_ || PQstatus(connection_) != CONNECTION_OK) {
        std::string why = result.error();
        if (connection_)
            why = "the database connection is lost: " + postgresMessage(PQerrorMessage(connection_));
        if (shared_)
            lossesSeen_ = ++shared_->losses;
        return PostgresResult::failure(why);
    }
    const char* state = result.get() ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
    // A deadlock or a serialization failure rolls the whole transaction back, so running it again
    // records nothing twice.
    bool retry = state && (std::strcmp(state, "40P01") == 0 || std::strcmp(state, "40001") == 0);
    return PostgresResult::failure(
        postgresMessage(result.get() ? PQresultErrorMessage(result.get()) : PQerrorMessage(connection_)), retry);
}

PostgresResult PostgresSession::runRetrying(const char* name, const std::vector<std::string>& parameters)
{
    PostgresResult result;
    for (int attempt = 0; attempt < 3; ++attempt) {
        result = run(name, parameters);
        // Other errors, a lost connection among them, end the loop at once; a third conflict is
        // returned as it is.
        if (result.ok() || !result.retry())
            break;
    }
    return result;
}

engine::Result<void> PostgresSession::execute(const char* sql)
{
    PostgresResult result = query(sql);
    if (!result.ok())
        return engine::makeError(result.error());
    return {};
}

PostgresResult PostgresSession::query(const char* sql)
{
    if (engine::Result<void> connected = connect(); !connected)
        return PostgresResult::failure(connected.error());
    PostgresResult result = answer(PQsendQuery(connection_, sql));
    // connect succeeded above, so the pointer is null only if answer dropped the connection at its
    // deadline.
    if (!connection_ && shared_)
        lossesSeen_ = ++shared_->losses;
    return result;
}

PostgresSession::Clock::time_point PostgresSession::deadlineFrom(Clock::time_point now) const
{
    // max() stands for no deadline; waitForSocket then polls without a timeout.
    return answerTime_.count() > 0 ? now + answerTime_ : Clock::time_point::max();
}

engine::Error PostgresSession::dropConnection(std::string why)
{
    if (connection_)
        PQfinish(connection_);
    // Cleared so that neither the destructor nor connect frees it a second time. Calling this with
    // the connection already dropped is fine.
    connection_ = nullptr;
    return engine::makeError(std::move(why));
}

PostgresResult PostgresSession::answer(int sent)
{
    // As PQexec has it: the first error among the statements' results, else
    // the last result; but within the answer time, or the connection is
    // dropped (a database that does not answer may never do).
    if (!sent)
        return PostgresResult::failure(postgresMessage(PQerrorMessage(connection_)));
    // Sending and reading share this one deadline.
    Clock::time_point deadline = deadlineFrom(Clock::now());
    auto late = [&] {
        return PostgresResult::failure(
            dropConnection("the database did not answer within " + std::to_string(answerTime_.count()) + " ms")
                .message);
    };
    for (int flushed; (flushed = PQflush(connection_)) != 0;) {
        if (flushed < 0)
            return PostgresResult::failure(postgresMessage(PQerrorMessage(connection_)));
        // Waits for reading too: a server blocked on sending its own output may take no more input
        // until that is read, and both sides would stall.
        if (!waitForSocket(connection_, POLLIN | POLLOUT, deadline))
            return late();
        if (!PQconsumeInput(connection_))
            break; // the result that follows tells why
    }
    PostgresResult kept;
    bool failed = false;
    for (;;) {
        // While libpq is busy PQgetResult would block with no deadline, so input is gathered
        // first.
        while (PQisBusy(connection_)) {
            if (!waitForSocket(connection_, POLLIN, deadline))
                return late();
            if (!PQconsumeInput(connection_))
                break;
        }
        // Results are read until null even after an error, because libpq refuses a new command
        // while any are left.
        pg_result* next = PQgetResult(connection_);
        if (!next)
            break;
        PostgresResult result(next);
        if (failed)
            continue;
        failed = !result.ok();
        kept = std::move(result);
        if (PQstatus(connection_) == CONNECTION_BAD)
            break;
    }
    // With no result at all, the reason comes from the connection itself.
    if (!kept.ok())
        kept.error_ = postgresMessage(kept.get() ? PQresultErrorMessage(kept.get()) : PQerrorMessage(connection_));
    return kept;
}

} // namespace server
