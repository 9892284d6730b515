/*
 * Taps the keypad in its standard and iOS layouts and checks which codes reach the display, what
 * sounds and how the keys look. A recording screen takes the display's place, so a touch runs from
 * the dispatcher through a key or the pad to the board and ends as a code in that screen's list.
 * Positions are given in design units and converted for the current screen, which is why launching
 * comes before any tap. The last test starts no game: it compares the key table with what the art
 * generator reads.
 */
#include "RecordingScreen.h"
#include "shell/ArrowButton.h"
#include "shell/KeypadLayout.h"
#include "shell/MButton.h"
#include "support/GameFixture.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

class KeypadTest : public GameFixture {
protected:
    // Launches and puts a recording screen in the display.
    void launchWithRecordingScreen()
    {
        launch();
        screen = RecordingScreen::create();
        board()->changeScreen(screen);
        frames(1);
        sounds().takePlayed();
    }

    // Finds a key by its tag, which is the code it sends. Null means that the board has no such
    // key, and the iOS test relies on that answer.
    MButton* key(int code) const
    {
        for (const auto& child : board()->children())
            if (auto* button = dynamic_cast<MButton*>(child.get()); button && button->tag() == code)
                return button;
        return nullptr;
    }

    ArrowButton* pad() const
    {
        for (const auto& child : board()->children())
            if (auto* found = dynamic_cast<ArrowButton*>(child.get()))
                return found;
        return nullptr;
    }

    // A point given in design units from the phone picture's lower-left corner.
    engine::Vec2 onPicture(float x, float y) const
    {
        // The picture's position is its lower-left corner, so scaled offsets can be added to it.
        // On a screen 640 high, (321, 190) becomes 160.5 and 95 points from that corner. The iOS
        // layout has no picture, so this must not be called there.
        return board()->background()->position() + engine::Vec2 { scalef(x), scalef(y) };
    }

    // What one tap sends and sounds.
    struct Press {
        std::vector<int> codes;
        std::vector<std::string> sounds;
    };
    // Empties both records before the tap, so the result holds this tap alone. The codes are
    // copied out, and a later tap cannot change a Press already taken.
    Press tapAndTake(engine::Vec2 point)
    {
        screen->codes.clear();
        sounds().takePlayed();
        tap(point);
        return { screen->codes, sounds().takePlayed() };
    }

    engine::RefPtr<RecordingScreen> screen;
};

const std::vector<std::string> oneClick { "tack.ogg" };

TEST_F(KeypadTest, everyKeyOfTheStandardLayoutSendsItsCodeWithOneClick)
{
    struct Case {
        int code;
        engine::Vec2 centre; // design units from the phone picture's corner
    };
    const Case cases[] = {
        { -5, { 108, 561 } },
        { -6, { 532, 561 } },
        { -7, { 113, 430 } },
        { -8, { 526, 430 } },
        { 1, { 127, 310 } },
        { 2, { 321, 299 } },
        { 3, { 515, 310 } },
        { 4, { 127, 197 } },
        { 5, { 321, 190 } },
        { 6, { 513, 197 } },
        { 7, { 131, 82 } },
        { 8, { 321, 75 } },
        { 9, { 510, 82 } },
        // The pad's arms, 60 units out from its centre.
        { -1, { 321, 484 + 60 } },
        { -2, { 321, 484 - 60 } },
        { -3, { 321 - 60, 484 } },
        { -4, { 321 + 60, 484 } },
    };
    // The second height halves the scale, so the same table also shows that keys and touch areas
    // shrink together. The width keeps the 720 to 1280 proportion: 360 for 640.
    for (float height : { 1280.0f, 640.0f }) {
        setVisibleSize({ height * 720 / 1280, height });
        launchWithRecordingScreen();
        for (const Case& c : cases) {
            Press press = tapAndTake(onPicture(c.centre.x, c.centre.y));
            EXPECT_EQ(press.codes, std::vector<int> { c.code }) << "key " << c.code << ", " << height << " high";
            EXPECT_EQ(press.sounds, oneClick) << "key " << c.code;
        }
    }
}

TEST_F(KeypadTest, theIosButtonsSendTheArrowAndSoftKeyCodes)
{
    setIosLayout(true);
    launchWithRecordingScreen();
    struct Case {
        int code;
        engine::Vec2 position; // from the board's horizontal centre, and its bottom
    };
    const Case cases[] = {
        { -2, { 0, 105 } },
        { -3, { -155, 240 } },
        { -4, { 155, 240 } },
        { -1, { 0, 376 } },
        { -5, { -255, 515 } },
        { -6, { 255, 515 } },
    };
    for (const Case& c : cases) {
        // 360 is the middle of the 720 wide screen, so button -3, at -155, is tapped at x = 205.
        Press press = tapAndTake({ 360 + scalef(c.position.x), scalef(c.position.y) });
        EXPECT_EQ(press.codes, std::vector<int> { c.code }) << "button " << c.code;
        EXPECT_EQ(press.sounds, oneClick);
    }
    EXPECT_EQ(key(1), nullptr);
    EXPECT_EQ(key(-7), nullptr);
    EXPECT_EQ(pad(), nullptr);
}

