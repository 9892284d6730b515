/*
 * Checks that switching the sound off stops effects from being played but not from being
 * preloaded.
 */
#include "support/GameFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class ScaleTest : public GameFixture { };

TEST_F(ScaleTest, withSoundOffNothingPlaysButEffectsAreStillPreloaded)
{
    setSound(false);
    EXPECT_FALSE(isSoundEnable());
    preloadSound("tack.ogg");
    playSound("tack.ogg");
    EXPECT_EQ(sounds().preloaded(), std::vector<std::string> { "tack.ogg" });
    EXPECT_TRUE(sounds().played().empty());
    setSound(true);
    playSound("sound_die.ogg");
    // The effect requested while the sound was off is dropped, not played later.
    EXPECT_EQ(sounds().played(), std::vector<std::string> { "sound_die.ogg" });
    EXPECT_FALSE(settings().has("sound")) << "the switch is not stored";
}

} // namespace
