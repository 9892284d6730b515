// The C interface as a host drives it: a game played through touches, the
// picture against the headless driver's, the sounds and host calls handed
// over, and every misuse answered with its error while the game goes on.
#include "embed/snake_tavrin.h"
#include "engine/Director.h"
#include "engine/Image.h"
#include "engine/Settings.h"
#include "host/DesktopHost.h"
#include "shell/Board.h"
#include "support/DriverRun.h"
#include "support/Loopback.h"
#include "support/TemporaryDirectory.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The refusal messages expected further down, such as "0x1280" and "720x8193", contain these
// numbers and have to change with them.
constexpr int width = 720;
constexpr int height = 1280;
// An address of this process's own where nothing listens: the game's
// requests fail at once and reach no server of anybody's.
const std::string& noServer()
{
    // Made once on first use and kept for the whole run, so the pointer config() takes from it
    // stays valid, and the game and the driver are given the same address.
    static const std::string address = uniqueLoopbackAddress();
    return address;
}

// lrand48's state in a new process, so that a game placed food as a new
// process places it, however many games ran before in this one.
// (glibc starts from a state of all zeros.)
void freshRandomNumbers()
{
    // The call copies the three words into the generator's own state, so the array may end with
    // this function.
    unsigned short state[3] = { 0, 0, 0 };
    seed48(state);
}

// The two numbers are the game type and score of submitScore; other calls leave them at 0.
struct HostCall {
    std::string name;
    int first = 0;
    int second = 0;
};

class SnakeTavrinTest : public testing::Test {
protected:
    // The host table is filled before any game exists. A test that wants a different host, such as
    // one with showMessage or a shorter size, changes it before it calls create().
    void SetUp() override
    {
        ASSERT_FALSE(data_.path().empty());
        freshRandomNumbers();
        calls_.size = sizeof calls_;
        calls_.context = this;
        calls_.hideBannerAds = [](void* self) { record(self, { "hideBannerAds" }); };
        calls_.showUrl = [](void* self, const char*) { record(self, { "showUrl" }); };
        calls_.showLeaderBoard = [](void* self) { record(self, { "showLeaderBoard" }); };
        calls_.submitScore = [](void* self, int32_t type, int32_t score) {
            // Recorded first, so the list shows the call whatever the attempt to destroy the game
            // then answers.
            record(self, { "submitScore", type, score });
            auto* test = static_cast<SnakeTavrinTest*>(self);
            if (test->destroyFromHost_)
                test->destroyFromHostStatus_ = snake_game_destroy(test->game_);
        };
        calls_.openProApp = [](void* self) { record(self, { "openProApp" }); };
    }

    void TearDown() override
    {
        // Tests that end the game themselves clear the pointer, so this handles just a game still
        // running.
        if (game_) {
            EXPECT_EQ(snake_game_destroy(game_), SNAKE_OK) << snake_last_error();
        }
    }

    static void record(void* self, HostCall call) { static_cast<SnakeTavrinTest*>(self)->hostCalls_.push_back(call); }

    // Each call assigns the path string anew, which can move its text, so a config should be used
    // before the next one is asked for.
    SnakeGameConfig config()
    {
        SnakeGameConfig config {};
        config.size = sizeof config;
        config.resourceDirectory = SNAKE_TEST_RESOURCES;
        writable_ = data_.path().string();
        config.writableDirectory = writable_.c_str();
        config.widthPixels = pictureWidth_;
        config.heightPixels = pictureHeight_;
        config.density = 1;
        config.layout = SNAKE_LAYOUT_STANDARD;
        config.serverHost = noServer().c_str();
        config.host = &calls_;
        return config;
    }

    // Settings the game reads at launch, written where it keeps them.
    void storeSettings(const std::string& json) { std::ofstream(data_.path() / "settings.json") << json; }

    // A failed assertion leaves this function but not the test that called it; the test goes on
    // with a null game.
    void create()
    {
        SnakeGameConfig c = config();
        ASSERT_EQ(snake_game_create(&c, &game_), SNAKE_OK) << snake_last_error();
        ASSERT_NE(game_, nullptr);
    }

    // Frame by frame, as a host stepping at 60 Hz does.
    void advance(double seconds)
    {
        // Rounds up to whole frames: 0.2 s gives 12 and 0.21 s gives 13. The small amount taken
        // off keeps a product a hair above a whole number from costing an extra frame.
        int frames = static_cast<int>(std::ceil(seconds * 60 - 1e-9));
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ(snake_game_step(game_, 1.0 / 60), SNAKE_OK) << snake_last_error();
    }

    // A tap on the control that sends `code`, in the picture's pixels.
    void press(int code)
    {
        // The touch begins and ends at the same point with no step between, so a press by itself
        // moves no game time.
        SnakeTouch touch { 0, 0, 0 };
        ASSERT_EQ(snake_game_control_centre(game_, code, &touch.x, &touch.y), SNAKE_OK) << snake_last_error();
        ASSERT_EQ(snake_game_touch(game_, SNAKE_TOUCH_BEGAN, &touch, 1), SNAKE_OK) << snake_last_error();
        ASSERT_EQ(snake_game_touch(game_, SNAKE_TOUCH_ENDED, &touch, 1), SNAKE_OK) << snake_last_error();
    }

