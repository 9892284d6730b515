// The process's generator, and reading and setting its state.
#include "rules/RandomSource.h"

#include <array>
#include <cstdlib>

ProcessRandom& ProcessRandom::instance()
{
    static ProcessRandom random;
    return random;
}

long ProcessRandom::next()
{
    return lrand48();
}

namespace {

using StateWords = std::array<unsigned short, 3>;

// The C library keeps the state as three 16-bit words, lowest first.
std::uint64_t stateOf(const StateWords& words)
{
    return std::uint64_t { words[0] } | std::uint64_t { words[1] } << 16 | std::uint64_t { words[2] } << 32;
}

StateWords wordsOf(std::uint64_t state)
{
    return { static_cast<unsigned short>(state & 0xFFFF), static_cast<unsigned short>(state >> 16 & 0xFFFF),
        static_cast<unsigned short>(state >> 32 & 0xFFFF) };
}

} // namespace

// seed48 is the only call that reveals the state: it answers the old one
// while it sets a new one, so the old one is put straight back. It also
// sets the multiplier and increment to lrand48's own, which an unseeded
// generator uses too.
std::uint64_t processRandomState()
{
    StateWords probe { 0, 0, 0 };
    const unsigned short* old = seed48(probe.data());
    StateWords kept { old[0], old[1], old[2] };
    seed48(kept.data());
    return stateOf(kept);
}

void setProcessRandomState(std::uint64_t state)
{
    StateWords words = wordsOf(state & Lrand48::stateMask);
    seed48(words.data());
}
