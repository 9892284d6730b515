/*
 * Compares the game's list of sound effects with the .ogg files in the resource bundle in both
 * directions, so that a missing file and an unlisted one both fail.
 */
#include "shell/SoundEffects.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(SoundEffectsTest, everyEffectIsAFileOfTheBundleAndEveryOggThereIsAnEffect)
{
    const fs::path bundle = fs::path(SNAKE_TEST_RESOURCES) / "snake.bundle";
    std::set<std::string> named;
    for (const char* effect : SoundEffect::all) {
        EXPECT_TRUE(fs::is_regular_file(bundle / effect)) << effect << " is not in " << bundle;
        // The insertion reports false when the name is already in the set, which exposes a
        // duplicate.
        EXPECT_TRUE(named.insert(effect).second) << effect << " is named twice";
    }
    for (const auto& entry : fs::directory_iterator(bundle)) {
        if (entry.path().extension() == ".ogg") {
            EXPECT_EQ(named.count(entry.path().filename().string()), 1u)
                << entry.path().filename() << " is in the bundle but the game never plays it";
        }
    }
}

} // namespace
