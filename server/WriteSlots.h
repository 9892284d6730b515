// The database's write slots: how many score commits may run at once on one
// PostgreSQL database, in all, however many servers share it. Each commit
// takes one of the slots (an advisory lock of its own transaction, taken in
// the writers' statements before any player's row, and let go with the
// commit), so that more writers than slots never make more, smaller
// commits at once; a writer that finds every slot taken waits in the
// database for one, in turn, while its next batch gathers.
// So that the writers seldom wait at all, each server counts the servers
// on the database (each holds an advisory lock of its own for as long as
// its connection lives, so a server that dies leaves the count by itself)
// and uses its share of the slots as its writers: one server alone uses
// them all, four servers and four slots one writer each.
#pragma once

#include "engine/Result.h"
#include "server/PostgresSession.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace server {

class WriteSlots {
public:
    static constexpr int defaultSlots = 4;
    static constexpr int mostSlots = 64;
    // The advisory lock keys (the first of two numbers): a server's lock
    // is (serverKey, its session's process id), a slot (slotKey, 0 to
    // slots - 1).
    static constexpr int serverKey = 7777010;
    static constexpr int slotKey = 7777011;

    // The writers a server uses out of its `writers`, when `servers`
    // servers share `slots` and `before` of them joined with a lower
    // process id: an even share, the remainder to the first, at least one.
    static int share(int slots, int writers, int servers, int before);

    WriteSlots(std::string address, int slots, int writers);
    ~WriteSlots();
    WriteSlots(const WriteSlots&) = delete;
    WriteSlots& operator=(const WriteSlots&) = delete;

    // Joins the database's servers and counts them, then counts them again
    // every `recountInterval` until it is destroyed; the cause when the
    // database cannot be reached.
    engine::Result<void> start();
    // The writers to use now, 1 to `writers`.
    int writers() const { return writersNow_.load(std::memory_order_relaxed); }
    int slots() const { return slots_; }

    static constexpr std::chrono::seconds recountInterval { 1 };

private:
    engine::Result<void> recount();
    void recountLoop();

    const int slots_;
    const int writers_;
    PostgresSession session_;
    std::atomic<int> writersNow_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace server
