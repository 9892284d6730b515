// Where the rules draw their random numbers: by default the process's own
// lrand48, which the game never seeds, or a generator that gives lrand48's
// sequence from a given 48-bit state, so that a game can be played again
// from the state it started in.
#pragma once

#include <cstdint>

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // The next value, as lrand48 gives it: from 0 to 2^31 - 1.
    virtual long next() = 0;
};

// The process's lrand48.
class ProcessRandom final : public RandomSource {
public:
    static ProcessRandom& instance();
    long next() override;
};

// lrand48 from a given state: X' = (0x5DEECE66D X + 0xB) mod 2^48, and the
// value is X' >> 17, bit for bit the C library's.
class Lrand48 final : public RandomSource {
public:
    static constexpr std::uint64_t stateMask = (std::uint64_t { 1 } << 48) - 1;

    explicit Lrand48(std::uint64_t state)
        : state_(state & stateMask)
    {
    }

    long next() override
    {
        constexpr std::uint64_t multiplier = 0x5DEECE66D;
        constexpr std::uint64_t increment = 0xB;
        state_ = (multiplier * state_ + increment) & stateMask;
        return static_cast<long>(state_ >> 17);
    }

    std::uint64_t state() const { return state_; }

private:
    std::uint64_t state_;
};

// The process generator's 48-bit state, read without changing what lrand48
// gives next; a process that never seeded it starts at 0.
std::uint64_t processRandomState();
// Puts the process generator at `state`, so that lrand48 goes on as an
// Lrand48 of that state would.
void setProcessRandomState(std::uint64_t state);
