#include "server/PostgresStore.h"

#include "server/GameTraces.h"
#include "server/PostgresSession.h"
#include "server/ThreadName.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <libpq-fe.h>
#include <optional>
#include <random>
#include <sys/random.h>

namespace server {

namespace {

constexpr int slotCount = 64;
// Taken by whichever server upgrades the schema, so that servers starting
// at once take each step once.
constexpr const char* schemaLock = "SELECT pg_advisory_xact_lock(7777001)";

// The schema, one step per version; the database records the last step it
// took in schema_version. A new column is one more step at the end.
constexpr const char* schemaSteps[] = {
    // A player without a game has best -1, so that the board's index holds
    // only what a raised best changes. Rows leave room for a new version of
    // themselves on their page, so that counting a game touches no index.
    // Each writer of each server adds its players with a first game to a row
    // of its own of board_counts, so that no writer waits for another's count.
    R"sql(
CREATE TABLE players (
    number bigserial PRIMARY KEY,
    secret_hash bytea NOT NULL,
    created bigint NOT NULL,
    best bigint NOT NULL DEFAULT -1,
    best_time bigint NOT NULL DEFAULT 0,
    games bigint NOT NULL DEFAULT 0
) WITH (fillfactor = 80);
CREATE TABLE scores (
    player bigint NOT NULL REFERENCES players(number),
    score bigint NOT NULL,
    time bigint NOT NULL
);
CREATE INDEX players_on_board ON players(best DESC, best_time, number) WHERE best >= 0;
CREATE TABLE board_counts (slot integer PRIMARY KEY, finished bigint NOT NULL);
)sql",
    // Verified games, each replay kept once (by its hash) as the server
    // re-encoded it, and each verified player's best game beside the count
    // of their verified games, so that the verified board is one index.
    R"sql(
CREATE TABLE verified_games (
    id bigserial PRIMARY KEY,
    player bigint NOT NULL REFERENCES players(number),
    score bigint NOT NULL,
    game_type integer NOT NULL,
    level integer NOT NULL,
    steps bigint NOT NULL,
    time bigint NOT NULL,
    replay bytea NOT NULL,
    replay_hash bytea NOT NULL UNIQUE
);
CREATE TABLE verified_players (
    number bigint PRIMARY KEY REFERENCES players(number),
    best bigint NOT NULL,
    best_time bigint NOT NULL,
    games bigint NOT NULL,
    best_game bigint NOT NULL REFERENCES verified_games(id)
);
CREATE INDEX verified_on_board ON verified_players(best DESC, best_time, number);
)sql",
    // A game is known by its trace, what the rules did in it, no longer by
    // its bytes, which no longer need be unique: two players may have played
    // the same game that scored nothing. A game kept from before has no
    // trace (null) and is still known by its bytes.
    R"sql(
ALTER TABLE verified_games DROP CONSTRAINT IF EXISTS verified_games_replay_hash_key;
ALTER TABLE verified_games ADD COLUMN trace_hash bytea;
CREATE UNIQUE INDEX verified_games_of_player ON verified_games(player, trace_hash);
CREATE INDEX verified_games_by_trace ON verified_games(trace_hash) WHERE trace_hash IS NOT NULL;
CREATE INDEX verified_games_by_bytes ON verified_games(replay_hash) WHERE trace_hash IS NULL;
)sql",
};
constexpr int schemaVersion = static_cast<int>(std::size(schemaSteps));
// The step after which games are known by their trace.
constexpr int tracedSchema = 3;

// Each writer's statement first takes one of the database's write slots
// (`write_slot`; WriteSlots says why): the first free one of them, else (every one
// taken) the one it was given, once that is let go, in turn. The lock is
// the transaction's, let go once its commit is on disk. Everything after it
// waits for it (a one-time filter on `write_slot`), so that a writer waiting for a
// slot holds no player's row.

// Adds the players of a batch: $1 their secrets' hashes in hexadecimal, $2
// their creation times, $3 and $4 the write slots. Answers each position's
// new number.
constexpr const char* addPlayersSql = R"sql(
WITH write_slot AS (
    SELECT COALESCE((SELECT k FROM generate_series(0, $3::integer - 1) AS k WHERE pg_try_advisory_xact_lock(7777011, k) LIMIT 1),
        CASE WHEN pg_advisory_xact_lock(7777011, $4::integer)::text IS NOT NULL THEN $4::integer END) AS k
), input AS (
    SELECT nextval('players_number_seq') AS number, decode(hash, 'hex') AS secret_hash, created, position
    FROM unnest($1::text[], $2::bigint[]) WITH ORDINALITY AS t(hash, created, position)
    WHERE EXISTS (SELECT 1 FROM write_slot)
), added AS (
    INSERT INTO players(number, secret_hash, created) SELECT number, secret_hash, created FROM input
)
SELECT position, number FROM input
)sql";

