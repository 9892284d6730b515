/*
 * Keeps two processes from working on one data directory, and tests whether files can be made
 * there. Acquiring opens the lock file and takes an exclusive flock on it; the returned object
 * then owns the descriptor, and closing it in the destructor lets the lock go. The file stays on
 * disk afterwards, since the lock belongs to the open file and not to its presence.
 */
#include "engine/DirectoryLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace engine {

namespace {
std::string joined(const std::string& directory, const char* name)
{
    if (directory.empty())
        return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}
} // namespace

Result<std::unique_ptr<DirectoryLock>> DirectoryLock::acquire(const std::string& directory)
{
    std::string path = joined(directory, fileName);
    // O_CLOEXEC keeps an exec'd program from inheriting the descriptor and, with it, the lock.
    int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (descriptor < 0)
        return makeError("cannot make the lock file " + path + ": " + std::strerror(errno));
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, as close may change errno.
        int savedErrno = errno;
        ::close(descriptor);
        if (savedErrno == EWOULDBLOCK)
            return makeError("another Snake Tavrin is already running on " + directory
                + "; two games on one data directory would overwrite each other's saved game");
        return makeError("cannot lock " + path + ": " + std::strerror(savedErrno));
    }
    return std::unique_ptr<DirectoryLock>(new DirectoryLock(descriptor));
}

DirectoryLock::~DirectoryLock()
{
    ::close(descriptor_);
}

Result<void> checkWritable(const std::string& directory)
{
    // The process id keeps two processes from probing under one name.
    std::string probe = joined(directory, ".write-check-") + std::to_string(::getpid());
    int descriptor = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return makeError("cannot write in " + directory + ": " + std::strerror(errno));
    ::close(descriptor);
    ::unlink(probe.c_str());
    return {};
}

} // namespace engine
