/*
 * Writes a trace as a string of bytes: encodeTrace hands put one field after another with its
 * width, so equal traces give equal bytes whatever the machine's own byte order.
 */
#include "verify/GameTrace.h"

namespace verify {

namespace {

constexpr std::uint8_t traceFormat = 1;

void put(std::string& bytes, std::uint64_t value, int width)
{
    for (int at = 0; at < width; ++at)
        bytes += static_cast<char>((value >> (8 * at)) & 0xFF);
}

} // namespace

std::string encodeTrace(const GameTrace& trace)
{
    std::string bytes = "STRT";
    bytes.reserve(32 + trace.entries.size() * 6);
    put(bytes, traceFormat, 1);
    put(bytes, trace.generatorState, 8);
    put(bytes, static_cast<std::uint32_t>(trace.level), 4);
    put(bytes, static_cast<std::uint32_t>(trace.maze), 4);
    // The count stands before the entries, so the bytes themselves say where the entries end and
    // the death step begins.
    put(bytes, trace.entries.size(), 4);
    for (const TraceEntry& entry : trace.entries) {
        put(bytes, entry.step, 4);
        put(bytes, static_cast<std::uint8_t>(entry.phase), 1);
        put(bytes, static_cast<std::uint8_t>(entry.event), 1);
    }
    put(bytes, trace.deathStep, 4);
    put(bytes, static_cast<std::uint32_t>(trace.score), 4);
    return bytes;
}

} // namespace verify