// Records the games of a batch: $1 numbers, $2 hashes in hexadecimal, $3
// scores, $4 times, $5 this server's count row, $6 and $7 the write slots.
// The players' rows are locked in order of number first, so that two
// servers' batches never wait for each other in a circle. A player may have
// several games in a batch: the best game is the first to reach the best
// score. Answers the positions of the games of known players (position
// set), then each changed player (number set).
constexpr const char* recordScoresSql = R"sql(
WITH write_slot AS (
    SELECT COALESCE((SELECT k FROM generate_series(0, $6::integer - 1) AS k WHERE pg_try_advisory_xact_lock(7777011, k) LIMIT 1),
        CASE WHEN pg_advisory_xact_lock(7777011, $7::integer)::text IS NOT NULL THEN $7::integer END) AS k
), input AS (
    SELECT number, decode(hash, 'hex') AS secret_hash, score, time, position
    FROM unnest($1::bigint[], $2::text[], $3::bigint[], $4::bigint[]) WITH ORDINALITY AS t(number, hash, score, time, position)
), locked AS (
    SELECT number, secret_hash FROM players WHERE number IN (SELECT number FROM input) AND EXISTS (SELECT 1 FROM write_slot)
    ORDER BY number FOR UPDATE
), known AS (
    SELECT i.number, i.score, i.time, i.position FROM input i JOIN locked l ON l.number = i.number AND l.secret_hash = i.secret_hash
), per_player AS (
    SELECT number, count(*) AS games, max(score) AS best, (array_agg(time ORDER BY score DESC, position))[1] AS best_time
    FROM known GROUP BY number
), changed AS (
    UPDATE players p SET games = p.games + g.games,
        best_time = CASE WHEN g.best > p.best THEN g.best_time ELSE p.best_time END,
        best = GREATEST(p.best, g.best)
    FROM per_player g WHERE p.number = g.number
    RETURNING p.number, p.best, p.games = g.games AS first
), scored AS (
    INSERT INTO scores(player, score, time) SELECT number, score, time FROM known ORDER BY position
), counted AS (
    INSERT INTO board_counts(slot, finished) SELECT $5, count(*) FROM changed WHERE first HAVING count(*) > 0
    ON CONFLICT (slot) DO UPDATE SET finished = board_counts.finished + excluded.finished
)
SELECT position, NULL::bigint, NULL::bigint, NULL::boolean FROM known
UNION ALL SELECT NULL, number, best, first FROM changed
)sql";

