// The level screen: the bar's fill for each level, the limits of left and
// right, and leaving by either soft key.
#include "display/LevelScreen.h"

#include "DisplayFixture.h"
#include "display/MenuScreen.h"
#include "shell/SettingsKeys.h"

#include <optional>
#include <string>
#include <vector>

class LevelScreenTest : public DisplayFixture {
protected:
    // From a fresh menu: down to "Level" and select.
    LevelScreen* openLevelScreen(std::optional<int> storedLevel)
    {
        // Written before the launch so that the game starts with it. Without a value the setting
        // stays absent, and the tests then expect level 4.
        if (storedLevel)
            settings().setInt(SettingsKey::level, *storedLevel);
        launch();
        // Key -2 moves the highlight down and -5 selects. One step reaches "Level" only while the
        // menu has no "Continue" entry, so a test with a saved game must find its own way.
        board()->currentScreen()->onKeyDown(-2);
        board()->currentScreen()->onKeyDown(-5);
        LevelScreen* screen = screenAs<LevelScreen>();
        // An ASSERT can't be used in a function that returns a value, so callers that go on to use
        // the screen check the pointer themselves.
        EXPECT_TRUE(screen);
        return screen;
    }

    void press(const std::vector<int>& codes)
    {
        // The current screen is looked up again for each code, because a key may have replaced the
        // screen that took the one before.
        for (int code : codes)
            board()->currentScreen()->onKeyDown(code);
    }

    // The lit columns of one row of the bar, as first and last (-1, -1 when none),
    // within columns `from` to `to`.
    static std::pair<int, int> litSpan(const LevelBar& bar, int row, int from, int to)
    {
        // Gives just the two ends; a gap between them goes unnoticed. Limits of 2 and 81 keep the
        // side outline, at columns 0, 1, 82 and 83, out of the span.
        int first = -1;
        int last = -1;
        for (int column = from; column <= to; ++column) {
            if (bar.cells[row][column] == 1) {
                if (first < 0)
                    first = column;
                last = column;
            }
        }
        return { first, last };
    }

    // Every dot shows exactly when its cell is lit.
    static void expectDotsFollowCells(const LevelBar& bar)
    {
        // Guards against cells being changed without their dots being redrawn. The ASSERT leaves
        // this helper at the first mismatch, not the calling test.
        for (int row = 0; row < LevelBar::rowCount; ++row) {
            for (int column = 0; column < LevelBar::columnCount; ++column)
                ASSERT_EQ(bar.dots[row][column]->isVisible(), bar.cells[row][column] == 1) << row << ", " << column;
        }
    }
};

TEST_F(LevelScreenTest, theFillEndsAtTheLevelsColumn)
{
    struct FillCase {
        std::optional<int> stored;
        int level;
        int end;
    };
    const std::vector<FillCase> cases = {
        { 1, 1, 7 },
        { std::nullopt, 4, 38 },
        { 8, 8, 80 },
        // Out of range: kept as it is, drawn as level 1.
        { 0, 0, 7 },
        { 12, 12, 7 },
    };
    for (const auto& fillCase : cases) {
        SCOPED_TRACE("level " + std::to_string(fillCase.level));
        // The framework has already run SetUp once, so each case first ends the previous game and
        // then starts a fresh one. The last game is left for the framework to tear down.
        TearDown();
        SetUp();
        LevelScreen* screen = openLevelScreen(fillCase.stored);
        ASSERT_TRUE(screen);
        const LevelBar& bar = *screen->levelBar;
        EXPECT_EQ(bar.level, fillCase.level);
        const int e = fillCase.end;
        // The fill has rounded ends: it is widest in the middle rows and loses one column at each
        // end per step outwards. At level 1, with an end of 7, the spans are 2 to 8, then 3 to 7,
        // then 4 to 6.
        for (int row : { 5, 6, 7 })
            EXPECT_EQ(litSpan(bar, row, 2, 81), std::make_pair(2, e + 1)) << "row " << row;
        for (int row : { 3, 4, 8, 9 })
            EXPECT_EQ(litSpan(bar, row, 2, 81), std::make_pair(3, e)) << "row " << row;
        for (int row : { 2, 10 })
            EXPECT_EQ(litSpan(bar, row, 2, 81), std::make_pair(4, e - 1)) << "row " << row;
        // Nothing lit between the start and the end of the span either.
        for (int column = 4; column < e; ++column)
            EXPECT_EQ(bar.cells[2][column], 1);
        expectDotsFollowCells(bar);
    }
}

