// The renderer's pixel arithmetic that both of its passes use: rounding a
// place to a pixel, and the exact division by 255 of colour channels.
// Inline: it runs for every dot of every frame.
#pragma once

#include <cstdint>

namespace engine {

// Rounds half away from zero like lround, without the library call that
// shows up at ten thousand dots a frame.
inline int roundToInt(float value)
{
    return static_cast<int>(value < 0 ? value - 0.5f : value + 0.5f);
}

inline std::uint32_t divideBy255(std::uint32_t x)
{
    return (x + 128 + ((x + 128) >> 8)) >> 8;
}

} // namespace engine