TEST_F(KeypadTest, hitInsetsWidenTheOuterDigitsSidewaysAndTwoAndEightVertically)
{
    launchWithRecordingScreen();
    engine::Rect one = key(1)->boundingBox();
    engine::Rect two = key(2)->boundingBox();
    engine::Rect three = key(3)->boundingBox();
    float middleOf1 = one.minY() + one.size.height / 2;
    // The digit's touch area goes 100 points past its picture on the outer side: 99 out still
    // presses it, 101 out does not. At this screen height points equal design units.
    EXPECT_EQ(tapAndTake({ one.minX() - 99, middleOf1 }).codes, std::vector<int> { 1 });
    EXPECT_EQ(tapAndTake({ one.minX() - 101, middleOf1 }).codes, std::vector<int> {});
    float middleOf3 = three.minY() + three.size.height / 2;
    EXPECT_EQ(tapAndTake({ three.maxX() + 99, middleOf3 }).codes, std::vector<int> { 3 });
    float middleOf2 = two.minX() + two.size.width / 2;
    EXPECT_EQ(tapAndTake({ middleOf2, two.maxY() + 1 }).codes, std::vector<int> {}) << "only 2's bottom is widened";
    // Well below the picture of 2, yet it still sends 2, because the bottom of its touch area
    // reaches further than the picture.
    EXPECT_EQ(tapAndTake({ middleOf2, two.minY() - 20 }).codes, std::vector<int> { 2 });
}

TEST_F(KeypadTest, aPressedKeyStopsTheTouchFromReachingAnythingBehindIt)
{
    launchWithRecordingScreen();
    // Key 8's widened top reaches into key 5, and key 8 lies in front (added later).
    engine::Rect five = key(5)->boundingBox();
    // Two points above the lower edge of 5's picture, so 5 would take this touch if 8 were not in
    // front. The assertion makes sure that the areas really overlap here, as otherwise the answer
    // would prove nothing.
    engine::Vec2 inBoth { five.minX() + five.size.width / 2, five.minY() + 2 };
    ASSERT_TRUE(key(8)->touchRect().containsPoint(inBoth));
    EXPECT_EQ(tapAndTake(inBoth).codes, std::vector<int> { 8 });

    // A listener behind the board hears only touches that no key took.
    int heardBehind = 0;
    auto listener = engine::TouchAllAtOnceListener::create();
    listener->onTouchesBegan = [&](const engine::TouchList&, engine::Event&) { ++heardBehind; };
    engine::Director::instance().eventDispatcher().addListenerWithSceneGraphPriority(listener, board()->parent());
    tapAndTake(onPicture(321, 190));
    EXPECT_EQ(heardBehind, 0);
    tapAndTake(onPicture(321, 484 + 60));
    EXPECT_EQ(heardBehind, 0) << "the pad stops it too";
    // No key or arm covers this point. The count of one shows that the listener does hear touches,
    // which gives the zeros above their meaning.
    EXPECT_EQ(tapAndTake(onPicture(20, 640)).codes, std::vector<int> {});
    EXPECT_EQ(heardBehind, 1);
}

TEST_F(KeypadTest, liftingAnyFingerGivesEveryKeyAndTheHeldArmTheirNormalLook)
{
    launchWithRecordingScreen();
    // Strips the directory from the path. Without a slash rfind gives npos, and adding one wraps
    // it to 0, so the whole name is returned.
    auto textureOf = [](engine::Sprite* sprite) {
        std::string path = sprite->texture()->path();
        return path.substr(path.rfind('/') + 1);
    };
    // Three fingers, one after another (in one event the front-most key
    // would take the whole event).
    auto& dispatcher = engine::Director::instance().eventDispatcher();
    dispatcher.handleTouchesBegan({ { 1, onPicture(321, 484 + 60) } });
    dispatcher.handleTouchesBegan({ { 2, onPicture(127, 310) } });
    dispatcher.handleTouchesBegan({ { 3, onPicture(510, 82) } });
    EXPECT_EQ(screen->codes, (std::vector<int> { -1, 1, 9 }));
    EXPECT_EQ(textureOf(key(1)), "key_1.png");
    EXPECT_EQ(textureOf(key(9)), "key_9.png");
    EXPECT_EQ(textureOf(pad()->upArm), "key_up.png");
    // One finger is lifted; the other two still rest on their keys.
    dispatcher.handleTouchesEnded({ { 3, onPicture(510, 82) } });
    for (int code : { -5, -6, -7, -8, 1, 2, 3, 4, 5, 6, 7, 8, 9 })
        EXPECT_EQ(textureOf(key(code)), key(code)->normalImage) << "key " << code;
    EXPECT_EQ(textureOf(pad()->upArm), "key_up_n.png");
    EXPECT_EQ(screen->codes.size(), 3u) << "releasing sends nothing";
}

