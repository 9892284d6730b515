/*
 * Launches the game under different settings and checks what start-up leaves behind: search paths,
 * clock, scale, calls to the host, preloaded sounds and the nodes on the board. Screen size,
 * layout, sound player and data files are put in place before launch(), so that start-up runs with
 * them. Afterwards the tests inspect the board and the director, or step time on by frames.
 */
#include "display/MenuScreen.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "online/CrossPromotion.h"
#include "shell/ArrowButton.h"
#include "support/GameFixture.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

class BoardStartupTest : public GameFixture { };

TEST_F(BoardStartupTest, launchAppendsTheBundleAfterTheEnginesPathsAndSetsTheClock)
{
    // This is a copy, so launching cannot change the baseline. The comparison covers order and
    // length: a bundle put first, or added twice, would fail.
    auto before = engine::FileUtils::instance().searchPaths();
    launch();
    auto expected = before;
    expected.push_back("snake.bundle");
    EXPECT_EQ(engine::FileUtils::instance().searchPaths(), expected);
    auto& director = engine::Director::instance();
    EXPECT_FLOAT_EQ(director.contentScaleFactor(), 1.0f);
    EXPECT_DOUBLE_EQ(director.frameInterval(), 1.0 / 60);
    EXPECT_FALSE(director.statisticsShown());
    EXPECT_EQ(director.httpClient().connectTimeout(), std::chrono::seconds(15));
}

TEST_F(BoardStartupTest, scalefConvertsDesignUnitsByTheVisibleHeight)
{
    struct Case {
        engine::Size visible;
        float length;
        float points;
    };
    // Points are units times the visible height over 1280: 384 x 640 / 1280 = 192, and 100 x 1920
    // / 1280 = 150.
    const Case cases[] = {
        { { 720, 1280 }, 384, 384 },
        { { 720, 1280 }, 0, 0 },
        { { 360, 640 }, 384, 192 },
        { { 360, 640 }, 0, 0 },
        { { 1080, 1920 }, 100, 150 },
    };
    // Each launch runs a new scene whose board replaces the last one.
    for (const Case& c : cases) {
        setVisibleSize(c.visible);
        launch();
        EXPECT_FLOAT_EQ(scalef(c.length), c.points) << c.visible.height << " high, " << c.length << " units";
        EXPECT_FLOAT_EQ(board()->boardHeight(), c.visible.height);
    }
}

TEST_F(BoardStartupTest, theHostIsAskedToHideTheBannerTwiceAtOnceThenAtATenthAndATwentieth)
{
    launch();
    // Counts calls of whatever kind; the comparison that ends the test shows that they are banner
    // hides without arguments.
    auto hides = [&] { return host().calls().size(); };
    EXPECT_EQ(hides(), 2u);
    // At 60 frames a second, five frames make 0.083 s, just short of a tenth; the sixth reaches
    // it, and the twelfth reaches 0.2 s.
    frames(5);
    EXPECT_EQ(hides(), 2u);
    frames(1);
    EXPECT_EQ(hides(), 3u) << "at 0.1 s";
    frames(5);
    EXPECT_EQ(hides(), 3u);
    frames(1);
    EXPECT_EQ(hides(), 4u) << "at 0.2 s";
    advance(2);
    EXPECT_EQ(host().calls(), std::vector<HostCall>(4, HostCall { "hideBannerAds", {} }));
}

// Preloading runs during Board::init, so it shows what the start-up sees.
class InstanceWatchingPlayer final : public engine::SoundPlayer {
public:
    void preload(const std::string& file) override
    {
        preloaded.push_back(file);
        // Adds one entry per preloaded file, so the two lists stay the same length. A null entry
        // means that getInstance() had no board to give yet.
        boardDuringInit.push_back(Board::getInstance());
    }
    void play(const std::string&) override { }
    std::vector<std::string> preloaded;
    std::vector<Board*> boardDuringInit;
};