TEST_F(LevelScreenTest, theOutlineStaysAsItIsAtEveryLevel)
{
    LevelScreen* screen = openLevelScreen(1);
    ASSERT_TRUE(screen);
    // Eight passes check levels 1 to 8; the key press after the last check has no further level to
    // reach.
    for (int step = 0; step < 8; ++step) {
        const LevelBar& bar = *screen->levelBar;
        // The corners are rounded: the outermost rows run from 3 to 80, the next ones from 2 to
        // 81, and the sides then step out to columns 1 and 82 and at last to 0 and 83.
        for (int row : { 0, 12 })
            EXPECT_EQ(litSpan(bar, row, 0, 83), std::make_pair(3, 80));
        for (int row : { 1, 11 })
            EXPECT_EQ(litSpan(bar, row, 0, 83), std::make_pair(2, 81));
        for (int row : { 2, 3, 9, 10 }) {
            EXPECT_EQ(bar.cells[row][0], 0);
            EXPECT_EQ(bar.cells[row][1], 1);
            EXPECT_EQ(bar.cells[row][82], 1);
            EXPECT_EQ(bar.cells[row][83], 0);
        }
        for (int row = 4; row <= 8; ++row) {
            EXPECT_EQ(bar.cells[row][0], 1);
            EXPECT_EQ(bar.cells[row][83], 1);
        }
        press({ -4 });
    }
}

TEST_F(LevelScreenTest, leftAndRightStopAtTheLimits)
{
    struct StepCase {
        std::optional<int> stored;
        std::vector<int> codes;
        int level;
    };
    // The limit applies to the level after the step. From 0, left would give -1 and ends at 1;
    // from 12, right would give 13 and ends at 8. Left from 12 gives 11, which is kept although it
    // is above 8, so stepping down does not pull a level back to the upper limit.
    const std::vector<StepCase> cases = {
        { 1, { -3 }, 1 },
        { 8, { -4 }, 8 },
        { std::nullopt, { -3, -3, -3, -3, -3 }, 1 },
        { std::nullopt, { -4, -4, -4, -4, -4 }, 8 },
        { 3, { -4, -3, -3 }, 2 },
        { 0, { -4 }, 1 },
        { 0, { -3 }, 1 },
        { 12, { -4 }, 8 },
        { 12, { -3 }, 11 },
        // Every other key is ignored here.
        { std::nullopt, { -1, -2, -7, -8, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 4 },
    };
    for (const auto& stepCase : cases) {
        SCOPED_TRACE(::testing::PrintToString(stepCase.codes));
        TearDown();
        SetUp();
        LevelScreen* screen = openLevelScreen(stepCase.stored);
        ASSERT_TRUE(screen);
        press(stepCase.codes);
        // The same screen must still be showing, which proves that none of the keys left it and
        // that the pointer may be read below.
        ASSERT_EQ(screenAs<LevelScreen>(), screen);
        EXPECT_EQ(screen->levelBar->level, stepCase.level);
        expectDotsFollowCells(*screen->levelBar);
    }
}

TEST_F(LevelScreenTest, theLeaderboardKeyDoesNotReachTheHost)
{
    openLevelScreen(std::nullopt);
    // Clears what launching and opening the screen recorded, so the check sees only calls caused
    // by key -8.
    host().takeCalls();
    press({ -8 });
    EXPECT_TRUE(host().calls().empty());
}

TEST_F(LevelScreenTest, bothSoftKeysStoreTheLevelAndDiscardTheSavedGame)
{
    for (int code : { -5, -6 }) {
        SCOPED_TRACE(code);
        TearDown();
        SetUp();
        // Set before the launch so that the menu offers "Continue", which pushes "Level" one entry
        // further down.
        settings().setBool(SettingsKey::saved, true);
        // Down, down to "Level" past "Continue".
        launch();
        press({ -2, -2, -5 });
        ASSERT_TRUE(screenAs<LevelScreen>());
        // One step right from the absent setting's level 4 gives 5, which the soft key must then
        // store.
        press({ -4, code });
        // The fallbacks, -1 here and true below, would each fail their check, so a missing setting
        // can't pass for a stored one.
        EXPECT_EQ(settings().getInt(SettingsKey::level, -1), 5);
        EXPECT_FALSE(settings().getBool(SettingsKey::saved, true));
        MenuScreen* menu = screenAs<MenuScreen>();
        ASSERT_TRUE(menu);
        // The menu must also know that the saved game is gone, or it would still list "Continue".
        EXPECT_FALSE(menu->hasSavedGame);
        EXPECT_EQ(menu->mainList->items, (std::vector<std::string> { "New game", "Level", "Game type" }));
    }
}

TEST_F(LevelScreenTest, leavingUnchangedStillStoresTheLevel)
{
    openLevelScreen(std::nullopt);
    press({ -6 });
    // Nothing was stored beforehand, so the 4 must have been written on leaving, even though no
    // arrow key was pressed.
    EXPECT_EQ(settings().getInt(SettingsKey::level, -1), 4);
    EXPECT_TRUE(settings().has(SettingsKey::level));
}