// Records a verified game: $1 the number, $2 the secret's hash and $3 the
// replay's hash in hexadecimal, $4 score, $5 game type, $6 level, $7 steps,
// $8 time, $9 the replay in hexadecimal, $10 the trace's hash in
// hexadecimal, $11 how many of the player's last games are kept, $12 the
// count row of the board of all scores. One statement, one transaction.
// A game is known by its trace (a game kept from before traces by its
// bytes): another player's that scored is taken, the player's own keeps the
// shorter replay. A new game is counted on both boards; the best game is
// the first to reach the best score, and every expression of an update
// reads the row as it was. Of the player's games the best of each type and
// level and the last few stay: the delete sees the games as they were,
// without the one added (one of the last) or a best it makes. Answers whether the player is known,
// who has the game (null: nobody else), whether it was added, the player's
// verified best after it and whether it is their first, and the best on the
// board of all scores when the game raised it and whether it was the first.
constexpr const char* recordVerifiedSql = R"sql(
WITH player AS (
    SELECT number FROM players WHERE number = $1::bigint AND secret_hash = decode($2::text, 'hex')
), taken AS (
    SELECT player FROM verified_games
    WHERE $4::bigint > 0 AND player <> $1::bigint AND (trace_hash = decode($10::text, 'hex')
        OR (trace_hash IS NULL AND replay_hash = decode($3::text, 'hex')))
    LIMIT 1
), own AS (
    SELECT id, trace_hash IS NOT NULL AND length(replay) > length(decode($9::text, 'hex')) AS longer
    FROM verified_games WHERE player = $1::bigint AND (trace_hash = decode($10::text, 'hex')
        OR (trace_hash IS NULL AND replay_hash = decode($3::text, 'hex')))
    LIMIT 1
), shortened AS (
    UPDATE verified_games SET replay = decode($9::text, 'hex'), replay_hash = decode($3::text, 'hex')
    WHERE id = (SELECT id FROM own WHERE longer) AND EXISTS (SELECT 1 FROM player)
        AND NOT EXISTS (SELECT 1 FROM taken)
), added AS (
    INSERT INTO verified_games(player, score, game_type, level, steps, time, replay, replay_hash, trace_hash)
    SELECT number, $4::bigint, $5::integer, $6::integer, $7::bigint, $8::bigint, decode($9::text, 'hex'),
        decode($3::text, 'hex'), decode($10::text, 'hex')
    FROM player WHERE NOT EXISTS (SELECT 1 FROM taken) AND NOT EXISTS (SELECT 1 FROM own)
    ON CONFLICT (player, trace_hash) DO NOTHING
    RETURNING id, player, score, time
), counted AS (
    INSERT INTO verified_players(number, best, best_time, games, best_game)
    SELECT player, score, time, 1, id FROM added
    ON CONFLICT (number) DO UPDATE SET games = verified_players.games + 1,
        best_time = CASE WHEN excluded.best > verified_players.best THEN excluded.best_time
            ELSE verified_players.best_time END,
        best_game = CASE WHEN excluded.best > verified_players.best THEN excluded.best_game
            ELSE verified_players.best_game END,
        best = GREATEST(verified_players.best, excluded.best)
    RETURNING best, games = 1 AS first
), pruned AS (
    DELETE FROM verified_games WHERE player = $1::bigint AND EXISTS (SELECT 1 FROM added)
        AND id NOT IN (SELECT id FROM verified_games WHERE player = $1::bigint ORDER BY id DESC LIMIT $11::integer - 1)
        AND id NOT IN (SELECT best_game FROM verified_players WHERE number = $1::bigint)
        AND id NOT IN (SELECT DISTINCT ON (game_type, level) id FROM verified_games WHERE player = $1::bigint
            ORDER BY game_type, level, score DESC, id)
), plain AS (
    UPDATE players p SET games = p.games + 1, best = a.score, best_time = a.time
    FROM added a WHERE p.number = a.player AND (p.games = 0 OR a.score > p.best)
    RETURNING p.best, p.games = 1 AS first
), plain_counted AS (
    INSERT INTO board_counts(slot, finished) SELECT $12::integer, 1 FROM plain WHERE first
    ON CONFLICT (slot) DO UPDATE SET finished = board_counts.finished + 1
)
SELECT (SELECT count(*) FROM player), (SELECT player FROM taken), (SELECT count(*) FROM added),
    (SELECT best FROM counted), (SELECT first FROM counted), (SELECT best FROM plain), (SELECT first FROM plain)
)sql";

// The count of verified players, then the best $1 of them, in one snapshot.
constexpr const char* readVerifiedBoardSql = R"sql(
SELECT NULL::bigint, NULL::bigint, NULL::bigint, NULL::bigint, count(*)::bigint, NULL::integer, NULL::integer
FROM verified_players
UNION ALL (SELECT p.number, p.best, p.games, p.best_time, NULL, g.game_type, g.level FROM verified_players p
    JOIN verified_games g ON g.id = p.best_game ORDER BY p.best DESC, p.best_time, p.number LIMIT $1)
)sql";

// The count, then the best $1 players, in one snapshot.
constexpr const char* readBoardSql = R"sql(
SELECT NULL::bigint, NULL::bigint, NULL::bigint, NULL::bigint, COALESCE(sum(finished), 0)::bigint FROM board_counts
UNION ALL (SELECT number, best, games, best_time, NULL FROM players WHERE best >= 0
    ORDER BY best DESC, best_time, number LIMIT $1)
)sql";

