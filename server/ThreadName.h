// Names the calling thread, as `top -H`, `perf` and debuggers show it. Linux
// keeps 15 bytes of a name; a longer one is cut.
#pragma once

#include <pthread.h>
#include <string>

namespace server {

inline void nameThisThread(std::string name)
{
    if (name.size() > 15)
        name.resize(15);
    pthread_setname_np(pthread_self(), name.c_str());
}

} // namespace server
