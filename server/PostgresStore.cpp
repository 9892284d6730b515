/*
 * Keeps players, scores and verified games in PostgreSQL through libpq, along three paths. New
 * players and scores go into queue_, from which each writer thread takes a batch, commits it and
 * then has it answered. Verified games and player checks run in the caller's thread, on a
 * connection picked by player number and guarded by its own lock. Boards, replays and the health
 * check share one reader under readLock_, the boards through caches that commits keep informed.
 * open() connects every session first and starts the writer threads last, and the destructor stops
 * the queue before it joins them.
 */
#include "server/PostgresStore.h"

#include "server/PostgresSchema.h"
#include "server/PostgresSession.h"
#include "server/PostgresSql.h"
#include "server/PostgresText.h"
#include "server/ThreadName.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <libpq-fe.h>
#include <random>
#include <sys/random.h>

namespace server {

using namespace postgres_sql;

namespace {

// How many rows of the board's counts a server picks its own from, numbered 0 to 63. They are a
// different thing from the slots of WriteSlots.
constexpr int slotCount = 64;

} // namespace

// With position 0, rfind can match at the very start only, so this tests a prefix without scanning
// the rest. Case matters.
bool isPostgresAddress(const std::string& database)
{
    return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

// Of the parsed options just user, host, port and dbname are copied, which keeps the password out
// of messages. Text that is not a PostgreSQL address comes back whole, in quotes.
std::string describeStore(const std::string& database)
{
    if (!isPostgresAddress(database))
        return "\"" + database + "\"";
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(database.c_str(), &error);
    // libpq allocates the message of a failed parse, so it has to be freed here although it is not
    // shown.
    if (!options) {
        PQfreemem(error);
        return "postgresql://(an address that cannot be read)";
    }
    std::string user, host, port, name;
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        // An option the address does not set has a null val, from which no std::string can be
        // made.
        if (!option->val)
            continue;
        std::string keyword = option->keyword;
        if (keyword == "user")
            user = option->val;
        else if (keyword == "host")
            host = option->val;
        else if (keyword == "port")
            port = option->val;
        else if (keyword == "dbname")
            name = option->val;
    }
    PQconninfoFree(options);
    std::string text = "postgresql://";
    if (!user.empty())
        text += user + "@";
    // To libpq a host that begins with a slash is a socket directory. It cannot stand before a
    // port and a path, so it is skipped here and added as a query parameter at the end.
    text += host.empty() || host[0] == '/' ? "" : host;
    if (!port.empty())
        text += ":" + port;
    text += "/" + name;
    if (!host.empty() && host[0] == '/')
        text += "?host=" + host;
    return text;
}

// describeStore() is given address_, not address, which has been moved from by then. This relies
// on address_ being declared before health_ in the class.
PostgresStore::PostgresStore(std::string address, int writers, int slot)
    : address_(std::move(address))
    , slot_(slot)
    , health_(describeStore(address_))
    , cache_(std::chrono::milliseconds(500))
    , verifiedCache_(std::chrono::milliseconds(500))
    , queue_(writers)
{
}

engine::Result<std::unique_ptr<PostgresStore>> PostgresStore::open(
    const std::string& address, int writers, int writeSlots)
{
    // Even with the most writers, 16, the 64 rows split into whole ranges, 4 of them.
    static_assert(slotCount % mostWriters == 0);
    assert(writers >= 1 && writers <= mostWriters);
    // The assert vanishes with NDEBUG. The clamp then still rules out 0, by which the row range
    // below would be divided.
    writers = std::clamp(writers, 1, mostWriters);
    unsigned int seed = 0;
    if (getrandom(&seed, sizeof seed, 0) != sizeof seed)
        seed = static_cast<unsigned int>(std::random_device {}());
    // A range starts at a multiple of writers, so two servers with equally many writers have the
    // same range or wholly separate ones. With 4 writers and seed 1000, 1000 % 16 = 8 and 8 * 4 =
    // 32: the lanes use rows 32 to 35.
    int firstSlot = static_cast<int>(seed % (slotCount / writers)) * writers;
    std::unique_ptr<PostgresStore> store(new PostgresStore(address, writers, firstSlot));
    assert(writeSlots >= 1 && writeSlots <= WriteSlots::mostSlots);
    writeSlots = std::clamp(writeSlots, 1, WriteSlots::mostSlots);
    // Dividing by 64 first keeps this choice from simply following the row range. Seed 1000 with 4
    // write slots gives 1000 / 64 = 15, then 15 % 4 = 3.
    store->waitSlot_ = static_cast<int>(seed / static_cast<unsigned>(slotCount) % static_cast<unsigned>(writeSlots));
    auto fail = [&](const engine::Result<void>& cause) {
        return engine::makeError("cannot open the database " + describeStore(address) + ": " + cause.error());
    };
    PostgresSession setup(address, {});
    setup.setAnswerTime(std::chrono::milliseconds::zero());
    if (engine::Result<void> done = setup.connect(); !done)
        return fail(done);
    // The schema comes before the sessions below, whose statements work on its tables.
    if (engine::Result<void> done = upgradePostgresSchema(setup); !done)
        return fail(done);
    store->writeSlots_ = std::make_unique<WriteSlots>(address, writeSlots, writers);
    if (engine::Result<void> done = store->writeSlots_->start(); !done)
        return fail(done);
    store->reader_ = std::make_unique<PostgresSession>(address, readerStatements);
    store->reader_->shareStateWith(store->sessions_);
    if (engine::Result<void> done = store->reader_->connect(); !done)
        return fail(done);
    for (int i = 0; i < writers; ++i) {
        store->writers_.push_back(std::make_unique<PostgresSession>(address, writerStatements, writerSettings));
        store->writers_.back()->shareStateWith(store->sessions_);
        if (engine::Result<void> done = store->writers_.back()->connect(); !done)
            return fail(done);
    }
    // Their number is fixed, whatever the count of score writers, and they get no threads:
    // checkPlayer() and recordVerifiedGame() use them from the caller's thread.
    for (auto& writer : store->verifiedWriters_) {
        writer = std::make_unique<PostgresSession>(address, verifiedWriterStatements);
        writer->shareStateWith(store->sessions_);
        if (engine::Result<void> done = writer->connect(); !done)
            return fail(done);
    }
    // Started last, since a thread uses the store at once, and so that an early return above
    // leaves no thread to join. The raw pointer stays valid when the unique_ptr is moved out to
    // the caller; the lane is captured by value because the loop changes it.
    for (int lane = 0; lane < writers; ++lane)
        store->writerThreads_.emplace_back([raw = store.get(), &session = *store->writers_[lane], lane] {
            nameThisThread("pg-writer-" + std::to_string(lane));
            raw->writerLoop(session, lane);
        });
    return store;
}

// The last batches still use the sessions, the caches and health_, so the threads must end before
// any member is destroyed. A std::thread destroyed while joinable would also end the program.
PostgresStore::~PostgresStore()
{
    queue_.stop();
    for (std::thread& thread : writerThreads_)
        thread.join();
}

void PostgresStore::addPlayer(const std::string& secret, std::int64_t time, WriteDone done)
{
    Write write = Write::player(secret, time);
    // Attached before submit(), because the write is moved away there.
    write.tell(std::move(done));
    // New players have no number yet: each goes to the next writer in turn.
    queue_.submit(std::move(write), -1, writeSlots_->writers());
}

void PostgresStore::recordScore(
    std::int64_t number, const std::string& secret, std::int64_t score, std::int64_t time, WriteDone done)
{
    Write write = Write::game(number, secret, score, time);
    write.tell(std::move(done));
    queue_.submit(std::move(write), laneOf(number));
}

// The unsigned remainder is a valid index even for a negative number, where a signed one could be
// negative. With 4 writers in use, player 10 gets lane 2 and -1 gets lane 3. The lane of a number
// can change when writers() does.
int PostgresStore::laneOf(std::int64_t number) const
{
    // Writers beyond this server's share still commit what they have, but
    // take nothing more.
    return static_cast<int>(static_cast<std::uint64_t>(number) % static_cast<std::uint64_t>(writeSlots_->writers()));
}

// The body of one writer thread, the sole user of its session once the thread runs. The loop ends
// when take() returns false.
void PostgresStore::writerLoop(PostgresSession& session, int laneNumber)
{
    std::vector<Write> batch;
    while (queue_.take(laneNumber, batch)) {
        commitBatch(session, batch, laneNumber);
        // Only now that the batch is committed, or has failed, is anyone told.
        WriteQueue::answer(batch);
        batch.clear();
    }
}

// Splits the batch by kind, keeping the order within each, and leaves an outcome in each write for
// answer(). The vectors point into writes, so it must not grow or be reordered meanwhile. One
// statement can fail while the other commits.
void PostgresStore::commitBatch(PostgresSession& session, std::vector<Write>& writes, int lane)
{
    std::vector<Write*> players;
    std::vector<Write*> games;
    for (Write& write : writes)
        (write.newPlayer ? players : games).push_back(&write);
    // Each is one statement, and so one transaction, committed (and on
    // disk) before the database answers it.
    if (!players.empty())
        addPlayers(session, players, lane);
    if (!games.empty())
        recordScores(session, games, lane);
}

// Neighbouring lanes wait for neighbouring slots and wrap round: with 4 slots and waitSlot_ 3,
// lane 0 gets slot 3, lane 1 slot 0 and lane 2 slot 1.
std::vector<std::string> PostgresStore::writeSlotParameters(int lane) const
{
    int slots = writeSlots_->slots();
    return { std::to_string(slots), std::to_string((waitSlot_ + lane) % slots) };
}

void PostgresStore::addPlayers(PostgresSession& session, std::vector<Write*>& writes, int lane)
{
    ArrayText hashes, times;
    for (Write* write : writes) {
        hashes.add(hex(write->secretHash));
        times.add(std::to_string(write->time));
        // Failed until a row says otherwise, which covers both the early return below and a player
        // for whom no row comes back.
        write->outcome = StoreOutcome::Failed;
    }
    std::vector<std::string> parameters { hashes.done(), times.done() };
    for (std::string& parameter : writeSlotParameters(lane))
        parameters.push_back(std::move(parameter));
    PostgresResult result = session.run("add_players", parameters);
    if (!result.ok()) {
        health_.failed("new players could not be added: " + result.error());
        cache_.forget();
        verifiedCache_.forget();
        return;
    }
    // A row pairs a place in the arrays, counted from 1, with the player's new number: (2, 57)
    // sets writes[1]->number to 57. A negative place becomes a huge unsigned one and fails the
    // range check.
    for (int row = 0; row < result.rows(); ++row) {
        auto position = static_cast<std::size_t>(result.number(row, 0));
        if (position >= 1 && position <= writes.size()) {
            writes[position - 1]->number = result.number(row, 1);
            writes[position - 1]->outcome = StoreOutcome::Done;
        }
    }
    health_.answered();
}

void PostgresStore::recordScores(PostgresSession& session, std::vector<Write*>& writes, int lane)
{
    ArrayText numbers, hashes, scores, times;
    for (Write* write : writes) {
        numbers.add(std::to_string(write->number));
        hashes.add(hex(write->secretHash));
        scores.add(std::to_string(write->score));
        times.add(std::to_string(write->time));
    }
    // The order must match the statement's parameters. After the four parallel arrays comes this
    // lane's own row of the board's counts: slot_ 32 and lane 2 give 34.
    std::vector<std::string> parameters { numbers.done(), hashes.done(), scores.done(), times.done(),
        std::to_string(slot_ + lane) };
    for (std::string& parameter : writeSlotParameters(lane))
        parameters.push_back(std::move(parameter));
    PostgresResult result = session.runRetrying("record_scores", parameters);
    if (!result.ok()) {
        // One statement carries the whole batch, so its failure is the failure of each game in it.
        for (Write* write : writes)
            write->outcome = StoreOutcome::Failed;
        health_.failed("games could not be recorded: " + result.error());
        cache_.forget();
        verifiedCache_.forget();
        return;
    }
    // Now that the statement has succeeded, a game that no row below confirms stays UnknownPlayer.
    for (Write* write : writes)
        write->outcome = StoreOutcome::UnknownPlayer;
    std::vector<BoardChange> changes;
    for (int row = 0; row < result.rows(); ++row) {
        // Two kinds of row share the result. A first column that is not null is the place, from 1,
        // of a recorded game; a null one marks a change to the board, held in columns 1 to 3.
        if (!result.isNull(row, 0)) {
            auto position = static_cast<std::size_t>(result.number(row, 0));
            if (position >= 1 && position <= writes.size())
                writes[position - 1]->outcome = StoreOutcome::Done;
        } else {
            changes.push_back({ result.number(row, 1), result.number(row, 2), result.flag(row, 3) });
        }
    }
    health_.answered();
    // This happens before writerLoop() has the batch answered, so the cache learns of a score
    // before its sender does.
    cache_.committed(changes);
}

Stored<Leaderboard> PostgresStore::leaderboard(int limit)
{
    return cache_.leaderboard(
        limit, [this](int rows) { return readBoard("read_board", "the leaderboard could not be read", rows); });
}

// The lock is held until the rows are copied, as verifiedReplay() and check() use the same
// session.
Stored<Leaderboard> PostgresStore::readBoard(const char* statement, const char* failure, int limit)
{
    std::lock_guard guard(readLock_);
    PostgresResult result = reader_->run(statement, { std::to_string(limit) });
    if (!result.ok()) {
        // The parentheses make a std::string first; failure + ": " would be a sum of two pointers,
        // which does not compile.
        health_.failed(failure + (": " + result.error()));
        return {};
    }
    Leaderboard board;
    for (int row = 0; row < result.rows(); ++row) {
        // A null player number marks the row of totals, whose column 4 is the count of players.
        if (result.isNull(row, 0))
            board.players = result.number(row, 4);
        else {
            board.top.push_back(
                { result.number(row, 0), result.number(row, 1), result.number(row, 2), result.number(row, 3) });
            // Game type and level are columns 5 and 6, so they are read only from a result at
            // least seven columns wide.
            if (PQnfields(result.get()) > 6) {
                board.top.back().gameType = static_cast<int>(result.number(row, 5));
                board.top.back().level = static_cast<int>(result.number(row, 6));
            }
        }
    }
    health_.answered();
    return { StoreOutcome::Done, std::move(board) };
}

// Player 10 gets lane 10 % 4 = 2 here and in recordVerifiedGame() alike. The secret goes to the
// database as a hash only. One row is expected even for an unknown player, with a value not above
// 0.
StoreOutcome PostgresStore::checkPlayer(std::int64_t number, const std::string& secret)
{
    // On the player's verified writer, not the one reader: every posted
    // replay asks, and the boards' reader would take them one at a time.
    auto lane = static_cast<std::size_t>(static_cast<std::uint64_t>(number) % verifiedWriterCount);
    std::lock_guard guard(verifiedLocks_[lane]);
    PostgresResult result
        = verifiedWriters_[lane]->run("check_player", { std::to_string(number), hex(hashSecret(secret)) });
    if (!result.ok() || result.rows() != 1) {
        health_.failed("a player could not be read: " + result.error());
        return StoreOutcome::Failed;
    }
    health_.answered();
    return result.number(0, 0) > 0 ? StoreOutcome::Done : StoreOutcome::UnknownPlayer;
}

// The bool of the answer is true when another player has this game already; a game just added and
// a player's own repeat both give false. The last parameter turns lanes 0 to 3 into rows -1 to -4,
// which cannot meet the score writers' rows from 0 up.
Stored<bool> PostgresStore::recordVerifiedGame(
    std::int64_t number, const std::string& secret, const VerifiedGameRecord& game)
{
    std::string replayHash = hex(game.replayHash);
    auto lane = static_cast<std::size_t>(static_cast<std::uint64_t>(number) % verifiedWriterCount);
    // The verified writers count first games on the board of all scores in
    // rows of their own, below the score writers' ones.
    std::vector<std::string> parameters { std::to_string(number), hex(hashSecret(secret)), replayHash,
        std::to_string(game.score), std::to_string(game.gameType), std::to_string(game.level),
        std::to_string(game.steps), std::to_string(game.time), hex(game.replay), hex(game.traceHash),
        std::to_string(keptLastVerifiedGames), std::to_string(-1 - static_cast<int>(lane)) };
    // Verified games are far fewer than scores: they are written one commit
    // each, on connections of their own beside the writers of the scores,
    // whose commits the database overlaps.
    PostgresSession& verifiedWriter = *verifiedWriters_[lane];
    std::lock_guard guard(verifiedLocks_[lane]);
    PostgresResult result = verifiedWriter.runRetrying("record_verified", parameters);
    if (!result.ok() || result.rows() != 1) {
        health_.failed("a verified game could not be recorded: " + result.error());
        verifiedCache_.forget();
        return {};
    }
    health_.answered();
    if (result.number(0, 0) == 0)
        return { StoreOutcome::UnknownPlayer, false };
    if (!result.isNull(0, 1))
        return { StoreOutcome::Done, true }; // taken by another
    // Not added: the player's own game again, kept already (its shorter
    // replay, if this one was, has taken its place).
    if (result.number(0, 2) == 0)
        return { StoreOutcome::Done, false };
    // Reached only for a game that was added. Columns 3 and 4 update the verified board; 5 and 6,
    // unless null, the board of all scores.
    verifiedCache_.committed({ { number, result.number(0, 3), result.flag(0, 4) } });
    if (!result.isNull(0, 5))
        cache_.committed({ { number, result.number(0, 5), result.flag(0, 6) } });
    return { StoreOutcome::Done, false };
}

Stored<Leaderboard> PostgresStore::verifiedLeaderboard(int limit)
{
    return verifiedCache_.leaderboard(limit, [this](int rows) {
        return readBoard("read_verified_board", "the verified leaderboard could not be read", rows);
    });
}

Stored<std::string> PostgresStore::verifiedReplay(std::int64_t number)
{
    std::lock_guard guard(readLock_);
    PostgresResult result = reader_->run("verified_replay", { std::to_string(number) });
    if (!result.ok()) {
        health_.failed("a verified replay could not be read: " + result.error());
        return {};
    }
    health_.answered();
    if (result.rows() == 0)
        return { StoreOutcome::UnknownPlayer, {} };
    // The text belongs to result, which lives until unhex() has copied the bytes out.
    const char* text = PQgetvalue(result.get(), 0, 0);
    std::size_t length = static_cast<std::size_t>(PQgetlength(result.get(), 0, 0));
    return { StoreOutcome::Done, unhex(text, length) };
}

StoreOutcome PostgresStore::check()
{
    std::lock_guard guard(readLock_);
    if (PostgresResult result = reader_->run("check", {}); !result.ok()) {
        health_.failed("the database does not answer: " + result.error());
        cache_.forget();
        verifiedCache_.forget();
        return StoreOutcome::Failed;
    }
    health_.answered();
    // An answer to this one statement is not enough for Done: health_ must not be faulty either.
    return health_.isFaulty() ? StoreOutcome::Failed : StoreOutcome::Done;
}

// Works on a connection of its own, past the queue and the writers, so the caches have to be told
// separately at the end.
engine::Result<std::int64_t> PostgresStore::fill(std::int64_t players, int gamesEach)
{
    PostgresSession session(address_, {});
    session.setAnswerTime(std::chrono::milliseconds::zero());
    // Gives up whatever transaction is open. The result of the rollback is ignored, since the
    // first error is the one to report.
    auto failed = [&](const std::string& why) {
        (void)session.execute("ROLLBACK");
        return engine::makeError(why);
    };
    // Numbers after the last (no player added meanwhile), each player's
    // secret as fillSecret makes it.
    if (engine::Result<void> done = session.connect(); !done)
        return failed(done.error());
    // Locked before the next free number is read; otherwise another server could add a player
    // between that and the insert.
    if (engine::Result<void> done = session.execute(lockPlayersSql); !done)
        return failed(done.error());
    PostgresResult last = session.query(nextFreeNumberSql);
    if (!last.ok() || last.rows() != 1)
        return failed(last.error());
    std::int64_t first = last.number(0, 0);
    std::string sql = fillPlayersSql(first, players, gamesEach);
    // PostgreSQL refuses VACUUM inside a transaction block, so the filling SQL must have ended its
    // transaction by then. An error from a VACUUM therefore comes after the players are in.
    for (const char* step : { sql.c_str(), "VACUUM ANALYZE players", "VACUUM ANALYZE scores" })
        if (engine::Result<void> done = session.execute(step); !done)
            return failed(done.error());
    cache_.forget();
    verifiedCache_.forget();
    return first;
}

} // namespace server