const std::vector<PreparedStatement> writerStatements = {
    { "add_players", addPlayersSql },
    { "record_scores", recordScoresSql },
};
const std::vector<PreparedStatement> verifiedWriterStatements = {
    { "record_verified", recordVerifiedSql },
    { "check_player", "SELECT count(*) FROM players WHERE number = $1::bigint AND secret_hash = decode($2, 'hex')" },
};
// The writers look players up by number only. Their statements' plan is
// made from the table's statistics of the moment and kept until the table is
// analyzed again: made while it was small (a new database), it scans the
// whole table on every batch, each dead version of the players' rows
// included, and more of them with every update. A lookup by number is never
// much slower, so the writers never scan.
const std::vector<const char*> writerSettings = { "SET enable_seqscan = off" };
const std::vector<PreparedStatement> readerStatements = {
    { "read_board", readBoardSql },
    { "read_verified_board", readVerifiedBoardSql },
    { "verified_replay",
        "SELECT encode(g.replay, 'hex') FROM verified_players p JOIN verified_games g ON g.id = p.best_game"
        " WHERE p.number = $1::bigint" },
    { "check", "SELECT 1" },
};

std::string hex(const std::string& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

// A text array literal of plain words: numbers or hexadecimal.
class ArrayText {
public:
    void add(const std::string& word)
    {
        text_ += text_.empty() ? '{' : ',';
        text_ += word;
    }
    std::string done() const { return text_.empty() ? "{}" : text_ + "}"; }

private:
    std::string text_;
};

std::string unhex(const char* text, std::size_t length)
{
    std::string bytes;
    bytes.reserve(length / 2);
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (std::size_t i = 0; i + 1 < length; i += 2)
        bytes += static_cast<char>(digit(text[i]) << 4 | digit(text[i + 1]));
    return bytes;
}

// Gives each game kept from before traces its trace, in the upgrade's
// transaction, once the games beyond the bound are gone: the games are
// listed first, then read one at a time, so that neither the list nor the
// memory holds their replays all at once.
bool traceKeptGames(PostgresSession& session, std::string& error)
{
    if (!session.execute(pruneKeptGamesSql().c_str(), error))
        return false;
    PostgresResult list = session.query(
        "SELECT id, player FROM verified_games WHERE trace_hash IS NULL ORDER BY player, length(replay), id", error);
    if (!list.ok())
        return false;
    TraceBackfill backfill;
    for (int row = 0; row < list.rows(); ++row) {
        std::string id = std::to_string(list.number(row, 0));
        std::string read = "SELECT encode(replay, 'hex') FROM verified_games WHERE id = " + id;
        PostgresResult replay = session.query(read.c_str(), error);
        if (!replay.ok() || replay.rows() != 1)
            return false;
        std::optional<std::string> hash = traceHashOfKeptReplay(
            unhex(PQgetvalue(replay.get(), 0, 0), static_cast<std::size_t>(PQgetlength(replay.get(), 0, 0))));
        if (!hash || !backfill.first(list.number(row, 1), *hash))
            continue;
        // Numbers and hexadecimal digits only: nothing in them is SQL.
        std::string update
            = "UPDATE verified_games SET trace_hash = decode('" + hex(*hash) + "', 'hex') WHERE id = " + id;
        if (!session.execute(update.c_str(), error))
            return false;
    }
    return true;
}

bool upgradeSchema(PostgresSession& session, std::string& error)
{
    // "already exists, skipping" is no news.
    if (!session.execute("SET client_min_messages = warning", error) || !session.execute("BEGIN", error))
        return false;
    bool ok = session.execute(schemaLock, error)
        && session.execute("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)", error);
    int version = 0;
    if (ok) {
        PostgresResult result = session.query("SELECT COALESCE(max(version), 0) FROM schema_version", error);
        ok = result.ok() && result.rows() == 1;
        if (ok)
            version = static_cast<int>(result.number(0, 0));
    }
    if (ok && version > schemaVersion) {
        error = "its schema is version " + std::to_string(version) + ", newer than this server's "
            + std::to_string(schemaVersion);
        ok = false;
    }
    for (int step = version; ok && step < schemaVersion; ++step) {
        std::string record
            = "DELETE FROM schema_version; INSERT INTO schema_version VALUES (" + std::to_string(step + 1) + ")";
        ok = session.execute(schemaSteps[step], error) && session.execute(record.c_str(), error);
        if (!ok)
            error = "schema step " + std::to_string(step + 1) + ": " + error;
    }
    if (ok && version < tracedSchema && !traceKeptGames(session, error)) {
        error = "the kept games could not be traced: " + error;
        ok = false;
    }
    std::string ignored;
    if (!ok || !session.execute("COMMIT", error)) {
        (void)session.execute("ROLLBACK", ignored);
        return false;
    }
    return true;
}

} // namespace

