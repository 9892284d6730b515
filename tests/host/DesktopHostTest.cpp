#include "host/DesktopHost.h"

#include "engine/Log.h"
#include "support/GameFixture.h"
#include "support/WaitFor.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using Entry = DesktopHost::Entry;
using Table = DesktopHost::Table;

// The callbacks capture this and work on the members below, so a test steers the host by assigning
// to today and reads the results from opened, presentedTitle and presentedText. The latter two
// hold just the last box shown.
class DesktopHostTest : public GameFixture {
protected:
    void SetUp() override
    {
        // googletest calls the most derived SetUp only, so the base version has to be called from
        // here.
        GameFixture::SetUp();
        // Reports success without starting anything, so no test opens a real browser through it.
        desktop.setLinkOpener([this](const std::string& url) -> engine::Result<void> {
            opened.push_back(url);
            return {};
        });
        // Read at each call, so a new value in today dates the next score.
        desktop.setCalendar([this] { return today; });
    }

    // Reads the file afresh on each call. A read error is a non-fatal failure with an empty
    // result, since the ASSERT macros cannot be used in a function that returns a value.
    std::vector<Table> stored() const
    {
        auto tables = DesktopHost::readLeaderboard(DesktopHost::leaderboardPath());
        EXPECT_TRUE(tables.ok()) << tables.error();
        return tables ? *tables : std::vector<Table> {};
    }

