// Leaving a running game saves it; continuing it restores everything the
// record holds and waits for a key. Records that saving cannot write start a
// new game instead.
#include "GameScreenFixture.h"
#include "display/MenuScreen.h"
#include "rules/SavedRecord.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

// Turns a game into its stored texts and back, and checks that neither direction loses or invents
// anything. Tests come in from two sides: some stage a known game and leave it so that the program
// writes the record, others put record texts straight into the settings and ask for a continued
// game. Both then compare the settings or the restored snake, items and numbers. A restored game
// stands still until a key is pressed, so tests that expect movement press one first; a snake text
// that does not read gives a new game that is already running.
class SavedGameTest : public GameScreenFixture {
protected:
    // The example record: snake (3, 5) (3, 4) (3, 3), parity 1, heading right;
    // food at (5, 9); a bonus at (2, 12) with 30 left; score 27; 7 foods.
    void playTheExampleGame()
    {
        launchWith(4, 0);
        openGame(false);
        placeSnake({ { 3, 5 }, { 3, 4 }, { 3, 3 } }, Direction::right);
        // Set by hand because parity is part of the record: it becomes the 01 just before the
        // direction.
        state().snake()->stepParity = 1;
        placeFood({ 5, 9 });
        game()->nextBigTarget(2, 12, 30);
        // Stopped after the target is placed, so that the bar still holds 30 when the record is
        // written and the expected text can end in a fixed 30.
        state().rules().stopBonusTimers();
        state().score() = 27;
        state().foodCount() = 7;
        // Leaves a meal at the tail, growth that has not happened yet, so that a restored snake
        // with no meals shows that the record leaves it out.
        state().snake()->eat(3, 3);
    }

    // The three texts are stored unchecked, so callers can pass malformed ones. Score 27 and food
    // count 7 are fixed and nonzero, which tells a continued game from a new one.
    void storeRecord(const std::string& snake, const std::string& target, const std::string& bonus)
    {
        settings().setString("snake", snake);
        settings().setString("target", target);
        settings().setString("btarget", bonus);
        settings().setString("score", "27");
        settings().setString("count_target", "7");
        settings().setBool("saved", true);
    }

    struct Record {
        std::string snake, target, btarget, score, countTarget;
        bool saved;
        bool operator==(const Record&) const = default;
    };

    // The default "?" tells a text that was never written from one written empty; an empty target
    // or bonus is a legal value meaning there is none.
    Record storedRecord()
    {
        return { settings().getString("snake", "?"), settings().getString("target", "?"),
            settings().getString("btarget", "?"), settings().getString("score", "?"),
            settings().getString("count_target", "?"), settings().getBool("saved", false) };
    }
};

TEST(SavedRecordText, NumbersAreTwoDigitsWithTheSignBeforeThem)
{
    EXPECT_EQ(SavedRecord::formatNumbers({ 7, 12, 0 }), "071200");
    EXPECT_EQ(SavedRecord::formatNumbers({ -1 }), "-01");
    // Two digits are a minimum and the sign comes on top, so -1 takes three characters and the
    // text grows to seven instead of six.
    EXPECT_EQ(SavedRecord::formatNumbers({ 2, 12, -1 }), "0212-01");
}

TEST(SavedRecordText, NumberIsWhatTheCharactersBeginWith)
{
    struct Case {
        const char* text;
        std::size_t offset;
        std::size_t count;
        int number;
    };
    // Reading stops at the first character that cannot continue the number, and no digits at all
    // give 0, as does an offset past the end. Two characters at offset 4 of "0212-01" are "-0",
    // hence 0 and not -1. Numbers too large for an int stop at its limits instead of wrapping.
    const Case cases[] = { { "0509", 0, 2, 5 }, { "0509", 2, 2, 9 }, { "0212-01", 4, 2, 0 }, { "-1", 0, 2, -1 },
        { "+7", 0, 2, 7 }, { "1-", 0, 2, 1 }, { "ab", 0, 2, 0 }, { "05", 4, 2, 0 }, { "27", 0, 2, 27 },
        { "99999999999", 0, 11, 2147483647 }, { "-99999999999", 0, 12, -2147483647 - 1 } };
    for (const Case& c : cases)
        EXPECT_EQ(SavedRecord::numberAt(c.text, c.offset, c.count), c.number) << "\"" << c.text << "\" at " << c.offset;
}

TEST_F(SavedGameTest, LeavingARunningGameWritesTheRecord)
{
    playTheExampleGame();
    press(-6);
    // The snake text is its points from the head, (3, 5) (3, 4) (3, 3), then parity 01 and
    // direction 03 for right. The bonus is row 02, column 12 and the 30 left on its bar.
    EXPECT_EQ(storedRecord(), (Record { "0305030403030103", "0509", "021230", "27", "7", true }));
    auto* menu = screenAs<MenuScreen>();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->hasSavedGame);
}

