/*
 * Serves a kept board for as long as a count of changes says it is current. committed raises
 * changes_ when a commit can move the board, and leaderboard reads again when its copy was taken
 * at a lower count or has grown old. lock_ guards this shared state but is released during the
 * read, so commits need not wait for it.
 */
#include "server/BoardCache.h"

#include <algorithm>
#include <cassert>

namespace server {

BoardCache::BoardCache(std::chrono::steady_clock::duration longestAge)
    : longestAge_(longestAge)
{
}

bool BoardCache::movesBoard(const BoardChange& change) const
{
    // The caller holds lock_. A board short of 100 entries has room for a newcomer, and past this
    // test back() has an entry to return.
    if (!valid_ || change.firstGame || static_cast<int>(board_.top.size()) < largestLimit)
        return true;
    if (change.best >= board_.top.back().best)
        return true;
    return std::any_of(board_.top.begin(), board_.top.end(),
        [&](const LeaderboardEntry& entry) { return entry.number == change.number; });
}

void BoardCache::committed(const std::vector<BoardChange>& changes)
{
    std::lock_guard guard(lock_);
    if (std::any_of(changes.begin(), changes.end(), [this](const BoardChange& change) { return movesBoard(change); }))
        ++changes_;
}

void BoardCache::forget()
{
    std::lock_guard guard(lock_);
    valid_ = false;
}

Stored<Leaderboard> BoardCache::leaderboard(int limit, const Read& read)
{
    assert(limit >= 0 && limit <= largestLimit);
    std::unique_lock guard(lock_);
    // Every change acknowledged before this request must be in what it gets.
    std::uint64_t needed = changes_;
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        if (valid_ && boardChanges_ >= needed && now - readAt_ < longestAge_) {
            Stored<Leaderboard> board { StoreOutcome::Done, {} };
            board.value.players = board_.players;
            auto count = std::min(board_.top.size(), static_cast<std::size_t>(limit));
            board.value.top.assign(board_.top.begin(), board_.top.begin() + static_cast<std::ptrdiff_t>(count));
            return board;
        }
        if (reading_) {
            // The finished read may have failed or begun before a change this request needs, so
            // the waiter tests again.
            readDone_.wait(guard, [this] { return !reading_; });
            continue;
        }
        reading_ = true;
        // Noted before the lock is released, as a commit during the read may be missing from its
        // result: if changes_ goes from 5 to 6 meanwhile, the board counts as 5 and a request
        // needing 6 reads again.
        std::uint64_t includes = changes_;
        guard.unlock();
        Stored<Leaderboard> fresh = read(largestLimit);
        StoreOutcome outcome = fresh.outcome;
        guard.lock();
        reading_ = false;
        if (outcome == StoreOutcome::Done) {
            board_ = std::move(fresh.value);
            boardChanges_ = includes;
            readAt_ = now;
            valid_ = true;
        } else {
            valid_ = false;
        }
        readDone_.notify_all();
        if (outcome != StoreOutcome::Done)
            return { outcome, {} };
    }
}

} // namespace server