    // Replaces the old content. The temporary stream is closed at the end of the statement, so the
    // text is in the file when the function returns.
    static void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    // A file that cannot be opened gives an empty string, not an error.
    static std::string readText(const std::filesystem::path& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string presentedTitle;
    std::string presentedText;
    DesktopHost desktop { [this](const std::string& title, const std::string& text) {
        presentedTitle = title;
        presentedText = text;
    } };
    std::vector<std::string> opened;
    std::string today = "2025-01-01";
};

// Each score gets its own day, which tells the two 80s apart: the one of January 4 stays above
// that of January 5. The 5 is stored at first and pushed out by the eleventh score, 100; the 1
// never gets in. Game type 3 has a table of its own, so its 120 does not compete.
TEST_F(DesktopHostTest, theLeaderboardKeepsTheTenBestOfEachGameTypeHighestFirstWithTheirDates)
{
    const int scores[] = { 50, 120, 10, 80, 80, 300, 5, 60, 70, 90, 100, 1 };
    int day = 1;
    for (int score : scores) {
        today = "2025-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
        ++day;
        desktop.submitScore(0, score);
    }
    today = "2025-02-01";
    desktop.submitScore(3, 120);
    std::vector<Table> expected {
        { 0,
            { { 300, "2025-01-06" }, { 120, "2025-01-02" }, { 100, "2025-01-11" }, { 90, "2025-01-10" },
                { 80, "2025-01-04" }, { 80, "2025-01-05" }, { 70, "2025-01-09" }, { 60, "2025-01-08" },
                { 50, "2025-01-01" }, { 10, "2025-01-03" } } },
        { 3, { { 120, "2025-02-01" } } },
    };
    EXPECT_EQ(stored(), expected) << "an equal score goes below the earlier one; 5 and 1 fall off";
}

// Four kinds of damage: text cut off, a list at the top level, a score that is a string, and an
// object where a list of entries belongs. The new score must be stored all the same, and the old
// text must survive.
TEST_F(DesktopHostTest, aDamagedLeaderboardIsSetAsideAndANewOneStarted)
{
    std::string path = DesktopHost::leaderboardPath();
    const char* damaged[] = { "{\"0\": [{\"score\": 1", "[1, 2]", "{\"0\": [{\"score\": \"high\", \"date\": \"x\"}]}",
        "{\"0\": {\"score\": 1, \"date\": \"x\"}}" };
    int number = 0;
    for (const char* text : damaged) {
        writeFile(path, text);
        desktop.submitScore(1, 40 + number);
        EXPECT_EQ(stored(), (std::vector<Table> { { 1, { { 40 + number, today } } } })) << text;
        // The first copy is ".damaged", then come ".damaged-2", ".damaged-3" and ".damaged-4", so
        // a later copy does not overwrite an earlier one.
        std::string aside = path + (number == 0 ? ".damaged" : ".damaged-" + std::to_string(number + 1));
        EXPECT_EQ(readText(aside), text) << "kept as " << aside;
        ++number;
    }
}

std::string entriesJson(const std::vector<int>& scores)
{
    std::string text;
    for (int score : scores)
        text += (text.empty() ? "" : ",") + ("{\"score\": " + std::to_string(score) + ", \"date\": \"d\"}");
    return "[" + text + "]";
}

std::vector<int> scoresOf(const Table& table)
{
    std::vector<int> scores;
    for (const auto& entry : table.entries)
        scores.push_back(entry.score);
    return scores;
}

// `count` scores from `lowest` up to `highest`, evenly.
std::vector<int> ascending(int lowest, int highest, int count)
{
    std::vector<int> scores;
    // The count must be at least 2, as it is divided by count - 1. The division rounds down: from
    // 1 to 41 in 5000 steps, 41 comes out once, at the very end, and 40 comes out 124 times before
    // it.
    for (int i = 0; i < count; ++i)
        scores.push_back(lowest + i * (highest - lowest) / (count - 1));
    return scores;
}

// The file is read as a set of scores, whatever wrote it: in any order, a
// game type given twice, members of a later version.
TEST_F(DesktopHostTest, theLeaderboardFileIsReadAsTheTenBestOfEachGameType)
{
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::pair<int, std::vector<int>>> expected;
    };
    // "01" and "1" are the same number, so their entries merge into 90, 40, 7. Game type 0 comes
    // first in the result although the file names it second. Members whose names are no number are
    // passed over, whatever they contain.
    const Case cases[] = {
        { "5,000 scores in ascending order", "{\"0\": " + entriesJson(ascending(1, 5000, 5000)) + "}",
            { { 0, { 5000, 4999, 4998, 4997, 4996, 4995, 4994, 4993, 4992, 4991 } } } },
        { "a game type given twice, once as \"01\"",
            "{\"1\": " + entriesJson({ 7, 90 }) + ", \"0\": " + entriesJson({ 5 }) + ", \"01\": " + entriesJson({ 40 })
                + "}",
            { { 0, { 5 } }, { 1, { 90, 40, 7 } } } },
        { "members it does not know",
            R"({"version": 2, "0": [{"score": 12, "date": "d", "player": "me"}], "classic": {"deep": [1]}})",
            { { 0, { 12 } } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(DesktopHost::leaderboardPath(), c.file);
        std::vector<std::pair<int, std::vector<int>>> read;
        for (const auto& table : stored())
            read.emplace_back(table.gameType, scoresOf(table));
        EXPECT_EQ(read, c.expected);
    }
}

TEST_F(DesktopHostTest, aNewScoreTakesItsPlaceAmongTheBestOfAFileInAnyOrder)
{
    // 5,000 games, each no better than the one after it, all below 42.
    writeFile(DesktopHost::leaderboardPath(), "{\"0\": " + entriesJson(ascending(1, 41, 5000)) + "}");
    desktop.submitScore(0, 42);
    ASSERT_EQ(stored().size(), 1u);
    // The new 42 leads, the single 41 follows, and eight of the many 40s fill the ten places.
    EXPECT_EQ(scoresOf(stored()[0]), (std::vector<int> { 42, 41, 40, 40, 40, 40, 40, 40, 40, 40 }));
}

// Unknown members are not damage: the known scores are kept and nothing is set aside. They are
// lost once the file is written again, so the log has to name them.
TEST_F(DesktopHostTest, membersItDoesNotKnowAreDroppedWithALogLineWhenTheFileIsWrittenAgain)
{
    std::vector<std::string> lines;
    // The sink holds a reference to the local list, and each line is copied because it arrives as
    // a view.
    engine::setLogSink([&](engine::LogLevel, std::string_view line) { lines.emplace_back(line); });
    std::string path = DesktopHost::leaderboardPath();
    writeFile(path, R"({"version": 2, "0": [{"score": 12, "date": "d", "player": "me"}]})");
    desktop.submitScore(0, 30);
    // Taken out before the ASSERT below, which may leave the test early and would otherwise leave
    // a sink pointing at a dead list.
    engine::setLogSink({});
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));
    EXPECT_EQ(stored(), (std::vector<Table> { { 0, { { 30, today }, { 12, "d" } } } }));
    EXPECT_EQ(readText(path).find("version"), std::string::npos) << readText(path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"version\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"player\""), std::string::npos) << lines[0];
}