// The desktop window losing the focus: the game stops where it is, nothing is
// saved, a key lets it go on, and leaving it while paused still saves it.
TEST_F(SavedGameTest, AGamePausedInPlaceWaitsForAKeyAndIsSavedWhenLeft)
{
    playTheExampleGame();
    Cell before = head();
    int remaining = state().bonusBar()->remaining;
    application().didLoseFocus();
    EXPECT_FALSE(state().running());
    EXPECT_FALSE(settings().getBool("saved", false)) << "nothing is saved on losing the focus";
    advance(2);
    EXPECT_EQ(head(), before) << "game time stands still";
    application().didGainFocus();
    advance(2);
    EXPECT_EQ(head(), before) << "back in focus it waits for a key";
    EXPECT_EQ(state().bonusBar()->remaining, remaining);
    press(5);
    EXPECT_TRUE(state().running());
    advance(1);
    EXPECT_NE(head(), before);

    application().didLoseFocus();
    // Only the snake text is used below. It is taken while the game is paused, so it must equal
    // what leaving writes if nothing moves in between.
    Record paused = { SavedRecord::formatSnake(*state().snake()), "", "", "", "", true };
    press(-6);
    // The flag was still false after the focus was lost, so it can only have been set by leaving.
    // A game paused in place is saved although it is not running, unlike a continued one that has
    // had no key.
    EXPECT_TRUE(settings().getBool("saved", false));
    EXPECT_EQ(settings().getString("snake", ""), paused.snake);
}

TEST_F(SavedGameTest, ContinuedGameRestoresTheRecordAndWaitsForAKey)
{
    playTheExampleGame();
    press(-6);
    openGame(true);
    GameScreen* screen = game();
    EXPECT_FALSE(GameScreenAccess(*screen).running());
    EXPECT_EQ(body(), (std::vector<Cell> { { 3, 5 }, { 3, 4 }, { 3, 3 } }));
    EXPECT_EQ(GameScreenAccess(*screen).snake()->stepParity, 1);
    EXPECT_EQ(GameScreenAccess(*screen).snake()->direction, Direction::right);
    // Growth still pending is not part of the record.
    EXPECT_TRUE(GameScreenAccess(*screen).snake()->swallowed.empty());
    EXPECT_EQ(GameScreenAccess(*screen).foodRow(), 5);
    EXPECT_EQ(GameScreenAccess(*screen).foodCol(), 9);
    ASSERT_TRUE(screen->hasBonus());
    EXPECT_EQ(GameScreenAccess(*screen).bonusRow(), 2);
    EXPECT_EQ(GameScreenAccess(*screen).bonusCol(), 12);
    EXPECT_EQ(GameScreenAccess(*screen).bonusBar()->remaining, 30);
    EXPECT_EQ(GameScreenAccess(*screen).score(), 27);
    EXPECT_EQ(GameScreenAccess(*screen).scoreText()->text(), "0027");
    EXPECT_EQ(GameScreenAccess(*screen).foodCount(), 7);
    EXPECT_EQ(itemCell(2, 12).kind, SNode::kindBonus);
    EXPECT_EQ(itemCell(5, 9).kind, SNode::kindFood);
    EXPECT_EQ(bodyCell(3, 5).kind, SNode::kindHead);

    // Still until a key; the restored bar does not count down meanwhile.
    advance(2);
    EXPECT_EQ(head(), (Cell { 3, 5 }));
    EXPECT_EQ(GameScreenAccess(*screen).bonusBar()->remaining, 30);
    press(5);
    loopStartedNow();
    EXPECT_TRUE(GameScreenAccess(*screen).running());
    // Six ticks at level 4 make one step: the head goes from column 5 to column 6.
    ticks(6);
    EXPECT_EQ(head(), (Cell { 3, 6 }));
    EXPECT_LT(GameScreenAccess(*screen).bonusBar()->remaining, 30);
}

// The restored bar runs for a whole lifetime from the key, so it runs out
// before the target leaves, and from then on the target is worth nothing.
TEST_F(SavedGameTest, RestoredTargetsTimersStartWithTheGame)
{
    // Heading up column 5, away from the target.
    launchWith(4, 0);
    storeRecord("0305030403030100", "0509", "021230");
    openGame(true);
    // One target lifetime in seconds. The two waits below split it 40/46 and 6/46, which add up to
    // the whole, and the extra 0.02 carries the clock just past the end.
    double lifetime = static_cast<double>(state().tickInterval() * 15 * 6);
    press(8);
    advance(lifetime * 40 / 46);
    EXPECT_TRUE(game()->hasBonus());
    // A run-out bar sits below zero, not at zero, while the target itself is still on the field.
    EXPECT_LT(state().bonusBar()->remaining, 0);
    EXPECT_EQ(GameScreen::bonusPoints(state().level(), state().bonusBar()->remaining), 0);
    advance(lifetime * 6 / 46 + 0.02);
    EXPECT_FALSE(game()->hasBonus());
}

