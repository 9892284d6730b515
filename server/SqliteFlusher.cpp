#include "server/SqliteCalls.h"
#include "server/SqliteStore.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// The flusher: it flushes the log after the writer's commits and only then
// answers them; a failed flush breaks the log's epoch until the writer has
// mended it.
//
// Why our own flush of the log makes a commit durable under
// synchronous=NORMAL: a commit is the log's frames up to one marked as a
// commit, each checksummed with the log's header, and opening the database
// after a crash takes every frame up to the last whole commit. So once the
// log's file is on disk up to a commit, that commit survives. fdatasync
// flushes a file, not a descriptor: ours flushes what SQLite wrote through
// its own. And the log stays one file while the store's connections are
// open (cut back to its bound, never removed or replaced), so our
// descriptor is always SQLite's log. PowerCutTest keeps only what was
// flushed at a simulated power cut and finds every acknowledged write.
namespace server {

using namespace sqlite;

bool SqliteStore::mendLog()
{
    // A checkpoint flushes the log before it copies it and the database
    // after; once the whole log is copied, the next commit starts the log
    // over, and nothing acknowledged from then on rests on the frames the
    // failed flush may have lost. Until then every write is refused.
    int frames = 0;
    int copied = 0;
    int result = sqlite3_wal_checkpoint_v2(writer_, nullptr, SQLITE_CHECKPOINT_RESTART, &frames, &copied);
    if (result != SQLITE_OK || frames != copied)
        return false;
    logFrames_ = 0;
    std::lock_guard guard(lock_);
    logEpoch_ = brokenEpoch_ + 1;
    return true;
}

void SqliteStore::flusherLoop()
{
    std::vector<Committed> flushing;
    for (;;) {
        {
            std::unique_lock guard(lock_);
            flushWake_.wait(guard, [this] { return flusherStopping_ || !unflushed_.empty(); });
            if (unflushed_.empty())
                return; // stopping, and every batch answered
            flushing.swap(unflushed_);
            flushing_ = true;
        }
        // Every batch taken here was committed, its frames written to the
        // log, before this flush begins, so the flush covers them all; a
        // batch committed meanwhile waits for the next one. Should the log
        // start over in between (a checkpoint copied all of it, and the
        // writer's next commit wrote over its first frames, or cut it back
        // to its bound), the frames overwritten were already in the
        // database, which the checkpoint flushed before it let the log start
        // over: durable too.
        int failure = flushLog_(logFile_);
        int broken = 0;
        {
            std::lock_guard guard(lock_);
            if (failure != 0)
                brokenEpoch_ = std::max(brokenEpoch_, flushing.back().epoch);
            broken = brokenEpoch_;
            flushing_ = false;
        }
        queue_.wake(0); // a batch may wait for the flusher to be free
        if (failure != 0)
            health_.failed(std::string("the log could not be flushed to disk: ") + std::strerror(failure));
        else if (flushing.back().epoch > broken)
            health_.answered();
        for (Committed& committed : flushing) {
            for (Write& write : committed.writes) {
                if (committed.epoch <= broken)
                    write.outcome = StoreOutcome::Failed;
                write.finished(write);
            }
        }
        flushing.clear();
    }
}

} // namespace server
