// The rules' two tables: the time between ticks at each level, and what the
// bonus target is worth for what is left of its bar.
#include "rules/GameRules.h"

#include <gtest/gtest.h>

namespace {

TEST(GameSpeed, TickIntervalFollowsTheLevelTable)
{
    struct Case {
        int level;
        float tickInterval;
    };
    const Case cases[] = { { 0, 0.066667f }, { 1, 0.069333f }, { 2, 0.0625f }, { 3, 0.055553f }, { 4, 0.048607f },
        { 5, 0.041667f }, { 6, 0.034720f }, { 7, 0.027733f }, { 8, 0.020833f }, { 9, 0.066667f }, { -3, 0.066667f } };
    for (const Case& c : cases)
        EXPECT_NEAR(GameRules::tickIntervalForLevel(c.level), c.tickInterval, 1e-6) << "level " << c.level;
    // Single precision: 0.0625 / 1.5 is not the double's 0.041666...67.
    EXPECT_EQ(GameRules::tickIntervalForLevel(5), 0.0625f / 1.5f);
}

TEST(BonusPoints, DependOnTheBarInSinglePrecision)
{
    struct Case {
        int level;
        int remaining;
        int points;
    };
    const Case cases[] = { { 4, 45, 220 }, { 4, 44, 215 }, { 4, 30, 146 }, { 4, 9, 44 }, { 4, 0, 0 }, { 4, -1, 0 },
        { 4, -12, 0 }, { 8, 45, 440 }, { 8, 30, 293 }, { 1, 45, 55 } };
    for (const Case& c : cases)
        EXPECT_EQ(GameRules::bonusPoints(c.level, c.remaining), c.points)
            << "level " << c.level << ", remaining " << c.remaining;
}

} // namespace