TEST_F(SavedGameTest, LeavingAContinuedGameBeforeAnyKeyKeepsTheRecord)
{
    playTheExampleGame();
    press(-6);
    // The whole record is kept for the comparison, flag included, so a second leave that cleared
    // the flag or rewrote any text would fail.
    Record saved = storedRecord();
    openGame(true);
    press(-6);
    EXPECT_EQ(storedRecord(), saved);
    ASSERT_NE(screenAs<MenuScreen>(), nullptr);
}

TEST_F(SavedGameTest, BackgroundSavesARunningGameWithoutSubmitting)
{
    playTheExampleGame();
    application().didEnterBackground();
    application().willEnterForeground();
    EXPECT_EQ(storedRecord(), (Record { "0305030403030103", "0509", "021230", "27", "7", true }));
    auto* menu = screenAs<MenuScreen>();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->hasSavedGame);
    // Going to the background is no end of the game: no score waits to be sent and the host has
    // been told nothing.
    EXPECT_EQ(board()->pendingScore(), 0);
    EXPECT_TRUE(host().takeCalls().empty());
}

TEST_F(SavedGameTest, RunOutBarIsRestoredEmpty)
{
    launchWith(4, 0);
    // The bar was saved as -1, written "-01". Its first two characters read as "-0", so it comes
    // back as 0, which is equally empty.
    storeRecord("0305030403030103", "0509", "0212-01");
    openGame(true);
    ASSERT_TRUE(game()->hasBonus());
    EXPECT_EQ(state().bonusBar()->remaining, 0);
}

// A game saved with no food on the field (none had room) comes back without
// food, not with food at (0, 1).
TEST_F(SavedGameTest, GameWithoutFoodIsSavedAndRestoredWithoutFood)
{
    launchWith(4, 0);
    openGame(false);
    fillField();
    // With every cell taken, the search for a new place finds none and the field is left without
    // food.
    state().rules().nextTarget();
    ASSERT_FALSE(game()->hasFood());
    press(-6);
    EXPECT_EQ(settings().getString("target", "?"), "");
    openGame(true);
    EXPECT_FALSE(game()->hasFood());
}

struct BrokenRecordCase {
    const char* why;
    std::string snake;
};

// GoogleTest finds this overload by the argument's type and prints the reason in failures, where
// it would otherwise dump the raw bytes of the struct.
void PrintTo(const BrokenRecordCase& c, std::ostream* out)
{
    *out << c.why;
}

class BrokenSnakeRecord : public SavedGameTest, public testing::WithParamInterface<BrokenRecordCase> { };

// None of these can come from saving: the menu's continue starts a new game.
TEST_P(BrokenSnakeRecord, StartsANewGameAndForgetsTheSave)
{
    launchWith(4, 0);
    // Food and bonus are well formed here, so the snake text alone must make the whole record be
    // dropped, score and bonus included.
    storeRecord(GetParam().snake, "0509", "021230");
    openGame(true);
    GameScreen* screen = game();
    EXPECT_TRUE(GameScreenAccess(*screen).running());
    EXPECT_EQ(body(), (std::vector<Cell> { { 3, 4 }, { 3, 3 }, { 3, 3 } }));
    EXPECT_EQ(GameScreenAccess(*screen).snake()->direction, Direction::right);
    EXPECT_EQ(GameScreenAccess(*screen).score(), 0);
    // A new game counts its first food as soon as it is placed, so the count starts at 1.
    EXPECT_EQ(GameScreenAccess(*screen).foodCount(), 1);
    EXPECT_TRUE(screen->hasFood());
    EXPECT_FALSE(screen->hasBonus());
    // The default is true, so this passes only if the flag was really written as false.
    EXPECT_FALSE(settings().getBool("saved", true));
    ticks(6);
    EXPECT_EQ(head(), (Cell { 3, 5 }));
}

// Each text breaks one rule: at least one point before parity and direction, a length divisible by
// four, digits only, direction 0 to 3, parity 0 or 1, and no more points than cells. The field has
// 8 rows of 16, 128 cells, and the last text holds 130 points. The reasons double as test names,
// so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Records, BrokenSnakeRecord,
    testing::Values(BrokenRecordCase { "shorterThanOnePoint", "0103" },
        BrokenRecordCase { "notAMultipleOfFour", "03050304030301030" },
        BrokenRecordCase { "aLetter", "0305030403x30103" }, BrokenRecordCase { "aSpace", "0305 3040303 103" },
        BrokenRecordCase { "direction4", "0305030403030104" },
        BrokenRecordCase { "directionMinus1", "03050304030301-1" }, BrokenRecordCase { "parity2", "0305030403030203" },
        // Longer than a snake on every cell of the field could be.
        BrokenRecordCase { "tooLong", std::string(4 * 130, '0') + "0103" }),
    [](const testing::TestParamInfo<BrokenRecordCase>& named) { return std::string(named.param.why); });

