// The main menu driven by key codes through the board: which list shows,
// its entries, the highlight and the indicator, and what each choice does
// to the stored settings and the screen on display.
#include "display/MenuScreen.h"

#include "DisplayFixture.h"
#include "display/LevelScreen.h"
#include "engine/Director.h"
#include "game/GameScreen.h"
#include "shell/SettingsKeys.h"

#include <string>
#include <vector>

namespace {

using Entries = std::vector<std::string>;

// "Continue" pushes the other entries down by one: "Game type" is index 3 with a saved game and 2
// without, though a single up from the first entry reaches it either way.
const Entries withContinue = { "Continue", "New game", "Level", "Game type" };
const Entries withoutContinue = { "New game", "Level", "Game type" };
const Entries gameTypes = { "Classic", "Box" };
const Entries options = { "Sound", "Premium" };

// Tells the lists apart by pointer, not by their entries. Whatever is neither the main list nor
// the game types is reported as the options.
std::string listName(const MenuScreen& menu)
{
    const ListView* list = menu.visibleList();
    if (list == menu.mainList.get())
        return "main";
    if (list == menu.gameTypeList.get())
        return "gametype";
    return "options";
}

} // namespace

class MenuScreenTest : public DisplayFixture {
protected:
    // Launches with or without a saved game; the board's first screen is the menu.
    MenuScreen* launchMenu(bool saved = false)
    {
        // Stored before launch(), because the menu decides on its "Continue" entry when it is
        // created.
        if (saved)
            settings().setBool(SettingsKey::saved, true);
        launch();
        MenuScreen* menu = screenAs<MenuScreen>();
        // ASSERT_TRUE cannot stand in a function that returns a value, so a missing menu is
        // reported here and null goes back to the caller.
        EXPECT_TRUE(menu);
        return menu;
    }

    void press(const std::vector<int>& codes)
    {
        // The current screen is looked up again for each code, since a key may have put another
        // screen on display and the next one belongs to that.
        for (int code : codes)
            board()->currentScreen()->onKeyDown(code);
    }

    int hostCallCount(const std::string& name)
    {
        int count = 0;
        for (auto& call : host().calls())
            count += call.name == name;
        return count;
    }
};

TEST_F(MenuScreenTest, keysMoveTheHighlightAndSwitchLists)
{
    struct KeyCase {
        const char* name;
        bool saved;
        std::vector<int> codes;
        std::string list;
        Entries entries;
        int selected;
        int firstVisible;
        std::string number;
    };
    // Each case starts from a new menu with index 0 highlighted. The window does not merely scroll
    // as far as it must: 2, 4 and -3 take the highlight from 0 through 3 and 2 to 1, and
    // firstVisible ends at 0, though a window starting at 1 would still show entry 1.
    const std::vector<KeyCase> cases = {
        { "fresh menu", false, {}, "main", withoutContinue, 0, 0, "1" },
        { "saved game offered", true, {}, "main", withContinue, 0, 0, "1" },
        { "up from the first wraps to the last", true, { -1 }, "main", withContinue, 3, 1, "4" },
        { "down from the last wraps to the first", true, { -1, -2 }, "main", withContinue, 0, 0, "1" },
        { "digits 2 and 4 and left move up", true, { 2, 4, -3 }, "main", withContinue, 1, 0, "2" },
        { "digits 6 and 8 and right move down", true, { 6, 8, -4 }, "main", withContinue, 3, 1, "4" },
        { "other digits do nothing", true, { 1, 3, 5, 7, 9 }, "main", withContinue, 0, 0, "1" },
        { "select on game type", false, { -1, -5 }, "gametype", gameTypes, 0, 0, "1" },
        { "moving in the game types", false, { -1, -5, -2 }, "gametype", gameTypes, 1, 0, "2" },
        { "settings key in the game types does nothing", false, { -1, -5, -7 }, "gametype", gameTypes, 0, 0, "1" },
        { "back from the game types", false, { -1, -5, -6 }, "main", withoutContinue, 2, 0, "3" },
        { "settings key opens the options", false, { -2, -7 }, "options", options, 0, 0, "1" },
        { "back from the options numbers the main highlight", false, { -2, -7, -2, -6 }, "main", withoutContinue, 1, 0,
            "2" },
        { "the options keep their highlight", false, { -7, -2, -6, -7 }, "options", options, 1, 0, "2" },
        { "the leaderboard key keeps the state", false, { -2, -8 }, "main", withoutContinue, 1, 0, "2" },
    };
    for (const auto& keyCase : cases) {
        SCOPED_TRACE(keyCase.name);
        // Google Test has run SetUp before the body and runs TearDown after it, so tearing down
        // first keeps the calls paired while giving each case its own fixture state.
        TearDown();
        SetUp();
        MenuScreen* menu = launchMenu(keyCase.saved);
        ASSERT_TRUE(menu);
        press(keyCase.codes);
        // Comes before the menu is read again: had a key moved on to another screen, the raw
        // pointer might no longer point to a living menu.
        ASSERT_EQ(screenAs<MenuScreen>(), menu);
        const ListView& list = *menu->visibleList();
        EXPECT_EQ(listName(*menu), keyCase.list);
        EXPECT_EQ(list.items, keyCase.entries);
        EXPECT_EQ(list.selected, keyCase.selected);
        EXPECT_EQ(list.firstVisible, keyCase.firstVisible);
        EXPECT_EQ(menu->numberText->text(), keyCase.number);
        // visibleList() names one list only, so the visible flags are added up to catch a second
        // list left showing behind it.
        int shownLists = 0;
        for (auto* each : { menu->mainList.get(), menu->gameTypeList.get(), menu->optionsList.get() })
            shownLists += each->isVisible();
        EXPECT_EQ(shownLists, 1);
    }
}