    // Renders into the kept buffer; answers the changed rectangle.
    SnakeRect render()
    {
        // Once the size is right this keeps the old pixels, which matters because later renders
        // write just the changed part over them.
        pixels_.resize(std::size_t(pictureWidth_) * pictureHeight_ * 4);
        // The starting values of -1 cannot be mistaken for an answer, and the flag and the
        // rectangle are then checked to agree.
        int32_t changed = -1;
        SnakeRect area { -1, -1, -1, -1 };
        EXPECT_EQ(snake_game_render(game_, pixels_.data(), pixels_.size(), 0, &changed, &area), SNAKE_OK)
            << snake_last_error();
        EXPECT_EQ(changed != 0, area.width > 0 && area.height > 0);
        return area;
    }

    std::vector<std::string> takeSounds(int capacity = 16)
    {
        std::vector<const char*> names(static_cast<std::size_t>(capacity));
        int32_t count = -1;
        EXPECT_EQ(snake_game_take_sounds(game_, names.data(), capacity, &count), SNAKE_OK) << snake_last_error();
        // Copies the names into strings of the test's own. If the call fails the count stays -1,
        // and the result is an empty list.
        return { names.begin(), names.begin() + std::max(0, count) };
    }

    // The headless driver's screenshot after `script`, as RGBA bytes.
    std::vector<std::uint8_t> driverPicture(const std::string& script)
    {
        // The game being compared has already drawn random numbers, so the driver needs the same
        // fresh start to place its food in the same squares.
        freshRandomNumbers();
        TemporaryDirectory shots("snake-embed-shot");
        std::string file = (shots.path() / "shot.png").string();
        AppOptions options;
        options.headless = true;
        options.serverHost = noServer();
        options.size = engine::Size { float(pictureWidth_), float(pictureHeight_) };
        auto run = runDriverScript(script + "screenshot " + file + "\nquit\n", options);
        EXPECT_EQ(run.status, 0) << run.errors;
        // The picture is loaded into memory here because its temporary directory lasts no longer
        // than this function.
        auto image = engine::loadImageFile(file);
        EXPECT_TRUE(image) << image.error();
        if (!image)
            return {};
        // A picture of the wrong size gets a clear message here, before the pixel count reports it
        // as wholly different.
        EXPECT_EQ(image->width, pictureWidth_);
        EXPECT_EQ(image->height, pictureHeight_);
        return image->pixels;
    }

    // How many pixels of the kept buffer differ from `expected`.
    std::size_t differingPixels(const std::vector<std::uint8_t>& expected) const
    {
        // An image that failed to load comes back empty. The largest possible count keeps it from
        // passing as a match, which a count of 0 would mean.
        if (expected.size() != pixels_.size())
            return std::numeric_limits<std::size_t>::max();
        std::size_t differing = 0;
        // Goes four bytes at a time, one pixel, and adds at most 1 for it however many channels
        // differ. Alpha is not compared with the driver's: the game's own must be 255.
        for (std::size_t i = 0; i < pixels_.size(); i += 4)
            differing += expected[i] != pixels_[i] || expected[i + 1] != pixels_[i + 1]
                || expected[i + 2] != pixels_[i + 2] || pixels_[i + 3] != 255;
        return differing;
    }

    // The box game's moves once it is made, as boxGameScript has them.
    void playTheBoxGame()
    {
        // The waits come to 1, 12, 30 and 96 frames, 139 in all. Presses and waits must stay in
        // step with the script, or the two pictures show different moments.
        advance(1.0 / 60);
        press(-5);
        press(8);
        advance(0.2);
        press(4);
        advance(0.5);
        advance(1.6);
    }

    // Ends the game and compares the last picture rendered with the driver's
    // at the end of `script`.
    void expectTheDriversPictureAtTheEnd(const char* script)
    {
        // The pointer is cleared first, so TearDown does not try again if the destroy fails. The
        // game has to go before the driver runs, while its last picture stays in the fixture's
        // buffer; callers therefore render just before this.
        SnakeGame* game = game_;
        game_ = nullptr;
        ASSERT_EQ(snake_game_destroy(game), SNAKE_OK);
        EXPECT_EQ(differingPixels(driverPicture(script)), 0u);
    }

    // The picture's size in pixels, at density 1 its size in points too.
    int pictureWidth_ = width;
    int pictureHeight_ = height;
    TemporaryDirectory data_ { "snake-embed" };
    std::string writable_;
    SnakeHostCalls calls_ {};
    SnakeGame* game_ = nullptr;
    std::vector<HostCall> hostCalls_;
    // Builds up over a game's renders: the first fills it and later ones change parts of it.
    std::vector<std::uint8_t> pixels_;
    bool destroyFromHost_ = false;
    // Starts as success, so a refusal found here shows that the host call really tried to destroy
    // the game.
    int32_t destroyFromHostStatus_ = SNAKE_OK;
};

// Down and left to the first food in the box, then on into the wall: 8 points.
const char* boxGameSettings = R"({"level": 8, "gametype": 1})";
// Sets the same level and game type as the settings above, and does so before the launch, since
// the game reads them then.
const char* boxGameScript = "set level int 8\nset gametype int 1\nlaunch\nframes 1\npress -5\npress 8\nadvance 0.2\n"
                            "press 4\nadvance 0.5\nadvance 1.6\n";

