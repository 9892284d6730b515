#include "server/SqliteCalls.h"
#include "server/SqliteStore.h"

#include <initializer_list>
#include <iterator>
#include <vector>

// The writer: one thread that applies every write waiting, in one
// transaction a batch, and hands what it committed to the flusher.
namespace server {

using namespace sqlite;

namespace {

// Binds `values` to the statement's parameters in turn, and runs it.
bool runWith(sqlite3_stmt* statement, std::initializer_list<std::int64_t> values)
{
    int parameter = 0;
    for (std::int64_t value : values)
        sqlite3_bind_int64(statement, ++parameter, value);
    return run(statement);
}

} // namespace

StoreOutcome SqliteStore::findPlayer(const Write& write, std::int64_t* best, std::int64_t* games)
{
    sqlite3_bind_int64(findPlayer_, 1, write.number);
    int result = sqlite3_step(findPlayer_);
    bool known = result == SQLITE_ROW && holdsSecret(findPlayer_, 0, write.secretHash);
    if (known && best)
        *best = sqlite3_column_int64(findPlayer_, 1);
    if (known && games)
        *games = sqlite3_column_int64(findPlayer_, 2);
    sqlite3_reset(findPlayer_);
    if (result != SQLITE_ROW && result != SQLITE_DONE)
        return StoreOutcome::Failed;
    return known ? StoreOutcome::Done : StoreOutcome::UnknownPlayer;
}

StoreOutcome SqliteStore::apply(Write& write, std::vector<BoardChange>& changes, std::int64_t& firstGames)
{
    if (write.verified)
        return applyVerified(write, changes, firstGames);
    if (write.newPlayer) {
        sqlite3_bind_blob(
            insertPlayer_, 1, write.secretHash.data(), static_cast<int>(write.secretHash.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insertPlayer_, 2, write.time);
        if (!run(insertPlayer_))
            return StoreOutcome::Failed;
        write.number = sqlite3_last_insert_rowid(writer_);
        return StoreOutcome::Done;
    }
    std::int64_t number = write.number;
    std::int64_t best = 0;
    std::int64_t games = 0;
    if (StoreOutcome found = findPlayer(write, &best, &games); found != StoreOutcome::Done)
        return found;
    // The best game is the first to reach the best score. One statement
    // either way: it counts the game, and raises the best if it does.
    if (games == 0 || write.score > best) {
        if (!runWith(raiseBest_, { number, write.score, write.time }))
            return StoreOutcome::Failed;
        best = write.score;
    } else {
        if (!runWith(countGame_, { number }))
            return StoreOutcome::Failed;
    }
    if (!runWith(insertScore_, { number, write.score, write.time }))
        return StoreOutcome::Failed;
    changes.push_back({ number, best, games == 0 });
    firstGames += games == 0 ? 1 : 0;
    return StoreOutcome::Done;
}

StoreOutcome SqliteStore::applyVerified(Write& write, std::vector<BoardChange>& changes, std::int64_t& firstGames)
{
    const VerifiedGameRecord& game = *write.verified;
    std::int64_t plainBest = 0;
    std::int64_t plainGames = 0;
    if (StoreOutcome found = findPlayer(write, &plainBest, &plainGames); found != StoreOutcome::Done)
        return found;
    auto bindHashes = [&](sqlite3_stmt* statement) {
        sqlite3_bind_int64(statement, 1, write.number);
        sqlite3_bind_blob(statement, 2, game.traceHash.data(), static_cast<int>(game.traceHash.size()), SQLITE_STATIC);
        sqlite3_bind_blob(
            statement, 3, game.replayHash.data(), static_cast<int>(game.replayHash.size()), SQLITE_STATIC);
    };

    // A game that scored nothing may truly be another player's too.
    int result = SQLITE_DONE;
    if (game.score > 0) {
        bindHashes(findReplay_);
        result = sqlite3_step(findReplay_);
        sqlite3_reset(findReplay_);
        if (result != SQLITE_ROW && result != SQLITE_DONE)
            return StoreOutcome::Failed;
        if (result == SQLITE_ROW) {
            write.takenByAnother = true;
            return StoreOutcome::Done;
        }
    }
    // The player's own game again: the shorter replay of it is kept.
    bindHashes(findOwnGame_);
    result = sqlite3_step(findOwnGame_);
    std::int64_t own = result == SQLITE_ROW ? sqlite3_column_int64(findOwnGame_, 0) : 0;
    auto ownSize = result == SQLITE_ROW ? static_cast<std::size_t>(sqlite3_column_int64(findOwnGame_, 1)) : 0;
    sqlite3_reset(findOwnGame_);
    if (result != SQLITE_ROW && result != SQLITE_DONE)
        return StoreOutcome::Failed;
    if (result == SQLITE_ROW) {
        if (game.replay.size() >= ownSize)
            return StoreOutcome::Done;
        sqlite3_bind_int64(shortenReplay_, 1, own);
        sqlite3_bind_blob(shortenReplay_, 2, game.replay.data(), static_cast<int>(game.replay.size()), SQLITE_STATIC);
        sqlite3_bind_blob(
            shortenReplay_, 3, game.replayHash.data(), static_cast<int>(game.replayHash.size()), SQLITE_STATIC);
        return run(shortenReplay_) ? StoreOutcome::Done : StoreOutcome::Failed;
    }

    sqlite3_bind_int64(findVerifiedBest_, 1, write.number);
    result = sqlite3_step(findVerifiedBest_);
    bool first = result == SQLITE_DONE;
    std::int64_t best = result == SQLITE_ROW ? sqlite3_column_int64(findVerifiedBest_, 0) : 0;
    sqlite3_reset(findVerifiedBest_);
    if (result != SQLITE_ROW && result != SQLITE_DONE)
        return StoreOutcome::Failed;

    sqlite3_bind_int64(insertVerified_, 1, write.number);
    sqlite3_bind_int64(insertVerified_, 2, game.score);
    sqlite3_bind_int(insertVerified_, 3, game.gameType);
    sqlite3_bind_int(insertVerified_, 4, game.level);
    sqlite3_bind_int64(insertVerified_, 5, game.steps);
    sqlite3_bind_int64(insertVerified_, 6, game.time);
    sqlite3_bind_blob(insertVerified_, 7, game.replay.data(), static_cast<int>(game.replay.size()), SQLITE_STATIC);
    sqlite3_bind_blob(
        insertVerified_, 8, game.replayHash.data(), static_cast<int>(game.replayHash.size()), SQLITE_STATIC);
    sqlite3_bind_blob(
        insertVerified_, 9, game.traceHash.data(), static_cast<int>(game.traceHash.size()), SQLITE_STATIC);
    if (!run(insertVerified_))
        return StoreOutcome::Failed;
    std::int64_t id = sqlite3_last_insert_rowid(writer_);
    if (!runWith(countVerified_, { write.number, game.score, game.time, id }))
        return StoreOutcome::Failed;
    sqlite3_bind_int64(pruneVerified_, 1, write.number);
    sqlite3_bind_int(pruneVerified_, 2, keptLastVerifiedGames);
    if (!run(pruneVerified_))
        return StoreOutcome::Failed;
    verifiedChanges_.push_back({ write.number, first ? game.score : std::max(best, game.score), first });

    // On the board of all scores, as the game's update would have counted
    // it: an update that came already raised the best to this score.
    if (plainGames == 0 || game.score > plainBest) {
        if (!runWith(raiseBest_, { write.number, game.score, game.time })
            || !runWith(insertScore_, { write.number, game.score, game.time }))
            return StoreOutcome::Failed;
        changes.push_back({ write.number, game.score, plainGames == 0 });
        firstGames += plainGames == 0 ? 1 : 0;
    }
    return StoreOutcome::Done;
}

void SqliteStore::writerLoop()
{
    std::vector<Write> batch;
    std::vector<BoardChange> changes;
    while (queue_.take(0, batch)) {
        bool broken = false;
        {
            std::lock_guard guard(lock_);
            broken = brokenEpoch_ >= logEpoch_;
        }
        if (broken && !mendLog()) {
            WriteQueue::fail(batch);
            batch.clear();
            continue;
        }
        // One transaction for the whole batch. A write of an unknown player
        // changes nothing; a statement that fails takes the whole batch
        // back, and none of it is acknowledged.
        bool committed = false;
        changes.clear();
        verifiedChanges_.clear();
        std::int64_t firstGames = 0;
        if (run(begin_)) {
            bool failed = false;
            for (std::size_t next = 0; next < batch.size(); ++next) {
                if (!failed)
                    batch[next].outcome = apply(batch[next], changes, firstGames);
                failed = failed || batch[next].outcome == StoreOutcome::Failed;
                // What came while the batch was applied joins it, rather
                // than wait for the whole commit after this one. While the
                // last batch is still being flushed, a commit now would only
                // wait for the flush after it: the batch takes what comes
                // meanwhile and is committed once the flusher is free, so
                // that each flush covers one large commit.
                if (next + 1 == batch.size() && !failed && batch.size() < largestBatch) {
                    queue_.takeMore(0, batch, [this] {
                        std::lock_guard guard(lock_);
                        return unflushed_.empty() && !flushing_;
                    });
                }
            }
            if (!failed && firstGames > 0) {
                sqlite3_bind_int64(countFinished_, 1, firstGames);
                failed = !run(countFinished_);
            }
            committed = !failed && run(commit_);
            if (!committed) {
                fault(writer_, "a commit failed");
                run(rollback_);
            }
        } else {
            fault(writer_, "a write transaction could not begin");
        }
        if (committed) {
            cache_.committed(changes);
            if (!verifiedChanges_.empty())
                verifiedCache_.committed(verifiedChanges_);
            {
                std::lock_guard guard(lock_);
                unflushed_.push_back({ std::move(batch), logEpoch_ });
            }
            flushWake_.notify_one();
        } else {
            WriteQueue::fail(batch);
        }
        batch.clear();
        // Under a load that never pauses, the log is never copied whole at
        // the moment a transaction begins, and only then does it start over.
        // So past its bound the writer copies the rest itself, between two
        // batches, and waits for the readers still on old pages (reads are
        // short: the board is kept between requests); the log then starts
        // over at the next commit and is cut back to its bound.
        if (logFrames_ > largestLogFrames) {
            sqlite3_wal_checkpoint_v2(writer_, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
            logFrames_ = 0;
        }
    }
}

} // namespace server