struct ExtremeRecord {
    const char* why;
    int level;
    const char* score;
    const char* countTarget;
};

void PrintTo(const ExtremeRecord& c, std::ostream* out)
{
    *out << c.why;
}

class ExtremeStoredNumbers : public SavedGameTest, public testing::WithParamInterface<ExtremeRecord> { };

// Values that no game writes are held to what a game can reach before any
// sum is taken: the game continues, eats, scores and saves without overflow.
TEST_P(ExtremeStoredNumbers, AreHeldInRangeAndTheGameGoesOn)
{
    const ExtremeRecord& c = GetParam();
    launchWith(c.level, 0);
    settings().setString("snake", "0305030403030103");
    // The food lies right in front of the head at (3, 5), so the first step eats it and adds to a
    // score that may already be at its upper limit.
    settings().setString("target", "0306");
    settings().setString("btarget", "");
    settings().setString("score", c.score);
    settings().setString("count_target", c.countTarget);
    settings().setBool("saved", true);
    openGame(true);
    GameScreen* screen = game();
    EXPECT_GE(GameScreenAccess(*screen).score(), 0);
    EXPECT_LE(GameScreenAccess(*screen).score(), 99'999'999);
    EXPECT_GE(GameScreenAccess(*screen).foodCount(), 0);
    EXPECT_LE(GameScreenAccess(*screen).foodCount(), 99'999'999);
    press(6);
    ticks(12);
    EXPECT_GE(GameScreenAccess(*screen).score(), 0);
    EXPECT_LE(GameScreenAccess(*screen).score(), 99'999'999);
    screen->back(false);
    frames(2);
    // The score setting still held the extreme text until the game was left. For "2147483647" the
    // upper bound below fails unless saving replaced it with the held value.
    int saved = SavedRecord::numberIn(settings().getString("score", ""));
    EXPECT_GE(saved, 0);
    EXPECT_LE(saved, 99'999'999);
}

INSTANTIATE_TEST_SUITE_P(Records, ExtremeStoredNumbers,
    testing::Values(ExtremeRecord { "largest", INT_MAX, "2147483647", "2147483647" },
        ExtremeRecord { "smallest", INT_MIN, "-2147483648", "-2147483648" },
        ExtremeRecord { "pastTheInt", 9, "99999999999999999999", "+99999999999999" },
        ExtremeRecord { "zero", 0, "0", "0" }),
    [](const testing::TestParamInfo<ExtremeRecord>& named) { return std::string(named.param.why); });

TEST_F(SavedGameTest, PointsOfTheRecordAreWrappedOntoTheField)
{
    launchWith(4, 0);
    // The first point is row -1, column 16. On 8 rows and 16 columns that wraps to (7, 0), while
    // (1, 1) stays as it is; 01 and 03 are parity and direction.
    storeRecord("-11601010103", "0509", "");
    openGame(true);
    EXPECT_FALSE(state().running());
    EXPECT_EQ(body(), (std::vector<Cell> { { 7, 0 }, { 1, 1 } }));
}

TEST_F(SavedGameTest, ItemsOffTheFieldAreLeftOut)
{
    struct Case {
        const char* target;
        const char* bonus;
    };
    // Food is refused at (8, 16), (-1, -1) and (0, 20), all outside rows 0 to 7 and columns 0 to
    // 15. A bonus is refused even with its origin on the field, in the last row at (7, 14) or the
    // last column at (2, 15).
    for (Case c : { Case { "0816", "0715 30" }, Case { "-1-1", "071430" }, Case { "0020", "021545" } }) {
        SCOPED_TRACE(std::string(c.target) + " " + c.bonus);
        // The cases share one test body, so the fixture is rebuilt for each and no game or setting
        // carries over from the one before.
        TearDown();
        SetUp();
        launchWith(4, 0);
        storeRecord("0305030403030103", c.target, c.bonus);
        openGame(true);
        EXPECT_FALSE(game()->hasFood());
        EXPECT_FALSE(game()->hasBonus());
        EXPECT_FALSE(state().running());
        // The kept score shows that bad items cost only themselves: the game is still continued,
        // not replaced by a new one.
        EXPECT_EQ(state().score(), 27);
    }
}

} // namespace