TEST_F(SnakeTavrinTest, aGamePlayedThroughTouchesScoresReachesTheHostAndLooksAsInTheDriver)
{
    storeSettings(boxGameSettings);
    create();
    // Takes the whole picture before play, so the render at the end has to bring it up to date
    // through changes alone.
    render();
    playTheBoxGame();

    ASSERT_FALSE(hostCalls_.empty());
    EXPECT_EQ(hostCalls_.back().name, "submitScore");
    EXPECT_EQ(hostCalls_.back().first, 1);
    EXPECT_EQ(hostCalls_.back().second, 8);
    // One tack.ogg for each of the three presses (-5, 8 and 4), then the two sounds of the play
    // itself. All five fit in the default room of 16, so one call takes them.
    std::vector<std::string> expectedSounds
        = { "tack.ogg", "tack.ogg", "tack.ogg", "sound_an_hat_nho.ogg", "sound_die.ogg" };
    EXPECT_EQ(takeSounds(), expectedSounds);
    EXPECT_TRUE(takeSounds().empty()) << "sounds are handed over once";

    // Only the changes are copied after the first render, and they add up
    // to the driver's whole picture.
    render();
    // The macro stops the test if an assertion inside the helper was fatal; otherwise it would
    // carry on after the return.
    ASSERT_NO_FATAL_FAILURE(expectTheDriversPictureAtTheEnd(boxGameScript));
}

// The same pixels as the driver at other sizes: where the display's dots come
// out whole pixels across (3 at 835 high, 4 at 1113) both put every image on
// whole pixels, as the desktop window does; elsewhere both place them exactly.
TEST_F(SnakeTavrinTest, theBoxGameLooksAsInTheDriverAtWholeAndFractionalDotPitches)
{
    struct Case {
        int width;
        int height;
    };
    for (Case c : { Case { 470, 835 }, Case { 556, 1113 }, Case { 450, 800 } }) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Must be set before create(), since the config, the render buffer and the driver's
        // options all take their size from these members.
        pictureWidth_ = c.width;
        pictureHeight_ = c.height;
        // Each game from an empty directory, as the driver's: no score kept from the last.
        for (const auto& entry : std::filesystem::directory_iterator(data_.path()))
            std::filesystem::remove_all(entry.path());
        // The driver at the end of the previous round used up random numbers, so each round starts
        // afresh.
        freshRandomNumbers();
        // Written after the directory was emptied, which removed the previous round's settings
        // too.
        storeSettings(boxGameSettings);
        create();
        render();
        playTheBoxGame();
        render();
        ASSERT_NO_FATAL_FAILURE(expectTheDriversPictureAtTheEnd(boxGameScript));
    }
}

// A host that shows messages gets the game's own leaderboard: the scores
// kept in the writable directory, with their game type and level, shown
// through showMessage once the server (none here) has not answered; the
// host's showLeaderBoard is not called, its submitScore still is. A host of
// the structure before showMessage is taken as it was.
TEST_F(SnakeTavrinTest, aHostThatShowsMessagesGetsTheGamesOwnLeaderboard)
{
    // Static, so that the callback can reach it without a capture and still serve as a plain C
    // function. It outlives the test, hence the clearing below.
    static std::vector<std::pair<std::string, std::string>> messages;
    messages.clear();
    calls_.showMessage = [](void* self, const char* title, const char* text) {
        record(self, { "showMessage" });
        messages.emplace_back(title, text);
    };
    storeSettings(boxGameSettings);
    create();
    playTheBoxGame();
    // The game-over display, then the menu.
    advance(5);
    press(-8);
    // Twice the time the game waits for the server, so the fallback to the scores kept locally has
    // surely been shown.
    advance(2 * DesktopHost::onlineWaitSeconds);
    std::vector<std::string> names;
    for (const HostCall& call : hostCalls_)
        names.push_back(call.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "submitScore"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "showLeaderBoard"), names.end());
    // Fatal, because the lines below read the first message.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "Leaderboard");
    // The UTF-8 bytes of the figure space, a blank as wide as a digit, which pads the columns. The
    // text searched for is an 8 on either side of the columns' padding.
    const std::string figure = "\xE2\x80\x87";
    EXPECT_EQ(messages[0].second.find(DesktopHost::localColumnHeaders()), 0u) << messages[0].second;
    EXPECT_NE(messages[0].second.find(figure + "8" + figure + figure + figure), std::string::npos)
        << "the score and the level, 8 both: " << messages[0].second;
    EXPECT_NE(messages[0].second.find("Box\n"), std::string::npos) << messages[0].second;
    EXPECT_TRUE(std::filesystem::exists(data_.path() / "leaderboard.json"));

    SnakeGame* game = game_;
    game_ = nullptr;
    ASSERT_EQ(snake_game_destroy(game), SNAKE_OK);
    hostCalls_.clear();
    // The showMessage pointer is still set but now lies past the declared size, so it must be
    // ignored. The second game therefore goes back to the host's showLeaderBoard, and the message
    // count stays at one.
    calls_.size = offsetof(SnakeHostCalls, showMessage);
    create();
    advance(0.5);
    press(-8);
    advance(2 * DesktopHost::onlineWaitSeconds);
    ASSERT_FALSE(hostCalls_.empty());
    EXPECT_EQ(hostCalls_.back().name, "showLeaderBoard") << "an older host's own leaderboard";
    EXPECT_EQ(messages.size(), 1u);
}

