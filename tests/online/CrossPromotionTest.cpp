/*
 * Follows a promotion from launch to its end. A stored counter decides whether the offer is
 * requested; the reply names a link and an image, which comes from the cache or from a second
 * request. The overlay appears once the image is ready and no game is running, at most once a run.
 * A touch on it opens the link and sets the counter, while the close button or the back key hides
 * it. Requests are addressed by their order: 0 is the offer, 1 the image.
 */
#include "display/MenuScreen.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "game/GameScreen.h"
#include "online/OnlineFixture.h"
#include "shell/SettingsKeys.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

const std::string promotionLink = "http://127.0.0.1:8989/ads?gameId=1&platform=android&";
const std::string imageUrl = "http://127.0.0.1:8989/promo/invite.png";
const std::string installUrl = "http://127.0.0.1:7777/";

// One launch: the counter found in the settings, whether the offer is requested, and the counter
// left behind.
struct CounterCase {
    std::optional<int> stored;
    bool requests;
    std::optional<int> after;
};

// Test names may hold only letters, digits and underscores, so the minus sign is spelt out: -5
// becomes storedMinus5.
std::string nameOf(const CounterCase& c)
{
    if (!c.stored)
        return "nothingStored";
    return *c.stored < 0 ? "storedMinus" + std::to_string(-*c.stored) : "stored" + std::to_string(*c.stored);
}

void PrintTo(const CounterCase& c, std::ostream* out)
{
    *out << nameOf(c);
}

class PromotionCounter : public OnlineFixture, public testing::WithParamInterface<CounterCase> { };

TEST_P(PromotionCounter, DecidesAtLaunchWhetherThePromotionIsAskedFor)
{
    const CounterCase& c = GetParam();
    // With a stored yes the ads switch sends no request, which leaves the promotion's as the only
    // possible one.
    settings().setBool(SettingsKey::ads, true);
    if (c.stored)
        settings().setInt(SettingsKey::adsRetry, *c.stored);
    launch();
    EXPECT_EQ(urls(), c.requests ? std::vector<std::string> { promotionLink } : std::vector<std::string> {});
    if (c.requests) {
        EXPECT_EQ(http().requests[0].tag, "");
    }
    // The fallback 99 is none of the expected values, so a counter that was never written cannot
    // pass for a stored 0.
    EXPECT_EQ(settings().getInt(SettingsKey::adsRetry, 99), c.after);
}

// In these cases 0 and values from 6 up ask and stay as they are, while the others only count up
// by one: 5 sends nothing and becomes 6, with which the next launch asks. A first launch, with
// nothing stored, just writes 0.
INSTANTIATE_TEST_SUITE_P(Launches, PromotionCounter,
    testing::Values(CounterCase { std::nullopt, false, 0 }, CounterCase { 0, true, 0 }, CounterCase { 1, false, 2 },
        CounterCase { 3, false, 4 }, CounterCase { 5, false, 6 }, CounterCase { 6, true, 6 },
        CounterCase { 40, true, 40 }, CounterCase { -5, false, -4 }),
    [](const testing::TestParamInfo<CounterCase>& named) { return nameOf(named.param); });

class Promotion : public OnlineFixture {
protected:
    void SetUp() override
    {
        OnlineFixture::SetUp();
        settings().setBool(SettingsKey::ads, true);
        // With 0 stored, the launch asks for the offer.
        settings().setInt(SettingsKey::adsRetry, 0);
    }

    // Launches and answers the offer, which leaves the image as request 1 unless it is cached.
    // Both arguments go into the JSON unescaped, so they must hold no quotes or backslashes.
    void launchAndOffer(const std::string& image = imageUrl, const std::string& link = installUrl)
    {
        launch();
        ASSERT_EQ(urls(), (std::vector<std::string> { promotionLink }));
        http().reply(0, R"({"ec":0,"url":")" + link + R"(","focusImage":")" + image + R"("})");
    }

    std::filesystem::path cachedImage() const { return dataDirectory() / CrossPromotion::cacheFileName(imageUrl); }
    // The image of imageUrl, as an earlier run left it.
    void cacheImage()
    {
        engine::Image image;
        image.width = image.height = 40;
        // Four bytes for each of the 40 x 40 pixels, 6400 in all.
        image.pixels.assign(40 * 40 * 4, 90);
        ASSERT_TRUE(engine::saveImageAsPng(image, cachedImage().string()));
    }

