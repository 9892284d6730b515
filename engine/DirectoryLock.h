// One process at a time on a data directory: an advisory lock on a file in
// it, held until the object goes (or the process ends, however it ends).
#pragma once

#include "engine/Result.h"

#include <memory>
#include <string>

namespace engine {

class DirectoryLock {
public:
    static constexpr const char* fileName = "snake-tavrin.lock";

    // Fails when another process holds the lock (the message says so) or
    // the lock file cannot be made.
    static Result<std::unique_ptr<DirectoryLock>> acquire(const std::string& directory);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

private:
    explicit DirectoryLock(int descriptor)
        : descriptor_(descriptor)
    {
    }
    int descriptor_;
};

// Whether a file can be made in `directory` right now (made and removed).
Result<void> checkWritable(const std::string& directory);

} // namespace engine