// Follows one game into the background and back, compares it with the driver doing the same, then
// starts a second game on the same directory to see that the save is picked up.
TEST_F(SnakeTavrinTest, theBackgroundSavesARunningGameAndTheMenuContinuesIt)
{
    storeSettings(boxGameSettings);
    create();
    advance(1.0 / 60);
    press(-5);
    advance(0.3);
    ASSERT_EQ(snake_game_enter_background(game_), SNAKE_OK);
    EXPECT_TRUE(engine::Settings::instance().getBool("saved", false));
    // Time stands still in the background.
    double before = engine::Director::instance().time();
    advance(1);
    EXPECT_EQ(engine::Director::instance().time(), before);
    ASSERT_EQ(snake_game_enter_foreground(game_), SNAKE_OK);
    advance(0.1);
    render();

    // The script has no counterpart to the second stepped in the background: if that second had
    // any effect, the pictures would differ.
    ASSERT_NO_FATAL_FAILURE(expectTheDriversPictureAtTheEnd(
        "set level int 8\nset gametype int 1\nlaunch\nframes 1\npress -5\nadvance 0.3\nbackground\nforeground\n"
        "advance 0.1\n"));

    // A new game in the same place continues the saved one.
    create();
    advance(0.1);
    press(-5);
    advance(0.1);
    // Fatal, because the next line goes through the pointer.
    ASSERT_NE(Board::getInstance(), nullptr);
    EXPECT_TRUE(Board::getInstance()->currentScreen()->isGameScreen());
}

TEST_F(SnakeTavrinTest, losingTheFocusPausesARunningGameWhereItIsWithoutSaving)
{
    create();
    advance(1.0 / 60);
    press(-5);
    advance(0.3);
    ASSERT_EQ(snake_game_lose_focus(game_), SNAKE_OK);
    double before = engine::Director::instance().time();
    advance(1);
    EXPECT_EQ(engine::Director::instance().time(), before);
    // This is the difference from going into the background, which also stops the clock but stores
    // the game.
    EXPECT_FALSE(engine::Settings::instance().getBool("saved", false));
    ASSERT_EQ(snake_game_gain_focus(game_), SNAKE_OK);
    advance(0.1);
    EXPECT_GT(engine::Director::instance().time(), before);
    EXPECT_TRUE(Board::getInstance()->currentScreen()->isGameScreen());
}

TEST_F(SnakeTavrinTest, destroyingSavesARunningGame)
{
    create();
    advance(1.0 / 60);
    press(-5);
    advance(0.2);
    SnakeGame* game = game_;
    game_ = nullptr;
    ASSERT_EQ(snake_game_destroy(game), SNAKE_OK);
    // The file is read directly because the game is gone. The search text includes the space after
    // the colon, so it depends on how the settings are laid out.
    std::ifstream stored(data_.path() / "settings.json");
    std::string text((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"saved\": true"), std::string::npos) << text;
}

TEST_F(SnakeTavrinTest, aStillPictureCopiesNothingAndATouchCopiesOnlyWhatChanged)
{
    create();
    SnakeRect first = render();
    EXPECT_EQ(first.x, 0);
    EXPECT_EQ(first.y, 0);
    EXPECT_EQ(first.width, width);
    EXPECT_EQ(first.height, height);
    advance(1.0 / 60);
    // Takes in whatever the step changed, so that the next render, with no step between, has
    // nothing left to copy.
    render();
    SnakeRect still = render();
    EXPECT_EQ(still.width, 0);

    // Down on the menu: the highlight moves inside the display.
    press(8);
    advance(1.0 / 60);
    SnakeRect moved = render();
    EXPECT_GT(moved.width, 0);
    // The changed area must be under half the picture, 460,800 of 921,600 pixels, which a full
    // redraw would not meet.
    EXPECT_LT(std::int64_t(moved.width) * moved.height, std::int64_t(width) * height / 2);
    EXPECT_GE(moved.x, 0);
    EXPECT_GE(moved.y, 0);
    EXPECT_LE(moved.x + moved.width, width);
    EXPECT_LE(moved.y + moved.height, height);

    // Nothing has moved since the last render, so a full rectangle below can come just from this
    // request.
    ASSERT_EQ(snake_game_repaint_all(game_), SNAKE_OK);
    SnakeRect all = render();
    EXPECT_EQ(all.width, width);
    EXPECT_EQ(all.height, height);
}

TEST_F(SnakeTavrinTest, soundsBeyondTheListsRoomWaitForTheNextCall)
{
    create();
    press(8);
    press(2);
    press(8);
    // No step comes between, so the sounds are queued by the presses themselves. Three wait: two
    // fit, the third is left for the next call, and then the list is empty.
    EXPECT_EQ(takeSounds(2), (std::vector<std::string> { "tack.ogg", "tack.ogg" }));
    EXPECT_EQ(takeSounds(2), (std::vector<std::string> { "tack.ogg" }));
    EXPECT_TRUE(takeSounds(2).empty());
}

