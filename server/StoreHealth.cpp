/*
 * Keeps one flag under a lock and logs only when a call flips it: three failures followed by two
 * successes give one error line and one warning.
 */
#include "server/StoreHealth.h"

#include "engine/Log.h"

namespace server {

StoreHealth::StoreHealth(std::string name)
    : name_(std::move(name))
{
}

void StoreHealth::failed(const std::string& cause)
{
    {
        std::lock_guard guard(lock_);
        if (faulty_)
            return;
        faulty_ = true;
    }
    // Logged after the lock is released, so a slow log does not hold up isFaulty().
    LOG_ERROR("store %s: %s; answering every request that needs it as failed until it works again", name_.c_str(),
        cause.c_str());
}

void StoreHealth::answered()
{
    {
        std::lock_guard guard(lock_);
        if (!faulty_)
            return;
        faulty_ = false;
    }
    LOG_WARNING("store %s: answering again", name_.c_str());
}

bool StoreHealth::isFaulty() const
{
    std::lock_guard guard(lock_);
    return faulty_;
}

} // namespace server
