#include "server/SqliteCalls.h"
#include "server/SqliteStore.h"

#include <chrono>
#include <mutex>

// The checkpointer: it copies the log back into the database in the
// background, so that no commit waits for that copy.
namespace server {

void SqliteStore::checkpointLoop()
{
    // Passive: it copies what it can without blocking the writer or readers.
    std::unique_lock guard(lock_);
    while (!stopping_) {
        checkpointWake_.wait_for(guard, std::chrono::milliseconds(100));
        if (stopping_)
            break;
        guard.unlock();
        sqlite3_wal_checkpoint_v2(checkpointer_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        guard.lock();
    }
}

} // namespace server