    void startGame()
    {
        board()->changeScreen(GameScreen::create(false));
        frames(1);
    }
    void backToMenu()
    {
        board()->changeScreen(MenuScreen::create());
        frames(1);
    }
};

// The image request carries the name of the cache file as its tag, and the downloaded picture must
// be found under that name afterwards.
TEST_F(Promotion, AnImageThatArrivesOnTheMenuIsSavedAndShownAtOnceAndOnlyOnce)
{
    launchAndOffer();
    ASSERT_EQ(http().requests.size(), 2u);
    EXPECT_EQ(http().requests[1].url, imageUrl);
    EXPECT_EQ(http().requests[1].tag, CrossPromotion::cacheFileName(imageUrl));
    // The offer alone shows nothing; the overlay waits for its picture.
    EXPECT_FALSE(promotion().isVisible());

    http().reply(1, pngBytes(300, 200));
    EXPECT_TRUE(promotion().imageReady);
    EXPECT_TRUE(promotion().isVisible());
    EXPECT_TRUE(board()->promotionShown());
    EXPECT_EQ(promotion().imagePath, cachedImage().string());
    // Loading the file again proves that a readable picture was written, not just that a file
    // exists.
    auto saved = engine::loadImageFile(cachedImage().string());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->width, 300);

    // Closed, it stays closed through later screen changes.
    promotion().onClick(promotion().closeButton);
    EXPECT_FALSE(promotion().isVisible());
    // Hiding is not enough: a listener that still swallowed touches would block the screen under
    // the invisible overlay.
    EXPECT_FALSE(promotion().touchListener->swallowTouches);
    startGame();
    backToMenu();
    EXPECT_FALSE(promotion().isVisible());
}

// Being ready and being shown are separate states: the image arrives and is kept, but the overlay
// must not cover a running game.
TEST_F(Promotion, AnImageThatArrivesDuringAGameWaitsForTheNextOtherScreen)
{
    launchAndOffer();
    startGame();
    http().reply(1, pngBytes(64, 64));
    EXPECT_TRUE(promotion().imageReady);
    EXPECT_FALSE(promotion().isVisible());
    EXPECT_FALSE(board()->promotionShown());
    backToMenu();
    EXPECT_TRUE(promotion().isVisible());
    EXPECT_TRUE(board()->promotionShown());
}

// The board is 720 x 1280 with its middle at (360, 640). The 360 x 180 image is scaled by 1.6 to
// 576 x 288, so its lower-left corner, where the close button sits, is at (72, 496).
TEST_F(Promotion, TheOverlayCoversTheBoardWithTheImageScaledToFourFifthsAndTheCloseButtonAtItsCorner)
{
    launchAndOffer();
    http().reply(1, pngBytes(360, 180));
    EXPECT_EQ(promotion().zOrder(), 1000);
    engine::Sprite* image = nullptr;
    // The overlay does not name its picture, so it is found as the child sprite that is not the
    // close button.
    for (const auto& child : promotion().children())
        if (auto* sprite = dynamic_cast<engine::Sprite*>(child.get()); sprite && child.get() != promotion().closeButton)
            image = sprite;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->position(), (engine::Vec2 { 360, 640 }));
    EXPECT_FLOAT_EQ(image->scale() * image->contentSize().width, 720 * 0.8f);
    float halfHeight = image->contentSize().height * image->scale() / 2;
    EXPECT_EQ(promotion().closeButton->position(), (engine::Vec2 { 360 - 288, 640 - halfHeight }));
    EXPECT_FLOAT_EQ(promotion().closeButton->boundingBox().size.width, 720 * 0.125f);
}

TEST_F(Promotion, TheCloseButtonStaysOnTheBoardUnderAnImageTallerThanIt)
{
    launchAndOffer();
    http().reply(1, pngBytes(100, 300)); // shown 576 wide, so 1728 high
    // Half of 1728 is 864, which would put the corner at 640 - 864 = -224, below the board, where
    // nobody could touch the button; it is held at 0.
    EXPECT_EQ(promotion().closeButton->position().y, 0);
    EXPECT_FLOAT_EQ(promotion().closeButton->position().x, 360 - 288);
}

