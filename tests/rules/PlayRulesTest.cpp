// Playing on the rules alone, and the random source the rules replay from:
// lrand48 reproduced bit for bit from the process generator's state.
#include "rules/PlayRules.h"

#include "rules/KeyCodes.h"
#include "rules/RandomSource.h"

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

TEST(PlayRules, RefusesKeysOutOfTheOrderOfTheirSteps)
{
    Lrand48 random(0);
    const KeyInput keys[] = { { 12, 2 }, { 10, 6 } };
    auto outcome = playRules({}, keys, 100, random);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "play: key 2 arrives at step 10, before the key before it (step 12)");
}

TEST(PlayRules, AGameLeftAtOnceEndsAtItsFirstStepWithoutAScore)
{
    Lrand48 random(0);
    const KeyInput keys[] = { { 0, KeyCodes::rightSoftKey } };
    auto outcome = playRules({}, keys, 100, random);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_TRUE(outcome->ended);
    EXPECT_FALSE(outcome->died);
    EXPECT_EQ(outcome->steps, 0u);
    EXPECT_EQ(outcome->score, 0);
}

TEST(RandomSource, Lrand48FromTheProcessStateGivesTheProcessSequenceBitForBit)
{
    const std::uint64_t original = processRandomState();
    for (std::uint64_t state : { std::uint64_t { 0 }, std::uint64_t { 0x1234ABCD330E }, Lrand48::stateMask }) {
        setProcessRandomState(state);
        EXPECT_EQ(processRandomState(), state);
        Lrand48 copy(processRandomState());
        for (int i = 0; i < 5000; ++i) {
            // Reading the state between draws leaves the sequence as it is.
            if (i % 97 == 0) {
                ASSERT_EQ(processRandomState(), copy.state()) << "draw " << i;
            }
            ASSERT_EQ(lrand48(), copy.next()) << "draw " << i;
        }
    }
    setProcessRandomState(original);
    EXPECT_EQ(processRandomState(), original);
}

TEST(RandomSource, AnUnseededProcessStartsAtStateZero)
{
    // The C library's generator before anything seeds it: state 0, whose
    // first value is 0.
    Lrand48 fresh(0);
    EXPECT_EQ(fresh.next(), 0);
    EXPECT_EQ(fresh.next(), 2116118);
}

TEST(PlayRules, EndsWhereTheSnakeDiesOrAtTheStepLimit)
{
    // Level 8 in the box, heading right from (3, 4) with no key: the head
    // meets the wall in column 15 on the 11th move, the 66th tick, 1.375 s in,
    // so in frame 83.
    GameStart start { 8, 1, {} };
    struct Case {
        const char* name;
        std::vector<KeyInput> keys;
        std::uint64_t stepLimit;
        bool died;
        std::uint64_t steps;
    };
    const Case cases[] = {
        { "no keys", {}, 1000, true, 83 },
        { "keys after the end are not read", { { 200, 2 }, { 300, -6 } }, 1000, true, 83 },
        { "keys on the current axis change nothing", { { 10, 6 }, { 20, 4 }, { 30, -4 } }, 1000, true, 83 },
        { "the step limit comes first", {}, 50, false, 50 },
        { "the soft key leaves", { { 40, -6 } }, 1000, false, 40 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lrand48 random(0);
        auto outcome = playRules(start, c.keys, c.stepLimit, random);
        ASSERT_TRUE(outcome) << outcome.error();
        EXPECT_EQ(outcome->died, c.died);
        EXPECT_EQ(outcome->ended, c.died || c.steps < c.stepLimit);
        EXPECT_EQ(outcome->steps, c.steps);
    }
}