TEST_F(DesktopHostTest, showLeaderBoardPresentsTheStoredScoresAsText)
{
    desktop.showLeaderBoard();
    EXPECT_EQ(presentedTitle, "Leaderboard");
    EXPECT_EQ(presentedText, "No scores yet.");
    desktop.submitScore(1, 7); // no level source: no level kept
    today = "2025-03-04";
    int level = 8;
    desktop.setLevelSource([&] { return level; });
    desktop.submitScore(0, 1234);
    level = 0;
    desktop.submitScore(0, 56);
    desktop.submitScore(0, 0); // a game that scored nothing is no result
    desktop.showLeaderBoard();
    // Padded with figure spaces (U+2007, as wide as a digit, here "_"), so
    // that the columns line up in the dialog's proportional font; the game
    // type, a word, comes last.
    auto plain = [](std::string text) {
        for (std::size_t at; (at = text.find("\xE2\x80\x87")) != std::string::npos;)
            text.replace(at, 3, "_");
        return text;
    };
    std::string text = plain(presentedText);
    EXPECT_EQ(text,
        plain(DesktopHost::localColumnHeaders())
            + "_1.__"
              "____1234"
              "__"
              "____8"
              "___"
              "2025-03-04"
              "___"
              "Classic\n"
              "_2.__"
              "______56"
              "__"
              "____-"
              "___"
              "2025-03-04"
              "___"
              "Classic\n"
              "_1.__"
              "_______7"
              "__"
              "____-"
              "___"
              "2025-01-01"
              "___"
              "Box\n");
    ASSERT_EQ(stored()[0].entries.size(), 2u);
    EXPECT_EQ(stored()[0].entries[0].level, 8) << "the level is kept in the file";
    EXPECT_EQ(readText(DesktopHost::leaderboardPath()).find("\"level\":0"), std::string::npos)
        << "no level written as none";
}

// The scheme is compared without regard to case and has to be followed by "//" and something more.
// A link that fails is dropped without reaching the opener.
TEST_F(DesktopHostTest, onlyHttpAndHttpsLinksAreOpened)
{
    struct Case {
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        { "http://snake-tavrin.example/a?b=1", true },
        { "https://snake-tavrin.example/", true },
        { "HTTPS://SNAKE-TAVRIN.EXAMPLE/", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "ftp://example.com/", false },
        { "-http://example.com", false },
        { "http:/example.com", false },
        { "http://", false },
        { "", false },
    };
    for (const Case& c : cases) {
        opened.clear();
        desktop.showUrl(c.url);
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.url;
    }
}

TEST_F(DesktopHostTest, thePremiumLinkIsTheBuildsUnlessTheEnvironmentGivesOne)
{
    // A value set outside the test run would otherwise decide the first call.
    unsetenv("SNAKE_PREMIUM_URL");
    desktop.openProApp();
    // The macro of the same name comes from the build and may hold a link, so the message is
    // checked only when it is empty.
    if (std::string(SNAKE_PREMIUM_URL).empty()) {
        // No link configured: a short message instead of a placeholder page.
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(presentedTitle, "Premium");
        EXPECT_EQ(presentedText, "There is no premium edition of this build.");
    }
    setenv("SNAKE_PREMIUM_URL", "https://shop.example/snake", 1);
    desktop.openProApp();
    // The environment belongs to the whole process, so the value is removed before the check, not
    // left for later tests.
    unsetenv("SNAKE_PREMIUM_URL");
    // Looks at the last link, because a build with its own link has already opened that one.
    EXPECT_EQ(opened.back(), "https://shop.example/snake");
    desktop.hideBannerAds();
}

TEST_F(DesktopHostTest, theLinkReachesTheOpenerAsOneArgumentWithoutAShell)
{
    auto script = dataDirectory() / "opener.sh";
    auto received = dataDirectory() / "received";
    writeFile(script.string(),
        "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + received.string() + ".part\"\nmv \"" + received.string()
            + ".part\" \"" + received.string() + "\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::string url = "https://x.example/?a=1;touch " + (dataDirectory() / "pwned").string() + "&b=$(id) 'q'";
    ASSERT_TRUE(DesktopHost::openWithProgram(script.string(), url).ok());
    // The opener runs on its own; wait for its answer, not for a time.
    waitFor([&] { return std::filesystem::exists(received); }, std::chrono::seconds(10));
    EXPECT_EQ(readText(received), "1|" + url);
    EXPECT_FALSE(std::filesystem::exists(dataDirectory() / "pwned"));
    // qemu-user starts a spawned child as fork does, without the shared
    // memory through which the C library tells the parent that the program
    // could not be started: under an emulator that failure goes unseen.
    if (std::string(SNAKE_EMULATOR).empty()) {
        EXPECT_FALSE(DesktopHost::openWithProgram((dataDirectory() / "no-such-program").string(), url).ok());
    }
}

} // namespace

