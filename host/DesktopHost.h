// The host of the desktop game: links open in the system browser, scores go
// to a local leaderboard file in the writable directory, and the leaderboard
// is shown in a dialog of the window's own.
#pragma once

#include "engine/FileUtils.h"
#include "engine/Result.h"
#include "host/HostActivity.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DesktopHost final : public HostActivity {
public:
    using DialogPresenter = std::function<void(const std::string& title, const std::string& text)>;
    // Hands a checked http or https link to whatever opens it.
    using LinkOpener = std::function<engine::Result<void>(const std::string& url)>;
    // Answers today's date as "YYYY-MM-DD".
    using Calendar = std::function<std::string()>;

    struct Entry {
        int score = 0;
        std::string date;
        // The speed level the game was played at; 0 where older versions
        // did not keep it.
        int level = 0;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    // The best scores of each game type, highest first.
    struct Table {
        int gameType = 0;
        std::vector<Entry> entries;
        friend bool operator==(const Table&, const Table&) = default;
    };

    // Scores kept per game type.
    static constexpr std::size_t entriesPerGameType = 10;

    // Without a presenter the leaderboard goes to the log.
    explicit DesktopHost(DialogPresenter presenter = {});

    // No banner on the desktop.
    void hideBannerAds() override { }
    // Only http and https links; anything else is logged and refused.
    void showUrl(const std::string& url) override;
    void showLeaderBoard() override;
    void submitScore(int gameType, int score) override;
    // Opens the premium page: $SNAKE_PREMIUM_URL when set, else the build's.
    void openProApp() override;

    // Asks for the box's part about the game server, at each press of the
    // leaderboard key; the answer comes to the function it is given, once,
    // as text (empty when there is none). The online side reads the server.
    using OnlinePartShown = std::function<void(const std::string& onlinePart)>;
    using OnlineSource = std::function<void(OnlinePartShown shown)>;
    // Without a source the box shows the scores kept here alone.
    void setOnlineSource(OnlineSource source) { onlineSource_ = std::move(source); }
    // How long the box waits for the server before it shows the scores kept
    // here alone: a box that comes a second late still follows its key.
    static constexpr double onlineWaitSeconds = 1.0;

    // A best game kept as a replay, which the leaderboard box offers to watch.
    struct WatchableGame {
        int gameType = 0;
        int score = 0;
        std::string path;
        friend bool operator==(const WatchableGame&, const WatchableGame&) = default;
    };
    // A box with buttons; `chosen` gets the index of the button pressed, on
    // the main thread, and is not called when the box goes otherwise.
    using ChoicePresenter = std::function<void(const std::string& title, const std::string& text,
        const std::vector<std::string>& buttons, std::function<void(std::size_t button)> chosen)>;
    struct WatchOffer {
        // The best games kept, asked at each press of the leaderboard key.
        std::function<std::vector<WatchableGame>()> games;
        ChoicePresenter present;
        // Plays the replay at `path` where the player watches it.
        std::function<void(const std::string& path)> watch;
    };
    // With an offer, a leaderboard box under which best games are kept has a
    // button to watch each that scored, after its "OK": "Watch Box (95)",
    // short, so that the buttons fit the window.
    void setWatchOffer(WatchOffer offer) { watchOffer_ = std::move(offer); }

    // The level of the game whose score is submitted (the game's stored
    // level); without it no level is kept.
    void setLevelSource(std::function<int()> source) { levelSource_ = std::move(source); }

    // Seams for tests: what opens links, and what day it is.
    void setLinkOpener(LinkOpener opener) { openLink_ = std::move(opener); }
    void setCalendar(Calendar calendar) { today_ = std::move(calendar); }

    // "leaderboard.json" in the writable directory.
    static std::string leaderboardPath();
    // The stored tables, by game type, each with its ten best scores highest
    // first; empty when there is no file. A file that does not hold a
    // leaderboard is an error; members it does not know are not, and are
    // named in `unknownMembers` when given.
    // `problem`, when given, says why a file that could not be read failed.
    static engine::Result<std::vector<Table>> readLeaderboard(const std::string& path,
        engine::FileUtils::ReadProblem* problem = nullptr, std::vector<std::string>* unknownMembers = nullptr);
    // The text the dialog shows: one table under a line of column headers,
    // the best of each game type in turn.
    static std::string formatLeaderboard(const std::vector<Table>& tables);
    // The line above the rows.
    static std::string localColumnHeaders();
    static bool isWebLink(const std::string& url);
    // "Classic", "Box", or "Game type N" for any other.
    static std::string gameTypeName(int gameType);
    // Starts `program url` without a shell and does not wait for it.
    static engine::Result<void> openWithProgram(const std::string& program, const std::string& url);
    // Starts a program (the first argument, looked up on PATH) with the
    // others, without a shell, and does not wait for it.
    static engine::Result<void> startProgram(const std::vector<std::string>& arguments);
    static std::string premiumUrl();

private:
    // The tables to build on: a damaged file is set aside and an empty board
    // started; an unreadable one is an error, so that nothing overwrites it.
    engine::Result<std::vector<Table>> loadForUpdate(const std::string& path);

    // The local part at once; with the server's reply, or without it once
    // the wait is over or the request failed.
    void showWithOnlinePart(const std::string& localPart, const DialogPresenter& present);
    // The leaderboard's box: with the watch offer and a best game kept, a
    // box with a button for each.
    DialogPresenter leaderboardPresenter() const;

    DialogPresenter present_;
    WatchOffer watchOffer_;
    OnlineSource onlineSource_;
    std::function<int()> levelSource_;
    LinkOpener openLink_;
    Calendar today_;
};