TEST_F(Promotion, ACachedImageOnTheMenuIsShownAtOnceWithoutADownload)
{
    cacheImage();
    launchAndOffer();
    // Only the offer was requested; the picture came from the file.
    EXPECT_EQ(http().requests.size(), 1u);
    EXPECT_TRUE(promotion().isVisible());
    EXPECT_TRUE(promotion().imageReady);
    EXPECT_TRUE(board()->promotionShown());
    EXPECT_EQ(promotion().imagePath, cachedImage().string());
}

// The offer's reply may come while a game runs; a cached image then waits
// for the next other screen, as a downloaded one does, and shows once.
TEST_F(Promotion, ACachedImageDuringAGameWaitsForTheNextOtherScreen)
{
    cacheImage();
    launch();
    startGame();
    http().reply(0, R"({"ec":0,"url":")" + installUrl + R"(","focusImage":")" + imageUrl + R"("})");
    EXPECT_EQ(http().requests.size(), 1u) << "no download";
    EXPECT_FALSE(promotion().isVisible());
    EXPECT_FALSE(board()->promotionShown());
    backToMenu();
    EXPECT_TRUE(promotion().isVisible());
    promotion().onClick(promotion().closeButton);
    startGame();
    backToMenu();
    EXPECT_FALSE(promotion().isVisible()) << "shown once a run";
}

TEST_F(Promotion, TouchingTheVisibleOverlayOpensTheLinkAndPausesThePromotion)
{
    launchAndOffer();
    http().reply(1, pngBytes(64, 64));
    // Empties the list of calls made so far, so that the next look shows only what the tap caused.
    host().takeCalls();
    tap({ 360, 700 });
    EXPECT_EQ(host().takeCalls(), (std::vector<HostCall> { { "showUrl", { installUrl } } }));
    // The counter went from 0 to 1; a launch that finds 1 sends no request and counts on to 2.
    EXPECT_EQ(settings().getInt(SettingsKey::adsRetry, -1), 1);
    EXPECT_TRUE(promotion().isVisible());
    EXPECT_TRUE(sounds().takePlayed().empty()) << "the keypad under the overlay gets nothing";
}

// The image is still fetched for such an offer; what must not happen is that the host is handed a
// link to a local file.
TEST_F(Promotion, ALinkThatIsNotAWebLinkIsNotOpened)
{
    launchAndOffer(imageUrl, "file:///etc/passwd");
    http().reply(1, pngBytes(64, 64));
    host().takeCalls();
    tap({ 360, 700 });
    EXPECT_TRUE(host().takeCalls().empty());
}

// The offer is never answered here, so the overlay has no picture and a tap in the middle must
// neither open a link nor touch the counter.
TEST_F(Promotion, TheHiddenOverlayLetsTouchesThroughAndOpensNothing)
{
    launch();
    host().takeCalls();
    EXPECT_FALSE(promotion().isVisible());
    tap({ 360, 700 });
    EXPECT_TRUE(host().takeCalls().empty());
    EXPECT_EQ(settings().getInt(SettingsKey::adsRetry, -1), 0);
}

// The close button lies over the keypad wherever it stands: at start-up
// over key 9's widened side, once an image has been shown at its corner.
// While the overlay is hidden the key under it gets the touch.
TEST_F(Promotion, TheHiddenCloseButtonLeavesTheKeyUnderItPressable)
{
    launch();
    sounds().takePlayed();
    tap(promotion().closeButton->position());
    EXPECT_EQ(sounds().takePlayed(), std::vector<std::string> { "tack.ogg" }) << "key 9 clicks";
}

TEST_F(Promotion, AClosedOverlayLeavesTheKeyUnderItsCloseButtonPressable)
{
    launchAndOffer();
    // Shown 576 x 420 in the middle: its lower-left corner, where the close
    // button goes, lies on the settings key.
    http().reply(1, pngBytes(288, 210));
    ASSERT_TRUE(promotion().isVisible());
    engine::Vec2 corner = promotion().closeButton->position();
    // 360 - 288 = 72 and 640 - 210 = 430.
    ASSERT_EQ(corner, (engine::Vec2 { 72, 430 }));
    tap(corner);
    ASSERT_FALSE(promotion().isVisible()) << "the close button closed it";
    // Drops whatever the first tap played, so that the click checked below can only come from the
    // second.
    sounds().takePlayed();
    tap(corner);
    EXPECT_EQ(sounds().takePlayed(), std::vector<std::string> { "tack.ogg" }) << "the settings key clicks";
    auto* menu = screenAs<MenuScreen>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->visibleList(), menu->optionsList.get()) << "the settings key opened the options";
}

