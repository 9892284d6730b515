#include "server/WriteSlots.h"

#include "engine/Log.h"
#include "server/ThreadName.h"

#include <algorithm>

namespace server {

namespace {

// Taken by each new connection of the counting session, so that the lock
// lives exactly as long as it does.
constexpr const char* joinSql = "SELECT pg_advisory_lock(7777010, pg_backend_pid())";
// The servers holding their lock on this database, and how many of them
// have a lower process id than this one.
constexpr const char* countSql = R"sql(
SELECT count(*), count(*) FILTER (WHERE objid::bigint < pg_backend_pid()),
    count(*) FILTER (WHERE objid::bigint = pg_backend_pid())
FROM pg_locks
WHERE locktype = 'advisory' AND classid::bigint = 7777010 AND objsubid = 2 AND granted
    AND database = (SELECT oid FROM pg_database WHERE datname = current_database())
)sql";

} // namespace

int WriteSlots::share(int slots, int writers, int servers, int before)
{
    servers = std::max(servers, 1);
    int mine = slots / servers + (before < slots % servers ? 1 : 0);
    return std::clamp(mine, 1, std::max(writers, 1));
}

WriteSlots::WriteSlots(std::string address, int slots, int writers)
    : slots_(slots)
    , writers_(writers)
    , session_(std::move(address), { { "count_servers", countSql } }, { joinSql })
    , writersNow_(share(slots, writers, 1, 0))
{
}

WriteSlots::~WriteSlots()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

engine::Result<void> WriteSlots::start()
{
    if (engine::Result<void> counted = recount(); !counted)
        return counted;
    thread_ = std::thread([this] {
        nameThisThread("pg-slots");
        recountLoop();
    });
    return {};
}

engine::Result<void> WriteSlots::recount()
{
    PostgresResult result = session_.run("count_servers", {});
    if (!result.ok() || result.rows() != 1)
        return engine::makeError(result.error());
    // A connection made again has joined again; should this one's lock be
    // missing all the same, it is counted rather than left out.
    int servers = static_cast<int>(result.number(0, 0));
    if (result.number(0, 2) == 0)
        ++servers;
    int now = share(slots_, writers_, servers, static_cast<int>(result.number(0, 1)));
    int before = writersNow_.exchange(now, std::memory_order_relaxed);
    if (before != now)
        engine::log(engine::LogLevel::Info, "the database's %d write slots are shared by %d servers: %d writers here",
            slots_, servers, now);
    return {};
}

void WriteSlots::recountLoop()
{
    std::unique_lock guard(lock_);
    while (!wake_.wait_for(guard, recountInterval, [this] { return stopping_; })) {
        guard.unlock();
        // Out of reach, the share stays as it was; the writers report the
        // fault themselves.
        (void)recount();
        guard.lock();
    }
}

} // namespace server