namespace {

// A leaderboard file that is no leaderboard (nested a million deep, a FIFO,
// a link to an endless device) is set aside at the next score, never read
// until memory or the stack runs out, and never blocks.
TEST_F(DesktopHostTest, aHostileLeaderboardFileIsSetAsideAndANewOneStarted)
{
    std::string path = DesktopHost::leaderboardPath();
    // The last one is well-formed JSON with an empty list, padded with 2 MiB of spaces, so its
    // size alone is the reason to set it aside.
    const std::function<void()> plants[] = {
        [&] { writeFile(path, std::string(1'000'000, '[')); },
        [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
        [&] { std::filesystem::create_symlink("/dev/zero", path); },
        [&] { writeFile(path, "{\"0\": [" + std::string(2 << 20, ' ') + "]}"); },
    };
    int round = 0;
    for (const auto& plant : plants) {
        SCOPED_TRACE(round++);
        std::error_code ignored;
        // Emptied for each round, or the copy of the round before would take the name ".damaged"
        // and the check below would pass without a new one.
        for (const auto& entry : std::filesystem::directory_iterator(dataDirectory()))
            std::filesystem::remove(entry.path(), ignored);
        plant();
        // Showing the board comes first, so plain reading has to cope with the file as well as the
        // submission does.
        desktop.showLeaderBoard();
        EXPECT_EQ(presentedText, "No scores yet.");
        desktop.submitScore(0, 42);
        // symlink_status looks at the entry itself and does not follow a link, so this tests the
        // moved link and not the device behind it.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path + ".damaged")));
        ASSERT_EQ(stored().size(), 1u);
        EXPECT_EQ(stored()[0].entries.at(0).score, 42);
    }
}

} // namespace

namespace {

// Found by the leaderboard's fuzz target: a date with an escaped lone
// surrogate was kept as bytes that are no UTF-8, and the file written with
// the next score could not be read again, so every score was set aside.
TEST_F(DesktopHostTest, aDateThatIsNoTextKeepsTheLeaderboardReadableAfterTheNextScore)
{
    std::string path = DesktopHost::leaderboardPath();
    writeFile(path, R"({"5": [{"score": 7, "date": "2026-\uDfff-01"}, {"score": 3, "date": "\uDC00"}]})");
    desktop.submitScore(5, 9);
    auto tables = DesktopHost::readLeaderboard(path);
    ASSERT_TRUE(tables) << tables.error();
    ASSERT_EQ(tables->size(), 1u);
    ASSERT_EQ((*tables)[0].entries.size(), 3u);
    EXPECT_EQ((*tables)[0].entries[1].score, 7);
    // The lone surrogate takes three bytes in the UTF-8 pattern, none of them valid, and each is
    // replaced by U+FFFD. The entry keeps its score and the rest of its date.
    EXPECT_EQ((*tables)[0].entries[1].date, "2026-\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD-01");
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));
}

} // namespace

// With best games kept, the leaderboard's box has a button to watch each
// after its "OK"; the button pressed plays that game's replay, and "OK" or
// a box closed otherwise plays nothing. With none kept, the plain box.
TEST_F(DesktopHostTest, theLeaderboardBoxOffersToWatchEachBestGameKept)
{
    std::vector<DesktopHost::WatchableGame> kept;
    std::vector<std::string> buttons;
    std::string text;
    std::function<void(std::size_t)> choose;
    std::vector<std::string> watched;
    desktop.setWatchOffer({ [&] { return kept; },
        [&](const std::string&, const std::string& shown, const std::vector<std::string>& offered,
            std::function<void(std::size_t)> chosen) {
            text = shown;
            buttons = offered;
            choose = std::move(chosen);
        },
        [&](const std::string& path) { watched.push_back(path); } });

    desktop.showLeaderBoard();
    EXPECT_TRUE(buttons.empty()) << "no game kept: no offer";
    EXPECT_EQ(presentedText, "No scores yet.");

    // A game of no points, kept by an older version, is not offered.
    kept = { { 0, 340, "/data/best-0.strp" }, { 1, 0, "/data/best-1.strp" }, { 3, 95, "/data/best-3.strp" } };
    desktop.showLeaderBoard();
    EXPECT_EQ(text, "No scores yet.") << "the same text, with buttons";
    EXPECT_EQ(buttons, (std::vector<std::string> { "OK", "Watch Classic (340)", "Watch Game type 3 (95)" }));
    ASSERT_TRUE(choose);
    choose(0);
    EXPECT_TRUE(watched.empty());
    choose(2);
    choose(7);
    EXPECT_EQ(watched, std::vector<std::string> { "/data/best-3.strp" });
}