TEST_F(MenuScreenTest, theWindowShowsTheLastThreeEntriesAroundGameType)
{
    MenuScreen* menu = launchMenu(true);
    // Up from "Continue" wraps to index 3 and the window starts at 1, so rows 0 to 2 hold entries
    // 1 to 3 and the highlight is on the bottom row.
    press({ -1 });
    const ListView& list = *menu->mainList;
    EXPECT_EQ(pictureOf(*list.rows[0]), pictureOfText("New game", false));
    EXPECT_EQ(pictureOf(*list.rows[1]), pictureOfText("Level", false));
    EXPECT_EQ(pictureOf(*list.rows[2]), pictureOfText("Game type", true));
}

TEST_F(MenuScreenTest, mainEntriesOpenTheirScreensOnAClearedDisplay)
{
    struct OpenCase {
        bool saved;
        std::vector<int> codes;
        bool opensGame;
    };
    // The same keys mean different entries depending on the saved game: -2, -5 opens "New game"
    // with one and "Level" without.
    const std::vector<OpenCase> cases = {
        { true, { -5 }, true }, // Continue
        { true, { -2, -5 }, true }, // New game
        { false, { -5 }, true }, // New game is the first entry without a saved game
        { false, { -2, -5 }, false }, // Level
        { true, { -2, -2, -5 }, false }, // Level
    };
    for (const auto& openCase : cases) {
        SCOPED_TRACE(::testing::PrintToString(openCase.codes));
        TearDown();
        SetUp();
        // A counted reference, because the board moves on to another screen and the menu is still
        // examined afterwards.
        engine::RefPtr<MenuScreen> menu = launchMenu(openCase.saved);
        press(openCase.codes);
        if (openCase.opensGame)
            EXPECT_TRUE(screenAs<GameScreen>());
        else
            EXPECT_TRUE(screenAs<LevelScreen>());
        // Only the tint is left, and the menu is hidden until it goes.
        EXPECT_EQ(menu->childCount(), 1U);
        EXPECT_FALSE(menu->isVisible());
    }
}

TEST_F(MenuScreenTest, aDifferentGameTypeDiscardsTheSavedGame)
{
    MenuScreen* menu = launchMenu(true);
    // Up wraps to "Game type", -5 opens the types with "Classic" highlighted, -2 moves to "Box"
    // and -5 applies it, which stores type 1.
    press({ -1, -5, -2, -5 });
    EXPECT_EQ(listName(*menu), "main");
    EXPECT_EQ(menu->mainList->items, withoutContinue);
    EXPECT_EQ(menu->mainList->selected, 0);
    EXPECT_EQ(menu->numberText->text(), "1");
    EXPECT_FALSE(menu->hasSavedGame);
    // The fallback is the opposite of what is expected, so a setting that was not stored at all
    // fails the check as well. The -1 below serves the same end.
    EXPECT_FALSE(settings().getBool(SettingsKey::saved, true));
    EXPECT_EQ(settings().getInt(SettingsKey::gametype, -1), 1);
    // "New game" is now the first entry.
    press({ -5 });
    EXPECT_TRUE(screenAs<GameScreen>());
}