// As a phone's back key closes a dialog: under the visible overlay it closes
// the overlay, as the close button does, and quits nothing; then it is the
// main menu's again.
TEST_F(Promotion, TheBackKeyClosesTheVisibleOverlayAndQuitsNothing)
{
    launchAndOffer();
    http().reply(1, pngBytes(64, 64));
    ASSERT_TRUE(promotion().isVisible());
    // The first release is used up by the overlay; only the second, with the overlay gone, reaches
    // the menu and ends the program.
    runtime().releaseKey(engine::KeyCode::Back);
    EXPECT_FALSE(promotion().isVisible());
    EXPECT_FALSE(promotion().closeButton->isVisible());
    EXPECT_FALSE(promotion().touchListener->swallowTouches);
    EXPECT_FALSE(engine::Director::instance().hasEnded());
    runtime().releaseKey(engine::KeyCode::Back);
    EXPECT_TRUE(engine::Director::instance().hasEnded()) << "the menu's rule";
}

// A body that is no image; "huge", "cut" and "error" stand for bodies made in the test.
struct NotAnImage {
    const char* name;
    const char* body;
};

void PrintTo(const NotAnImage& c, std::ostream* out)
{
    *out << c.name;
}

class PromotionImage : public Promotion, public testing::WithParamInterface<NotAnImage> { };

// Whatever is wrong with the body, all traces must be missing: a file left behind would be taken
// for a cached image by a later run.
TEST_P(PromotionImage, ThatIsNoImageIsDroppedAndNothingIsSavedOrShown)
{
    launchAndOffer();
    std::string body = GetParam().body;
    // "huge" is a real picture followed by enough zeros to pass the size limit, so it starts out
    // valid. "cut" keeps the first 100 bytes of a larger picture, so its beginning looks right and
    // its data is incomplete. "error" is sent as it stands, with status 500.
    if (body == "huge")
        body = pngBytes(16, 16) + std::string(CrossPromotion::maximumImageBytes, '\0');
    else if (body == "cut")
        body = pngBytes(200, 200).substr(0, 100);
    http().reply(1, body, body == "error" ? 500 : 200);
    EXPECT_FALSE(promotion().imageReady);
    EXPECT_FALSE(promotion().isVisible());
    EXPECT_FALSE(std::filesystem::exists(cachedImage()));
}

INSTANTIATE_TEST_SUITE_P(Bodies, PromotionImage,
    testing::Values(NotAnImage { "empty", "" }, NotAnImage { "htmlPage", "<html>not found</html>" },
        NotAnImage { "huge", "huge" }, NotAnImage { "cut", "cut" }, NotAnImage { "serverError", "error" }),
    [](const testing::TestParamInfo<NotAnImage>& named) { return std::string(named.param.name); });

// The offers are, in turn, refused by a code other than 0, without an image, with a number for a
// link, and not an object at all.
TEST_F(Promotion, ARefusedOrMalformedOfferShowsNothingAndChangesNoCounter)
{
    for (const char* body : { R"({"ec":1,"url":"http://a/","focusImage":"http://a/i.png"})",
             R"({"ec":0,"url":"http://a/"})", R"({"ec":0,"url":3,"focusImage":"http://a/i.png"})", "[]" }) {
        SCOPED_TRACE(body);
        // Every body needs a fresh launch, so the fixture is taken down and set up by hand. The
        // order keeps the calls paired: the first TearDown closes what the framework set up, and
        // the framework's own closes the last SetUp.
        TearDown();
        SetUp();
        launch();
        http().reply(0, body);
        // Still one request: a bad offer must not lead to an image download.
        EXPECT_EQ(http().requests.size(), 1u);
        EXPECT_FALSE(promotion().isVisible());
        EXPECT_EQ(settings().getInt(SettingsKey::adsRetry, -1), 0);
    }
}

} // namespace
