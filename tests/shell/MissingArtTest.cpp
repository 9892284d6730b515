/*
 * Starts the game on its own copy of the resources with chosen images deleted, and checks that it
 * keeps running and warns about the files it could not load. Set-up makes the copy, points the
 * file utilities at it and collects log lines of warning level and above. A test removes images
 * before the launch that needs them, then looks at the warnings and at the keys on the board.
 */
#include "engine/Log.h"
#include "shell/ArrowButton.h"
#include "shell/MButton.h"
#include "support/GameFixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The game's resources with some images taken away.
class MissingArtTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        resources_ = dataDirectory() / "resources";
        std::filesystem::copy(SNAKE_TEST_RESOURCES, resources_, std::filesystem::copy_options::recursive);
        engine::FileUtils::instance().setResourceRoot(resources_.string());
        engine::setLogSink([this](engine::LogLevel level, std::string_view line) {
            if (level >= engine::LogLevel::Warning)
                warnings_.emplace_back(line);
        });
    }

    void TearDown() override
    {
        // The sink holds a pointer to this fixture, so it has to go before the fixture is
        // destroyed.
        engine::setLogSink({});
        GameFixture::TearDown();
    }

    void removeImage(const std::string& name) { std::filesystem::remove(resources_ / "snake.bundle" / name); }

    bool warned(const std::string& words) const
    {
        for (const auto& line : warnings_)
            if (line.find(words) != std::string::npos)
                return true;
        return false;
    }

    bool hasKey(int code) const
    {
        // The board has other children besides keys, so the cast skips those; a key carries its
        // code as its tag.
        for (const auto& child : board()->children())
            if (auto* key = dynamic_cast<MButton*>(child.get()); key && key->tag() == code)
                return true;
        return false;
    }

    std::filesystem::path resources_;
    std::vector<std::string> warnings_;
};

TEST_F(MissingArtTest, aKeyWhoseImageCannotBeLoadedIsLeftOutWithALineNamingTheFile)
{
    removeImage("key_5_n.png");
    removeImage("key_7.png");
    removeImage("ios_btn_up.png");
    launch();
    // Key 5 has lost its normal image and key 7 its pressed one: either loss is enough to leave
    // out the whole key.
    EXPECT_TRUE(warned("key 5 is left out: cannot load \"key_5_n.png\""));
    EXPECT_TRUE(warned("key 7 is left out: cannot load \"key_7.png\""));
    EXPECT_FALSE(hasKey(5));
    EXPECT_FALSE(hasKey(7));
    EXPECT_TRUE(hasKey(4) && hasKey(6) && hasKey(8));

    setIosLayout(true);
    launch();
    EXPECT_TRUE(warned("key -1 is left out: cannot load \"ios_btn_up.png\""));
    EXPECT_FALSE(hasKey(-1));
    EXPECT_TRUE(hasKey(-2));
}

TEST_F(MissingArtTest, withoutAnyArtTheBoardStillStartsAndTakesTouches)
{
    std::filesystem::remove_all(resources_ / "snake.bundle");
    std::filesystem::create_directories(resources_ / "snake.bundle");
    launch();
    ASSERT_NE(board(), nullptr);
    EXPECT_FALSE(board()->background());
    EXPECT_TRUE(warned("\"Snake_0034_Background.png\""));
    EXPECT_TRUE(warned("\"key_up_n.png\""));
    // Drops what was played so far, so that the comparison below sees only the pad's tap.
    sounds().takePlayed();
    runtime().tap({ 321, 484 + 60 });
    EXPECT_EQ(sounds().takePlayed(), std::vector<std::string> { "tack.ogg" }) << "the pad needs no image to work";
    runtime().tap({ 321, 190 });
    frames(20);
    runtime().releaseKey(engine::KeyCode::Back);
}

} // namespace