TEST_F(MenuScreenTest, theSameGameTypeKeepsTheSavedGame)
{
    // Both ways out of the list, select and the right soft key, are tried with the highlight left
    // on the stored type. The saved game has to survive, and the main highlight stays on "Game
    // type", number 4.
    for (int back : { -5, -6 }) {
        SCOPED_TRACE(back);
        TearDown();
        SetUp();
        MenuScreen* menu = launchMenu(true);
        press({ -1, -5, back });
        EXPECT_EQ(menu->mainList->items, withContinue);
        EXPECT_TRUE(menu->hasSavedGame);
        EXPECT_TRUE(settings().getBool(SettingsKey::saved, false));
        EXPECT_EQ(settings().getInt(SettingsKey::gametype, -1), 0);
        EXPECT_EQ(menu->numberText->text(), "4");
    }
}

TEST_F(MenuScreenTest, theRightSoftKeyAppliesTheHighlightedGameType)
{
    launchMenu();
    // The right soft key goes back but does not cancel: "Box" was highlighted when the list was
    // left, so type 1 is stored.
    press({ -1, -5, -2, -6 });
    EXPECT_EQ(settings().getInt(SettingsKey::gametype, -1), 1);
}

TEST_F(MenuScreenTest, theStoredGameTypeIsHighlightedAndAnUnknownOneIsReplacedOnlyWhenLeft)
{
    settings().setInt(SettingsKey::gametype, 1);
    EXPECT_EQ(launchMenu()->gameTypeList->selected, 1);

    TearDown();
    SetUp();
    // No entry matches 5, so the first is highlighted while the setting keeps its 5, even with the
    // list open. Leaving the list stores 0, and since that differs from 5 it counts as a change of
    // type and discards the saved game.
    settings().setInt(SettingsKey::gametype, 5);
    MenuScreen* menu = launchMenu(true);
    EXPECT_EQ(menu->gameTypeList->selected, 0);
    press({ -1, -5 });
    EXPECT_EQ(settings().getInt(SettingsKey::gametype, -1), 5);
    press({ -6 });
    EXPECT_EQ(settings().getInt(SettingsKey::gametype, -1), 0);
    EXPECT_FALSE(menu->hasSavedGame);
}

TEST_F(MenuScreenTest, soundTogglesTwiceBackToWhereItWas)
{
    MenuScreen* menu = launchMenu();
    EXPECT_TRUE(isSoundEnable());
    // -7 opens the options with the sound entry highlighted, and -5 toggles it. The setting, the
    // sound itself, the entry's text and its drawn row must change together, while the options
    // stay open.
    press({ -7, -5 });
    EXPECT_FALSE(settings().getBool(SettingsKey::sound, true));
    EXPECT_FALSE(isSoundEnable());
    EXPECT_EQ(menu->optionsList->items, (Entries { "No Sound", "Premium" }));
    EXPECT_EQ(pictureOf(*menu->optionsList->rows[0]), pictureOfText("No Sound", true));
    EXPECT_EQ(listName(*menu), "options");
    press({ -5 });
    EXPECT_TRUE(settings().getBool(SettingsKey::sound, false));
    EXPECT_TRUE(isSoundEnable());
    EXPECT_EQ(menu->optionsList->items, options);
    EXPECT_EQ(listName(*menu), "options");
}

TEST_F(MenuScreenTest, aNewMenuTakesTheStoredSound)
{
    // Set before the launch, so that the sound and the entry's text are taken from the store and
    // not from a key press.
    settings().setBool(SettingsKey::sound, false);
    MenuScreen* menu = launchMenu();
    EXPECT_FALSE(isSoundEnable());
    EXPECT_EQ(menu->optionsList->items, (Entries { "No Sound", "Premium" }));
}

TEST_F(MenuScreenTest, premiumAndTheLeaderboardGoToTheHost)
{
    MenuScreen* menu = launchMenu();
    // The leaderboard key is pressed once in each list: -8 on the main list, again in the game
    // types reached by -1, -5, and again in the options reached by -6, -7. Then -2, -5 chooses
    // "Premium".
    press({ -8, -1, -5, -8, -6, -7, -8, -2, -5 });
    EXPECT_EQ(hostCallCount("showLeaderBoard"), 3);
    EXPECT_EQ(hostCallCount("openProApp"), 1);
    EXPECT_EQ(listName(*menu), "options");
    EXPECT_EQ(screenAs<MenuScreen>(), menu);
}

TEST_F(MenuScreenTest, theRightSoftKeyOnTheMainListEndsTheApp)
{
    launchMenu();
    // The director is one shared instance, so the flag is checked before the key as well: if it
    // were already set, the last check would prove nothing.
    EXPECT_FALSE(engine::Director::instance().hasEnded());
    press({ -6 });
    EXPECT_TRUE(engine::Director::instance().hasEnded());
}