TEST_F(BoardStartupTest, theBoardIsNotPublishedUntilItsStartUpHasFinished)
{
    auto player = std::make_unique<InstanceWatchingPlayer>();
    // Taken before the move below, which leaves player empty; the test reads the recorded lists
    // through this pointer and does not own the object.
    auto* watching = player.get();
    engine::Director::instance().setSoundPlayer(std::move(player));
    launch();
    EXPECT_EQ(watching->preloaded,
        (std::vector<std::string> { "tack.ogg", "sound_an_hat_to.ogg", "sound_an_hat_nho.ogg", "sound_die.ogg",
            "sound_hat_to_xuat_hien.ogg" }));
    EXPECT_EQ(watching->boardDuringInit, std::vector<Board*>(5, nullptr));
    EXPECT_NE(board(), nullptr);
}

TEST_F(BoardStartupTest, thePhonePictureStandsCentredOnTheBottomEdgeAndTheMenuIsInTheDisplay)
{
    // Wider than 720, so that the middle is 400 and not 360: a position that ignored the screen's
    // width would fail here.
    setVisibleSize({ 800, 1280 });
    launch();
    ASSERT_TRUE(board()->background());
    float width = board()->background()->contentSize().width;
    EXPECT_EQ(board()->background()->position(), (engine::Vec2 { 400 - width / 2, 0 }));
    EXPECT_EQ(board()->background()->anchorPoint(), (engine::Vec2 { 0, 0 }));

    auto* menu = screenAs<MenuScreen>();
    ASSERT_NE(menu, nullptr);
    EXPECT_FLOAT_EQ(menu->scale(), 1.15f);
    EXPECT_EQ(menu->position(), (engine::Vec2 { 400 - 3, 910 }));
    EXPECT_TRUE(menu->anchorAffectsPosition());
    // The promotion overlay lies above everything; of the rest, the display
    // goes on after the keypad.
    const auto& children = board()->children();
    // Sizes are unsigned, so with a single child size() - 2 would wrap round to a huge index.
    ASSERT_GE(children.size(), 2u);
    EXPECT_EQ(children.back().get(), board()->promotion().get());
    EXPECT_EQ(children[children.size() - 2].get(), menu) << "the display goes on after the keypad";
}

TEST_F(BoardStartupTest, theIosLayoutHasADarkBoardAndALargerDisplay)
{
    setIosLayout(true);
    launch();
    EXPECT_FALSE(board()->background());
    // The cast gives null if the first child is some other kind of node, and the assertion then
    // ends the test before the pointer is used.
    auto* dark = dynamic_cast<engine::ColorLayer*>(board()->children().front().get());
    ASSERT_NE(dark, nullptr);
    EXPECT_EQ(dark->color(), (engine::Color3B { 33, 33, 33 }));
    EXPECT_EQ(dark->opacity(), 255);
    EXPECT_EQ(dark->contentSize(), (engine::Size { 720, 1280 }));
    ASSERT_NE(screenAs<MenuScreen>(), nullptr);
    EXPECT_FLOAT_EQ(screenAs<MenuScreen>()->scale(), 1.4f);
}

} // namespace

namespace {

// A file in the data directory named like a resource (a dot.png there would
// redraw every dot of the display) never stands in for the resource; the
// downloaded promotion image is still found by its bare name.
TEST_F(BoardStartupTest, aFileInTheDataDirectoryNeverStandsInForAResource)
{
    // The first copy takes a name that the bundle has as well; the second is expected to be found
    // here, in the data directory. copy_file throws if its target exists, so the directory must
    // start without either name.
    std::filesystem::copy_file(SNAKE_TEST_RESOURCES "/snake.bundle/Alarm-Error-icon.png", dataDirectory() / "dot.png");
    std::filesystem::copy_file(SNAKE_TEST_RESOURCES "/snake.bundle/dot.png", dataDirectory() / "vemo_17.png");
    launch();
    auto& files = engine::FileUtils::instance();
    EXPECT_EQ(files.fullPathForFilename("dot.png"), std::string(SNAKE_TEST_RESOURCES "/snake.bundle/dot.png"));
    EXPECT_EQ(files.fullPathForFilename("vemo_17.png"), (dataDirectory() / "vemo_17.png").string());
}

} // namespace