TEST_F(KeypadTest, theIosButtonsAreGreyedWhilePressedAndWhiteAgainOnRelease)
{
    setIosLayout(true);
    launchWithRecordingScreen();
    MButton* up = key(-1);
    engine::Rect box = up->boundingBox();
    runtime().touchDown({ { box.minX() + box.size.width / 2, box.minY() + box.size.height / 2 } });
    EXPECT_EQ(up->color(), (engine::Color3B { 200, 200, 200 }));
    // The finger is lifted far from the button, so the colour must come back wherever the release
    // happens.
    runtime().touchUp({ { 0, 0 } });
    EXPECT_EQ(up->color(), engine::White);
}

TEST_F(KeypadTest, twoFingersOnOneKeyInOneEventPressItTwice)
{
    launchWithRecordingScreen();
    // Both points lie on key 5. A key acts on each touch of the event, unlike the pad, which looks
    // at the first one alone.
    runtime().touchDown({ onPicture(321, 190), onPicture(330, 195) });
    EXPECT_EQ(screen->codes, (std::vector<int> { 5, 5 }));
    EXPECT_EQ(sounds().takePlayed(), (std::vector<std::string> { "tack.ogg", "tack.ogg" }));
}

TEST_F(KeypadTest, theGamePadSendsTheArrowCodesWithoutASound)
{
    launchWithRecordingScreen();
    // These calls enter at the board, past the keys and the pad, and the codes arrive in silence:
    // the click belongs to the on-screen press.
    board()->onPadUp();
    board()->onPadDown();
    board()->onPadLeft();
    board()->onPadRight();
    EXPECT_EQ(screen->codes, (std::vector<int> { -1, -2, -3, -4 }));
    EXPECT_TRUE(sounds().takePlayed().empty());
}

TEST_F(KeypadTest, anArrowDirectionOutsideOneToFourSendsNothing)
{
    launchWithRecordingScreen();
    // 0 and 5 lie just outside the range at either end. -1 is itself the code for up, so it would
    // show up if a direction were passed on unconverted.
    for (int direction : { 0, 5, -1 })
        board()->onClickArrow(direction);
    EXPECT_TRUE(screen->codes.empty());
}

} // namespace

// The art generator draws the phone picture round the keypad it reads from
// the game's own table; what it reads must be that table, key for key.
TEST(KeypadLayoutTest, TheArtGeneratorReadsTheGamesOwnKeypad)
{
    // Prints the pad's centre, then a line per key with its normal picture, pressed picture and
    // offset. -B keeps Python from writing cache files into the source tree, and 2>&1 puts error
    // messages into the output, where a failed run shows them.
    std::string command = "python3 -B -c \"import sys; sys.path.insert(0, '" SNAKE_SOURCE_DIR "/tools'); "
                          "from assetgen import layout; "
                          "print(*layout.PAD_CENTRE); "
                          "[print(k[2], k[3], *k[1]) for k in layout.KEYS]\" 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    // A line longer than the buffer arrives in several pieces, which the appending joins again.
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    int status = pclose(pipe);
    // The shell exits with 127 when it cannot find a command, so a machine without Python skips
    // the test; any other failure of the script fails it.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        GTEST_SKIP() << "no python3 here to run the art generator";
    ASSERT_EQ(status, 0) << output;

    // Cuts the float to a whole number, so that 321.0 is written as 321. The texts match only
    // while the generator prints its offsets as integers too.
    auto number = [](float value) { return std::to_string(static_cast<int>(value)); };
    std::string expected = number(padOffset.x) + " " + number(padOffset.y) + "\n";
    // Follows the table's own order, so a key moved to another place in the list fails the
    // comparison just as a changed offset does.
    for (const KeypadKey& key : standardKeys)
        expected += std::string(key.normalImage) + " " + key.pressedImage + " " + number(key.offset.x) + " "
            + number(key.offset.y) + "\n";
    EXPECT_EQ(output, expected);
}