TEST_F(SnakeTavrinTest, backOnTheMainMenuEndsTheGame)
{
    create();
    advance(0.1);
    ASSERT_EQ(snake_game_back(game_), SNAKE_OK);
    // An ended game answers with its own status and not an error, and keeps doing so. The handle
    // is still live, so TearDown has to destroy it as usual.
    EXPECT_EQ(snake_game_step(game_, 1.0 / 60), SNAKE_ENDED);
    EXPECT_EQ(snake_game_step(game_, 1.0 / 60), SNAKE_ENDED);
}

// Every call on a handle that is no game: before create, after destroy.
void expectEveryCallRefused(SnakeGame* game, const char* when)
{
    // Room for a single pixel is enough, because the handle must be refused before the buffer is
    // looked at. The same goes for the other arguments.
    std::uint8_t pixels[4];
    int32_t changed = 0;
    SnakeRect area {};
    const char* names[1];
    int32_t count = 0;
    SnakeTouch touch { 0, 1, 1 };
    struct Case {
        const char* name;
        int32_t status;
    };
    // The calls run while the table is filled, in the order written, so the message checked at the
    // end is that of the last one, snake_game_destroy.
    const Case cases[] = {
        { "snake_game_step", snake_game_step(game, 0.1) },
        { "snake_game_touch", snake_game_touch(game, SNAKE_TOUCH_BEGAN, &touch, 1) },
        { "snake_game_back", snake_game_back(game) },
        { "snake_game_enter_background", snake_game_enter_background(game) },
        { "snake_game_enter_foreground", snake_game_enter_foreground(game) },
        { "snake_game_lose_focus", snake_game_lose_focus(game) },
        { "snake_game_gain_focus", snake_game_gain_focus(game) },
        { "snake_game_render", snake_game_render(game, pixels, sizeof pixels, 0, &changed, &area) },
        { "snake_game_repaint_all", snake_game_repaint_all(game) },
        { "snake_game_take_sounds", snake_game_take_sounds(game, names, 1, &count) },
        { "snake_game_control_centre", snake_game_control_centre(game, 5, &touch.x, &touch.y) },
        { "snake_game_destroy", snake_game_destroy(game) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.status, SNAKE_ERROR_NO_GAME) << c.name << " " << when;
    EXPECT_NE(std::string(snake_last_error()).find("no game"), std::string::npos) << snake_last_error();
}

TEST_F(SnakeTavrinTest, everyCallBeforeCreateOrAfterDestroyIsRefused)
{
    expectEveryCallRefused(nullptr, "before create");
    create();
    SnakeGame* game = game_;
    game_ = nullptr;
    ASSERT_EQ(snake_game_destroy(game), SNAKE_OK);
    // The old handle now points to a game that no longer exists, so it must be recognised as such
    // and not used.
    expectEveryCallRefused(game, "after destroy");
    expectEveryCallRefused(nullptr, "after destroy");
}

TEST_F(SnakeTavrinTest, aBadConfigIsRefusedWithItsReasonAndAGoodOneStillStarts)
{
    SnakeHostCalls shortHost = calls_;
    shortHost.size = 8;
    struct Case {
        const char* what;
        // A plain function pointer cannot carry captures, so the short host structure is handed in
        // as an argument, though just one case uses it.
        void (*change)(SnakeGameConfig&, SnakeHostCalls*);
        int32_t status;
        const char* message;
    };
    const Case cases[] = {
        { "old size", [](SnakeGameConfig& c, SnakeHostCalls*) { c.size = 16; }, SNAKE_ERROR_ARGUMENT, "config.size" },
        { "no resources", [](SnakeGameConfig& c, SnakeHostCalls*) { c.resourceDirectory = nullptr; },
            SNAKE_ERROR_ARGUMENT, "resource directory" },
        { "empty writable", [](SnakeGameConfig& c, SnakeHostCalls*) { c.writableDirectory = ""; }, SNAKE_ERROR_ARGUMENT,
            "writable directory" },
        { "zero width", [](SnakeGameConfig& c, SnakeHostCalls*) { c.widthPixels = 0; }, SNAKE_ERROR_ARGUMENT,
            "must be positive, not 0x1280" },
        { "negative height", [](SnakeGameConfig& c, SnakeHostCalls*) { c.heightPixels = -5; }, SNAKE_ERROR_ARGUMENT,
            "must be positive, not 720x-5" },
        { "huge", [](SnakeGameConfig& c, SnakeHostCalls*) { c.widthPixels = 1 << 20; }, SNAKE_ERROR_ARGUMENT,
            "at most 8192 pixels a side" },
        { "a side too long", [](SnakeGameConfig& c, SnakeHostCalls*) { c.heightPixels = SNAKE_MAX_PICTURE_SIDE + 1; },
            SNAKE_ERROR_ARGUMENT, "not 720x8193" },
        { "too many pixels",
            [](SnakeGameConfig& c, SnakeHostCalls*) {
                // Each side alone is allowed, but 8192 x 8192 is 67,108,864 pixels, twice the
                // 33,554,432 permitted in all.
                c.widthPixels = SNAKE_MAX_PICTURE_SIDE;
                c.heightPixels = SNAKE_MAX_PICTURE_SIDE;
            },
            SNAKE_ERROR_ARGUMENT, "33554432 in all, not 8192x8192" },
        { "zero density", [](SnakeGameConfig& c, SnakeHostCalls*) { c.density = 0; }, SNAKE_ERROR_ARGUMENT, "density" },
        { "NaN density", [](SnakeGameConfig& c, SnakeHostCalls*) { c.density = std::nanf(""); }, SNAKE_ERROR_ARGUMENT,
            "density" },
        { "tiny density", [](SnakeGameConfig& c, SnakeHostCalls*) { c.density = 1e-30f; }, SNAKE_ERROR_ARGUMENT,
            "density must be from 0.5 to 8 pixels a point, not 1e-30" },
        { "small density", [](SnakeGameConfig& c, SnakeHostCalls*) { c.density = 0.01f; }, SNAKE_ERROR_ARGUMENT,
            "not 0.01" },
        { "vast density", [](SnakeGameConfig& c, SnakeHostCalls*) { c.density = 1e30f; }, SNAKE_ERROR_ARGUMENT,
            "not 1e+30" },
        { "just over the densest", [](SnakeGameConfig& c, SnakeHostCalls*) { c.density = 8.01f; }, SNAKE_ERROR_ARGUMENT,
            "density" },
        { "layout", [](SnakeGameConfig& c, SnakeHostCalls*) { c.layout = 7; }, SNAKE_ERROR_ARGUMENT,
            "unknown layout 7" },
        { "short host", [](SnakeGameConfig& c, SnakeHostCalls* host) { c.host = host; }, SNAKE_ERROR_ARGUMENT,
            "host.size is 8" },
        { "no bundle", [](SnakeGameConfig& c, SnakeHostCalls*) { c.resourceDirectory = "/nonexistent"; },
            SNAKE_ERROR_CANNOT_START, "holds no snake.bundle" },
        { "writable is a file", [](SnakeGameConfig& c, SnakeHostCalls*) { c.writableDirectory = "/dev/null"; },
            SNAKE_ERROR_CANNOT_START, "writable directory /dev/null" },
    };
    for (const Case& c : cases) {
        // Starts from a config that is otherwise good, so the reason given can only be the one
        // thing the case changed.
        SnakeGameConfig config = this->config();
        c.change(config, &shortHost);
        // Deliberately not null and not a game, so the check below proves that a failed create
        // sets the pointer to null itself.
        SnakeGame* game = reinterpret_cast<SnakeGame*>(&config);
        EXPECT_EQ(snake_game_create(&config, &game), c.status) << c.what;
        EXPECT_EQ(game, nullptr) << c.what;
        EXPECT_NE(std::string(snake_last_error()).find(c.message), std::string::npos)
            << c.what << ": " << snake_last_error();
    }
    SnakeGame* game = nullptr;
    EXPECT_EQ(snake_game_create(nullptr, &game), SNAKE_ERROR_ARGUMENT);
    SnakeGameConfig good = config();
    EXPECT_EQ(snake_game_create(&good, nullptr), SNAKE_ERROR_ARGUMENT);
    // None of the refusals may leave something behind that stops a good config from starting.
    create();
    advance(0.1);
}

// The whole phone is drawn in proportion to the picture's height: any
// density taken gives the pixels and the control centres of density 1.
TEST_F(SnakeTavrinTest, everyDensityTakenGivesThePictureAndTheControlsOfDensityOne)
{
    std::vector<std::uint8_t> atOne;
    std::vector<float> centresAtOne;
    // The first density is the reference and must stay first: that round stores its picture and
    // centres, and the others, down to the lowest and up to the highest density taken, are
    // compared with it.
    for (float density : { 1.0f, SNAKE_MIN_DENSITY, 3.0f, SNAKE_MAX_DENSITY }) {
        SnakeGameConfig c = config();
        c.density = density;
        ASSERT_EQ(snake_game_create(&c, &game_), SNAKE_OK) << density << ": " << snake_last_error();
        advance(0.1);
        // Down on the menu, touched where the control is at this density.
        press(8);
        advance(0.1);
        render();
        std::vector<float> centres;
        for (int code : { 1, 5, 9, -1, -2, -3, -4, -5, -6 }) {
            float x = 0;
            float y = 0;
            ASSERT_EQ(snake_game_control_centre(game_, code, &x, &y), SNAKE_OK) << snake_last_error();
            // Nine controls give 18 numbers, x before y, so coordinate 5 in a failure message is
            // the y of the third control.
            centres.insert(centres.end(), { x, y });
        }
        // Each round ends its game, because a process can have only one at a time.
        ASSERT_EQ(snake_game_destroy(game_), SNAKE_OK);
        game_ = nullptr;
        if (atOne.empty()) {
            atOne = pixels_;
            centresAtOne = centres;
            continue;
        }
        EXPECT_EQ(differingPixels(atOne), 0u) << "density " << density;
        for (std::size_t i = 0; i < centres.size(); ++i)
            EXPECT_NEAR(centres[i], centresAtOne[i], 1e-3) << "density " << density << ", coordinate " << i;
    }
}

// The host is called only from inside step, touch and back: the banner the
// launch hides waits for the first of them, whichever it is, and comes first.
TEST_F(SnakeTavrinTest, theHostIsCalledOnlyFromStepTouchOrBackWithWhatWaitedFirst)
{
    // The second round repeats the first with a touch as the opening call, so both ways of
    // releasing the waiting calls are tried.
    for (bool touchFirst : { false, true }) {
        create();
        EXPECT_TRUE(hostCalls_.empty()) << "create called the host";
        render();
        float x = 0;
        float y = 0;
        ASSERT_EQ(snake_game_control_centre(game_, 8, &x, &y), SNAKE_OK);
        // Losing and regaining focus, like the render and the look-up before it, must leave the
        // waiting host calls waiting.
        ASSERT_EQ(snake_game_lose_focus(game_), SNAKE_OK);
        ASSERT_EQ(snake_game_gain_focus(game_), SNAKE_OK);
        EXPECT_TRUE(hostCalls_.empty()) << "a call other than step, touch or back called the host";
        if (touchFirst)
            press(8);
        else
            advance(1.0 / 60);
        // Fatal, because the first two entries are read next. Both are the banner calls held back
        // since the launch.
        ASSERT_GE(hostCalls_.size(), 2u) << (touchFirst ? "touch" : "step");
        EXPECT_EQ(hostCalls_[0].name, "hideBannerAds");
        EXPECT_EQ(hostCalls_[1].name, "hideBannerAds");
        ASSERT_EQ(snake_game_destroy(game_), SNAKE_OK);
        game_ = nullptr;
        // Emptied so that the next round's checks for no host calls start from nothing.
        hostCalls_.clear();
    }
}

TEST(SnakeTavrinVersionTest, theVersionsAreGivenOnAnyThreadAndLeaveTheLastErrorAsItWas)
{
    EXPECT_EQ(snake_api_version(), SNAKE_API_VERSION);
    // Leaves a known error on this thread; asking for the versions, here or on the other thread,
    // must not replace it.
    ASSERT_EQ(snake_game_step(nullptr, 0), SNAKE_ERROR_NO_GAME);
    std::string release;
    int32_t api = 0;
    std::thread([&] {
        release = snake_version();
        api = snake_api_version();
    }).join();
    EXPECT_EQ(api, SNAKE_API_VERSION);
    // The whole string has to match, so "1.2.3" passes while "1.2" or a suffix would not.
    EXPECT_TRUE(std::regex_match(release, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+"))) << release;
    EXPECT_STREQ(snake_version(), release.c_str());
    EXPECT_NE(std::string(snake_last_error()).find("no game"), std::string::npos) << snake_last_error();
}

TEST_F(SnakeTavrinTest, aSecondGameIsRefusedAndTheFirstGoesOn)
{
    create();
    // A directory of its own, so the refusal cannot come from two games sharing one.
    TemporaryDirectory other("snake-embed-other");
    SnakeGameConfig second = config();
    std::string otherPath = other.path().string();
    second.writableDirectory = otherPath.c_str();
    SnakeGame* game = nullptr;
    EXPECT_EQ(snake_game_create(&second, &game), SNAKE_ERROR_ALREADY_CREATED);
    EXPECT_EQ(game, nullptr);
    EXPECT_NE(std::string(snake_last_error()).find("one per process"), std::string::npos);
    advance(0.1);
    press(8);
    // Exactly one sound for one press shows that the first game still responds and was not
    // disturbed.
    EXPECT_EQ(takeSounds(), std::vector<std::string> { "tack.ogg" });
}

TEST_F(SnakeTavrinTest, badRenderBuffersTouchesAndTimesAreRefusedAndTheGameGoesOn)
{
    create();
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    int32_t changed = 0;
    SnakeRect area {};
    SnakeTouch touch { 0, 10, 10 };
    SnakeTouch nowhere { 0, std::numeric_limits<float>::infinity(), 10 };
    const char* names[2];
    int32_t count = 0;
    struct Case {
        const char* what;
        int32_t status;
        int32_t expected;
    };
    // The calls run as the table is built, all on the one running game. Just the status is
    // compared for each, since the error text left at the end is the last call's.
    const Case cases[] = {
        { "null buffer", snake_game_render(game_, nullptr, pixels.size(), 0, &changed, &area), SNAKE_ERROR_ARGUMENT },
        { "null flag", snake_game_render(game_, pixels.data(), pixels.size(), 0, nullptr, &area),
            SNAKE_ERROR_ARGUMENT },
        { "a byte short", snake_game_render(game_, pixels.data(), pixels.size() - 1, 0, &changed, &area),
            SNAKE_ERROR_BUFFER_TOO_SMALL },
        { "narrow rows", snake_game_render(game_, pixels.data(), pixels.size(), width * 4 - 4, &changed, &area),
            SNAKE_ERROR_BUFFER_TOO_SMALL },
        { "wide rows in a short buffer",
            snake_game_render(game_, pixels.data(), pixels.size(), width * 4 + 4, &changed, &area),
            SNAKE_ERROR_BUFFER_TOO_SMALL },
        { "negative rows", snake_game_render(game_, pixels.data(), pixels.size(), -4, &changed, &area),
            SNAKE_ERROR_ARGUMENT },
        { "negative time", snake_game_step(game_, -0.5), SNAKE_ERROR_ARGUMENT },
        { "NaN time", snake_game_step(game_, std::nan("")), SNAKE_ERROR_ARGUMENT },
        { "no touches", snake_game_touch(game_, SNAKE_TOUCH_BEGAN, &touch, 0), SNAKE_ERROR_ARGUMENT },
        { "null touches", snake_game_touch(game_, SNAKE_TOUCH_BEGAN, nullptr, 1), SNAKE_ERROR_ARGUMENT },
        { "bad phase", snake_game_touch(game_, 9, &touch, 1), SNAKE_ERROR_ARGUMENT },
        { "infinite touch", snake_game_touch(game_, SNAKE_TOUCH_BEGAN, &nowhere, 1), SNAKE_ERROR_ARGUMENT },
        { "no room for sounds", snake_game_take_sounds(game_, names, 0, &count), SNAKE_ERROR_ARGUMENT },
        { "no such control", snake_game_control_centre(game_, 0, &touch.x, &touch.y), SNAKE_ERROR_ARGUMENT },
        { "no place for the centre", snake_game_control_centre(game_, 5, nullptr, &touch.y), SNAKE_ERROR_ARGUMENT },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.status, c.expected) << c.what;
    EXPECT_FALSE(std::string(snake_last_error()).empty());

    // A buffer with wider rows than the picture's, big enough, is drawn into.
    std::vector<std::uint8_t> wide(std::size_t(width + 3) * 4 * height);
    // Rows of 723 pixels take 2,892 bytes where the picture needs 2,880. In the refused case
    // above, rows of 2,884 bytes would need 3,691,520 bytes, more than the 3,686,400 there.
    ASSERT_EQ(snake_game_render(game_, wide.data(), wide.size(), (width + 3) * 4, &changed, &area), SNAKE_OK);
    EXPECT_EQ(changed, 1);
    // A call that succeeds clears the error left by the refused ones.
    EXPECT_STREQ(snake_last_error(), "");
    // The buffer began as zeros, so an alpha of 255 in the first pixel shows that it was drawn
    // into.
    EXPECT_EQ(wide[3], 255);
    // No place for the area: drawn all the same.
    ASSERT_EQ(snake_game_repaint_all(game_), SNAKE_OK);
    ASSERT_EQ(snake_game_render(game_, pixels.data(), pixels.size(), 0, &changed, nullptr), SNAKE_OK);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(pixels[3], 255);
    advance(0.1);
    press(8);
    // One sound, from the press just made: the refused touches left none behind.
    EXPECT_EQ(takeSounds(), std::vector<std::string> { "tack.ogg" });
}

TEST_F(SnakeTavrinTest, aCallFromAnotherThreadIsRefusedAndNotRun)
{
    create();
    advance(0.1);
    double before = engine::Director::instance().time();
    std::vector<int32_t> statuses;
    std::string message;
    std::thread other([&] {
        SnakeTouch touch { 0, 10, 10 };
        // A whole second, so that the clock would visibly move if the step were run after all.
        statuses.push_back(snake_game_step(game_, 1.0));
        statuses.push_back(snake_game_touch(game_, SNAKE_TOUCH_BEGAN, &touch, 1));
        statuses.push_back(snake_game_back(game_));
        statuses.push_back(snake_game_destroy(game_));
        // Read on the thread whose calls were refused, before it ends.
        message = snake_last_error();
    });
    other.join();
    for (int32_t status : statuses)
        EXPECT_EQ(status, SNAKE_ERROR_WRONG_THREAD);
    EXPECT_NE(message.find("another thread"), std::string::npos) << message;
    EXPECT_EQ(engine::Director::instance().time(), before);
    EXPECT_FALSE(engine::Director::instance().hasEnded());
    // Shows that the refused destroy did not end the game either: its own thread can still step
    // it.
    EXPECT_EQ(snake_game_step(game_, 1.0 / 60), SNAKE_OK);
}

TEST_F(SnakeTavrinTest, theHostCannotDestroyTheGameFromInsideItsOwnCall)
{
    storeSettings(boxGameSettings);
    // Set before play, so the score reported at the end of the box game triggers the attempt from
    // inside the callback.
    destroyFromHost_ = true;
    create();
    // The opening of playTheBoxGame() without its last wait; the score is already handed over
    // within these frames.
    advance(1.0 / 60);
    press(-5);
    press(8);
    advance(0.2);
    press(4);
    advance(0.5);
    EXPECT_EQ(destroyFromHostStatus_, SNAKE_ERROR_REENTERED);
    ASSERT_FALSE(hostCalls_.empty());
    EXPECT_EQ(hostCalls_.back().name, "submitScore");
    // The game has to go on stepping after the refusal, and TearDown then destroys it from
    // outside, where that is allowed.
    advance(0.1);
}

TEST_F(SnakeTavrinTest, aSecondGameOnTheSameDirectoryInAnotherProcessIsRefused)
{
    // The lock is the data directory's, held by this process: a child
    // process's driver on the same directory is refused, and says why.
    create();
    // The child's error output goes to a separate directory, so the one under test holds just the
    // game's own files.
    TemporaryDirectory output("snake-embed-child");
    std::string said = (output.path() / "said").string();
    // Input comes from /dev/null, so a driver that did start would meet the end of its script at
    // once instead of waiting for someone to type.
    std::string command = std::string(SNAKE_EMULATOR SNAKE_BINARY) + " --headless --server " + noServer()
        + " --data-dir " + writable_ + " </dev/null >/dev/null 2>" + said;
    EXPECT_NE(std::system(command.c_str()), 0);
    std::ifstream text(said);
    std::string message((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
    // A failure to run the command at all would also give a non-zero result, so the message is
    // what shows that the directory was the reason.
    EXPECT_NE(message.find("already running"), std::string::npos) << message;
}

} // namespace
