// A loopback address of this test process's own, 127.x.y.z, so that tests
// running side by side never fight over the game server's fixed ports.
#pragma once

#include <cstdint>
#include <string>
#include <unistd.h>

inline std::string uniqueLoopbackAddress()
{
    static std::uint32_t next = 0;
    // Eight addresses a process; a process id is unique among the running ones.
    std::uint32_t value = (static_cast<std::uint32_t>(::getpid()) * 8 + next++ % 8) % 0xFFFFFE + 1;
    return "127." + std::to_string((value >> 16) & 0xFF) + "." + std::to_string((value >> 8) & 0xFF) + "."
        + std::to_string(value & 0xFF);
}
