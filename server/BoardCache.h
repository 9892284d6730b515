// The leaderboard as last read, so that a request for it costs a copy, not a
// query. The store's writers say what each commit changed; a change that can
// move the board (a player's first game, a player on the board, a best that
// reaches it) makes the next request read it again, so a client always sees
// its own acknowledged games. Changes made by other servers on a shared
// database show within `longestAge`. One read runs at a time; requests that
// arrive meanwhile wait for it instead of reading too.
#pragma once

#include "server/ScoreStore.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace server {

struct BoardChange {
    std::int64_t number = 0;
    std::int64_t best = 0; // after the commit
    bool firstGame = false;
};

class BoardCache {
public:
    static constexpr int largestLimit = 100;
    using Read = std::function<Stored<Leaderboard>(int limit)>;

    explicit BoardCache(std::chrono::steady_clock::duration longestAge);

    // After a commit, with the players whose games it recorded.
    void committed(const std::vector<BoardChange>& changes);
    // After a fault: nothing read before it is served again.
    void forget();
    // The best `limit` of the board kept, read again first when it may have moved.
    Stored<Leaderboard> leaderboard(int limit, const Read& read);

private:
    bool movesBoard(const BoardChange& change) const;

    std::chrono::steady_clock::duration longestAge_;
    std::mutex lock_;
    std::condition_variable readDone_;
    Leaderboard board_;
    bool valid_ = false;
    bool reading_ = false;
    std::uint64_t changes_ = 0; // board-moving commits so far
    std::uint64_t boardChanges_ = 0; // of those, how many board_ includes
    std::chrono::steady_clock::time_point readAt_;
};

} // namespace server