bool isPostgresAddress(const std::string& database)
{
    return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

std::string describeStore(const std::string& database)
{
    if (!isPostgresAddress(database))
        return "\"" + database + "\"";
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(database.c_str(), &error);
    if (!options) {
        PQfreemem(error);
        return "postgresql://(an address that cannot be read)";
    }
    std::string user, host, port, name;
    for (PQconninfoOption* option = options; option->keyword; ++option) {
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
    text += host.empty() || host[0] == '/' ? "" : host;
    if (!port.empty())
        text += ":" + port;
    text += "/" + name;
    if (!host.empty() && host[0] == '/')
        text += "?host=" + host;
    return text;
}

PostgresStore::PostgresStore(std::string address, int writers, int slot)
    : writerCount_(writers)
    , address_(std::move(address))
    , slot_(slot)
    , health_(describeStore(address_))
    , cache_(std::chrono::milliseconds(500))
    , verifiedCache_(std::chrono::milliseconds(500))
    , queue_(writers)
{
}

std::unique_ptr<PostgresStore> PostgresStore::open(
    const std::string& address, int writers, std::string& error, int writeSlots)
{
    static_assert(slotCount % mostWriters == 0);
    assert(writers >= 1 && writers <= mostWriters);
    writers = std::clamp(writers, 1, mostWriters);
    unsigned int seed = 0;
    if (getrandom(&seed, sizeof seed, 0) != sizeof seed)
        seed = static_cast<unsigned int>(std::random_device {}());
    int firstSlot = static_cast<int>(seed % (slotCount / writers)) * writers;
    std::unique_ptr<PostgresStore> store(new PostgresStore(address, writers, firstSlot));
    assert(writeSlots >= 1 && writeSlots <= WriteSlots::mostSlots);
    writeSlots = std::clamp(writeSlots, 1, WriteSlots::mostSlots);
    store->waitSlot_ = static_cast<int>(seed / static_cast<unsigned>(slotCount) % static_cast<unsigned>(writeSlots));
    auto fail = [&](const std::string& why) {
        error = "cannot open the database " + describeStore(address) + ": " + why;
        return nullptr;
    };
    PostgresSession setup(address, {});
    setup.setAnswerTime(std::chrono::milliseconds::zero());
    if (!setup.connect(error) || !upgradeSchema(setup, error))
        return fail(error);
    store->writeSlots_ = std::make_unique<WriteSlots>(address, writeSlots, writers);
    if (!store->writeSlots_->start(error))
        return fail(error);
    store->reader_ = std::make_unique<PostgresSession>(address, readerStatements);
    store->reader_->shareStateWith(store->sessions_);
    if (!store->reader_->connect(error))
        return fail(error);
    for (int i = 0; i < writers; ++i) {
        store->writers_.push_back(std::make_unique<PostgresSession>(address, writerStatements, writerSettings));
        store->writers_.back()->shareStateWith(store->sessions_);
        if (!store->writers_.back()->connect(error))
            return fail(error);
    }
    for (auto& writer : store->verifiedWriters_) {
        writer = std::make_unique<PostgresSession>(address, verifiedWriterStatements);
        writer->shareStateWith(store->sessions_);
        if (!writer->connect(error))
            return fail(error);
    }
    for (int lane = 0; lane < writers; ++lane)
        store->writerThreads_.emplace_back([raw = store.get(), &session = *store->writers_[lane], lane] {
            nameThisThread("pg-writer-" + std::to_string(lane));
            raw->writerLoop(session, lane);
        });
    return store;
}

PostgresStore::~PostgresStore()
{
    queue_.stop();
    for (std::thread& thread : writerThreads_)
        thread.join();
}

void PostgresStore::addPlayer(const std::string& secret, std::int64_t time, WriteDone done)
{
    Write write = Write::player(secret, time);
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

int PostgresStore::laneOf(std::int64_t number) const
{
    // Writers beyond this server's share still commit what they have, but
    // take nothing more.
    return static_cast<int>(static_cast<std::uint64_t>(number) % static_cast<std::uint64_t>(writeSlots_->writers()));
}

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
        write->outcome = StoreOutcome::Failed;
    }
    std::string error;
    bool retry = false;
    std::vector<std::string> parameters { hashes.done(), times.done() };
    for (std::string& parameter : writeSlotParameters(lane))
        parameters.push_back(std::move(parameter));
    PostgresResult result = session.run("add_players", parameters, error, retry);
    if (!result.ok()) {
        health_.failed("new players could not be added: " + error);
        cache_.forget();
        verifiedCache_.forget();
        return;
    }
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
    std::vector<std::string> parameters { numbers.done(), hashes.done(), scores.done(), times.done(),
        std::to_string(slot_ + lane) };
    for (std::string& parameter : writeSlotParameters(lane))
        parameters.push_back(std::move(parameter));
    std::string error;
    PostgresResult result = session.runRetrying("record_scores", parameters, error);
    if (!result.ok()) {
        for (Write* write : writes)
            write->outcome = StoreOutcome::Failed;
        health_.failed("games could not be recorded: " + error);
        cache_.forget();
        verifiedCache_.forget();
        return;
    }
    for (Write* write : writes)
        write->outcome = StoreOutcome::UnknownPlayer;
    std::vector<BoardChange> changes;
    for (int row = 0; row < result.rows(); ++row) {
        if (!result.isNull(row, 0)) {
            auto position = static_cast<std::size_t>(result.number(row, 0));
            if (position >= 1 && position <= writes.size())
                writes[position - 1]->outcome = StoreOutcome::Done;
        } else {
            changes.push_back(
                { result.number(row, 1), result.number(row, 2), PQgetvalue(result.get(), row, 3)[0] == 't' });
        }
    }
    health_.answered();
    cache_.committed(changes);
}

StoreOutcome PostgresStore::leaderboard(int limit, Leaderboard& board)
{
    return cache_.leaderboard(limit, board, [this](int rows, Leaderboard& fresh) {
        return readBoard("read_board", "the leaderboard could not be read", rows, fresh);
    });
}

StoreOutcome PostgresStore::readBoard(const char* statement, const char* failure, int limit, Leaderboard& board)
{
    std::lock_guard guard(readLock_);
    std::string error;
    bool retry = false;
    PostgresResult result = reader_->run(statement, { std::to_string(limit) }, error, retry);
    if (!result.ok()) {
        health_.failed(failure + (": " + error));
        return StoreOutcome::Failed;
    }
    for (int row = 0; row < result.rows(); ++row) {
        if (result.isNull(row, 0))
            board.players = result.number(row, 4);
        else {
            board.top.push_back(
                { result.number(row, 0), result.number(row, 1), result.number(row, 2), result.number(row, 3) });
            if (PQnfields(result.get()) > 6) {
                board.top.back().gameType = static_cast<int>(result.number(row, 5));
                board.top.back().level = static_cast<int>(result.number(row, 6));
            }
        }
    }
    health_.answered();
    return StoreOutcome::Done;
}

StoreOutcome PostgresStore::checkPlayer(std::int64_t number, const std::string& secret)
{
    // On the player's verified writer, not the one reader: every posted
    // replay asks, and the boards' reader would take them one at a time.
    auto lane = static_cast<std::size_t>(static_cast<std::uint64_t>(number) % verifiedWriterCount);
    std::lock_guard guard(verifiedLocks_[lane]);
    std::string error;
    bool retry = false;
    PostgresResult result = verifiedWriters_[lane]->run(
        "check_player", { std::to_string(number), hex(hashSecret(secret)) }, error, retry);
    if (!result.ok() || result.rows() != 1) {
        health_.failed("a player could not be read: " + error);
        return StoreOutcome::Failed;
    }
    health_.answered();
    return result.number(0, 0) > 0 ? StoreOutcome::Done : StoreOutcome::UnknownPlayer;
}

StoreOutcome PostgresStore::recordVerifiedGame(
    std::int64_t number, const std::string& secret, const VerifiedGameRecord& game, bool& takenByAnother)
{
    takenByAnother = false;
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
    std::string error;
    PostgresResult result = verifiedWriter.runRetrying("record_verified", parameters, error);
    if (!result.ok() || result.rows() != 1) {
        health_.failed("a verified game could not be recorded: " + error);
        verifiedCache_.forget();
        return StoreOutcome::Failed;
    }
    health_.answered();
    if (result.number(0, 0) == 0)
        return StoreOutcome::UnknownPlayer;
    if (!result.isNull(0, 1)) {
        takenByAnother = true;
        return StoreOutcome::Done;
    }
    // Not added: the player's own game again, kept already (its shorter
    // replay, if this one was, has taken its place).
    if (result.number(0, 2) == 0)
        return StoreOutcome::Done;
    verifiedCache_.committed({ { number, result.number(0, 3), PQgetvalue(result.get(), 0, 4)[0] == 't' } });
    if (!result.isNull(0, 5))
        cache_.committed({ { number, result.number(0, 5), PQgetvalue(result.get(), 0, 6)[0] == 't' } });
    return StoreOutcome::Done;
}

StoreOutcome PostgresStore::verifiedLeaderboard(int limit, Leaderboard& board)
{
    return verifiedCache_.leaderboard(limit, board, [this](int rows, Leaderboard& fresh) {
        return readBoard("read_verified_board", "the verified leaderboard could not be read", rows, fresh);
    });
}

StoreOutcome PostgresStore::verifiedReplay(std::int64_t number, std::string& replay)
{
    std::lock_guard guard(readLock_);
    std::string error;
    bool retry = false;
    PostgresResult result = reader_->run("verified_replay", { std::to_string(number) }, error, retry);
    if (!result.ok()) {
        health_.failed("a verified replay could not be read: " + error);
        return StoreOutcome::Failed;
    }
    health_.answered();
    if (result.rows() == 0)
        return StoreOutcome::UnknownPlayer;
    const char* text = PQgetvalue(result.get(), 0, 0);
    std::size_t length = static_cast<std::size_t>(PQgetlength(result.get(), 0, 0));
    replay = unhex(text, length);
    return StoreOutcome::Done;
}

StoreOutcome PostgresStore::check()
{
    std::lock_guard guard(readLock_);
    std::string error;
    bool retry = false;
    if (!reader_->run("check", {}, error, retry).ok()) {
        health_.failed("the database does not answer: " + error);
        cache_.forget();
        verifiedCache_.forget();
        return StoreOutcome::Failed;
    }
    health_.answered();
    return health_.isFaulty() ? StoreOutcome::Failed : StoreOutcome::Done;
}

bool PostgresStore::fill(std::int64_t players, int gamesEach, std::int64_t& first, std::string& error)
{
    PostgresSession session(address_, {});
    session.setAnswerTime(std::chrono::milliseconds::zero());
    std::string count = std::to_string(players);
    std::string games = std::to_string(gamesEach);
    auto failed = [&] {
        std::string ignored;
        (void)session.execute("ROLLBACK", ignored);
        return false;
    };
    // Numbers after the last (no player added meanwhile), each player's
    // secret as fillSecret makes it.
    if (!session.connect(error) || !session.execute("BEGIN; LOCK TABLE players IN EXCLUSIVE MODE", error))
        return failed();
    PostgresResult last = session.query("SELECT COALESCE(max(number), 0) + 1 FROM players", error);
    if (!last.ok() || last.rows() != 1)
        return failed();
    first = last.number(0, 0);
    std::string sql = " INSERT INTO players(number, secret_hash, created, best, best_time, games)"
                      " SELECT n, sha256(convert_to(left(encode(sha256(convert_to('fill-' || n, 'UTF8')), 'hex'), 32),"
                      " 'UTF8')), 1700000000 + i, "
        + std::string(gamesEach > 0 ? "floor(random() * 100000)::bigint" : "-1") + ", 1700000000 + i, " + games
        + " FROM (SELECT " + std::to_string(first) + " + i - 1 AS n, i FROM generate_series(1, " + count
        + ") AS i) AS numbered;"
          " SELECT setval('players_number_seq', (SELECT max(number) FROM players));"
          " INSERT INTO scores(player, score, time) SELECT number, GREATEST(best - k, 0), best_time"
          " FROM players, generate_series(0, "
        + games
        + " - 1) AS k WHERE games > 0;"
          " DELETE FROM board_counts;"
          " INSERT INTO board_counts SELECT 0, count(*) FROM players WHERE games > 0;"
          " COMMIT;";
    if (!session.execute(sql.c_str(), error) || !session.execute("VACUUM ANALYZE players", error)
        || !session.execute("VACUUM ANALYZE scores", error))
        return failed();
    cache_.forget();
    verifiedCache_.forget();
    return true;
}

} // namespace server
