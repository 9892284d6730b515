#include "host/DesktopHost.h"

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Utf8.h"
#include "host/FigureColumns.h"
#include "host/WebLink.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using figure_columns::gap;
using figure_columns::padded;

extern char** environ;

namespace {

constexpr const char* browserLauncher = "xdg-open";

std::string localDate()
{
    std::time_t now = std::time(nullptr);
    std::tm parts {};
    localtime_r(&now, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

bool pathExists(const std::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

// A member name that is a game type: a whole decimal number, "01" being 1.
std::optional<int> gameTypeOf(const std::string& name)
{
    int gameType = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), gameType);
    if (name.empty() || error != std::errc() || end != name.data() + name.size())
        return std::nullopt;
    return gameType;
}

std::string memberName(const rapidjson::Value& name)
{
    return engine::withValidUtf8({ name.GetString(), name.GetStringLength() });
}

// The speed levels run from 1 to 9; a larger one is kept all the same.
constexpr int largestLevel = 99;

// The entries of one game type's list, added to `entries`. Members of an
// entry other than its score and date are named in `unknown`.
engine::Result<void> parseEntries(const std::string& path, const std::string& name, const rapidjson::Value& list,
    std::vector<DesktopHost::Entry>& entries, std::vector<std::string>& unknown)
{
    if (!list.IsArray())
        return engine::makeError("leaderboard: " + path + ": game type " + name + " does not hold a list");
    for (const auto& item : list.GetArray()) {
        if (!item.IsObject() || !item.HasMember("score") || !item["score"].IsInt() || !item.HasMember("date")
            || !item["date"].IsString())
            return engine::makeError(
                "leaderboard: " + path + ": game type " + name + " has an entry without a score and a date");
        int level = 0;
        for (const auto& member : item.GetObject()) {
            std::string key = memberName(member.name);
            // A level that is no small number is not known, as in a file
            // without one.
            if (key == "level" && member.value.IsInt() && member.value.GetInt() > 0
                && member.value.GetInt() <= largestLevel)
                level = member.value.GetInt();
            else if (key != "score" && key != "date")
                unknown.push_back(std::move(key));
        }
        // An escape can name a lone surrogate, which is no UTF-8: kept as it
        // is, it would make the file that is written next unreadable.
        entries.push_back({ item["score"].GetInt(),
            engine::withValidUtf8({ item["date"].GetString(), item["date"].GetStringLength() }), level });
    }
    return {};
}

std::string encode(const std::vector<DesktopHost::Table>& tables)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> json(buffer);
    json.StartObject();
    for (const auto& table : tables) {
        json.Key(std::to_string(table.gameType).c_str());
        json.StartArray();
        for (const auto& entry : table.entries) {
            json.StartObject();
            json.Key("score");
            json.Int(entry.score);
            json.Key("date");
            json.String(entry.date.c_str());
            if (entry.level > 0) {
                json.Key("level");
                json.Int(entry.level);
            }
            json.EndObject();
        }
        json.EndArray();
    }
    json.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

} // namespace

DesktopHost::DesktopHost(DialogPresenter presenter)
    : present_(std::move(presenter))
    , openLink_([](const std::string& url) { return openWithProgram(browserLauncher, url); })
    , today_(localDate)
{
    if (!present_)
        present_ = [](const std::string& title, const std::string& text) {
            LOG_INFO("%s\n%s", title.c_str(), text.c_str());
        };
}

std::string DesktopHost::gameTypeName(int gameType)
{
    switch (gameType) {
    case 0:
        return "Classic";
    case 1:
        return "Box";
    default:
        return "Game type " + std::to_string(gameType);
    }
}

bool DesktopHost::isWebLink(const std::string& url)
{
    return ::isWebLink(url);
}

engine::Result<void> DesktopHost::openWithProgram(const std::string& program, const std::string& url)
{
    return startProgram({ program, url });
}

engine::Result<void> DesktopHost::startProgram(const std::vector<std::string>& arguments)
{
    assert(!arguments.empty() && "a program to start");
#ifdef __EMSCRIPTEN__
    // A page starts no programs: its host opens links itself.
    return engine::makeError("cannot start " + arguments[0] + ": no programs in a browser");
#else
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    int failed = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (failed != 0)
        return engine::makeError("cannot start " + arguments[0] + ": " + std::strerror(failed));
    // The launcher hands the link to the browser and exits, a watched game
    // ends with its window; a thread of its own reaps the child so that the
    // game never waits and leaves no zombie.
    std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
    return {};
#endif
}

void DesktopHost::showUrl(const std::string& url)
{
    if (!isWebLink(url)) {
        LOG_WARNING("desktop host: not opening \"%s\": only http and https links are opened", url.c_str());
        return;
    }
    auto opened = openLink_(url);
    if (!opened)
        LOG_WARNING("desktop host: cannot open \"%s\": %s", url.c_str(), opened.error().c_str());
}

std::string DesktopHost::premiumUrl()
{
    const char* fromEnvironment = std::getenv("SNAKE_PREMIUM_URL");
    if (fromEnvironment && *fromEnvironment)
        return fromEnvironment;
    return SNAKE_PREMIUM_URL;
}

void DesktopHost::openProApp()
{
    std::string link = premiumUrl();
    if (link.empty()) {
        present_("Premium", "There is no premium edition of this build.");
        return;
    }
    showUrl(link);
}

std::string DesktopHost::leaderboardPath()
{
    return engine::FileUtils::instance().writablePath() + "leaderboard.json";
}

engine::Result<std::vector<DesktopHost::Table>> DesktopHost::readLeaderboard(
    const std::string& path, engine::FileUtils::ReadProblem* problem, std::vector<std::string>* unknownMembers)
{
    std::vector<Table> tables;
    if (!pathExists(path))
        return tables;
    // Ten scores of a few game types: a file of a mebibyte is no leaderboard.
    constexpr std::size_t largestFile = 1 << 20;
    auto bytes = engine::FileUtils::readFile(path, largestFile, problem);
    if (!bytes)
        return engine::makeError("leaderboard: " + bytes.error());
    rapidjson::Document document;
    const char* text = bytes->empty() ? "" : reinterpret_cast<const char*>(bytes->data());
    // Without recursion, so that no nesting can overflow the stack.
    document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(text, bytes->size());
    if (document.HasParseError())
        return engine::makeError("leaderboard: " + path + " is damaged ("
            + rapidjson::GetParseError_En(document.GetParseError()) + " at byte "
            + std::to_string(document.GetErrorOffset()) + ")");
    if (!document.IsObject())
        return engine::makeError("leaderboard: " + path + " does not hold a JSON object");
    // Whatever wrote the file, it is read as a set of scores: a game type
    // may come twice (or as "01" beside "1"), its scores in any order, and
    // members of a later version beside them.
    std::vector<std::string> unknown;
    std::map<int, Table> byGameType;
    for (const auto& member : document.GetObject()) {
        std::string name = memberName(member.name);
        auto gameType = gameTypeOf(name);
        if (!gameType) {
            unknown.push_back(std::move(name));
            continue;
        }
        Table& table = byGameType[*gameType];
        table.gameType = *gameType;
        if (auto parsed = parseEntries(path, name, member.value, table.entries, unknown); !parsed)
            return engine::makeError(parsed.error());
    }
    for (auto& [gameType, table] : byGameType)
        tables.push_back(std::move(table));
    for (auto& table : tables) {
        // Equal scores keep the order of the file: the earlier holds the place.
        std::stable_sort(table.entries.begin(), table.entries.end(),
            [](const Entry& a, const Entry& b) { return a.score > b.score; });
        if (table.entries.size() > entriesPerGameType)
            table.entries.resize(entriesPerGameType);
    }
    if (unknownMembers)
        *unknownMembers = std::move(unknown);
    return tables;
}

engine::Result<std::vector<DesktopHost::Table>> DesktopHost::loadForUpdate(const std::string& path)
{
    engine::FileUtils::ReadProblem problem = engine::FileUtils::ReadProblem::None;
    std::vector<std::string> unknown;
    auto tables = readLeaderboard(path, &problem, &unknown);
    if (tables && !unknown.empty()) {
        // A few names say what it is; a file of thousands says no more.
        constexpr std::size_t namesShown = 5;
        std::string names;
        for (std::size_t i = 0; i < unknown.size() && i < namesShown; ++i)
            names += (i == 0 ? "\"" : ", \"") + unknown[i] + "\"";
        if (unknown.size() > namesShown)
            names += " and " + std::to_string(unknown.size() - namesShown) + " more";
        LOG_WARNING("leaderboard: %s: members it does not know (%s) are left out when the new score is written",
            path.c_str(), names.c_str());
    }
    if (tables)
        return tables;
    // A file that exists but cannot be read is left for whoever can read it;
    // anything else there that is no leaderboard (a FIFO, a device, a
    // directory, a file too large or damaged) is set aside.
    if (problem == engine::FileUtils::ReadProblem::Unreadable || problem == engine::FileUtils::ReadProblem::Missing)
        return engine::makeError(tables.error());
    auto aside = engine::FileUtils::setAsideDamagedFile(path);
    if (!aside)
        return engine::makeError(tables.error() + "; " + aside.error());
    LOG_WARNING("%s; it is kept as %s and a new leaderboard is started", tables.error().c_str(), aside->c_str());
    return std::vector<Table> {};
}

void DesktopHost::submitScore(int gameType, int score)
{
    // A game that scored nothing is no result to keep.
    if (score <= 0)
        return;
    std::string path = leaderboardPath();
    auto tables = loadForUpdate(path);
    if (!tables) {
        LOG_WARNING("%s; the score %d is not kept", tables.error().c_str(), score);
        return;
    }
    auto table = std::find_if(tables->begin(), tables->end(), [&](const Table& t) { return t.gameType == gameType; });
    if (table == tables->end()) {
        table = tables->insert(std::upper_bound(tables->begin(), tables->end(), gameType,
                                   [](int type, const Table& t) { return type < t.gameType; }),
            Table { gameType, {} });
    }
    // An equal score goes below the ones already there: the earlier holds the place.
    auto& entries = table->entries;
    auto at = std::upper_bound(
        entries.begin(), entries.end(), score, [](int value, const Entry& entry) { return value > entry.score; });
    int level = levelSource_ ? levelSource_() : 0;
    entries.insert(at, Entry { score, today_(), level > 0 && level <= largestLevel ? level : 0 });
    if (entries.size() > entriesPerGameType)
        entries.resize(entriesPerGameType);
    auto written = engine::FileUtils::writeFileAtomically(path, encode(*tables));
    if (!written)
        LOG_WARNING("leaderboard: %s; the score %d is not kept", written.error().c_str(), score);
}

std::string DesktopHost::localColumnHeaders()
{
    // Padded as the rows are, so that each header stands over its column;
    // a date is ten digits and dashes.
    std::string date = "Date";
    while (date.size() < 4 + 6 * 3)
        date += "\xE2\x80\x87";
    return padded("#", 2) + gap(3) + padded("Score", 8) + gap(2) + padded("Level", 5) + gap(3) + date + gap(3)
        + "Game type\n";
}

std::string DesktopHost::formatLeaderboard(const std::vector<Table>& tables)
{
    std::string text;
    for (const auto& table : tables) {
        // Games that scored nothing (kept by older versions) are left out.
        std::vector<const Entry*> shown;
        for (const auto& entry : table.entries)
            if (entry.score > 0)
                shown.push_back(&entry);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // Dialogs show a proportional font: padding with figure spaces,
            // which are as wide as a digit, lines the columns up; the game
            // type, words, comes last.
            const Entry& entry = *shown[i];
            text += padded(std::to_string(i + 1), 2) + "." + gap(2) + padded(std::to_string(entry.score), 8) + gap(2)
                + padded(entry.level > 0 ? std::to_string(entry.level) : "-", 5) + gap(3) + entry.date + gap(3)
                + gameTypeName(table.gameType) + "\n";
        }
    }
    return text.empty() ? "No scores yet." : localColumnHeaders() + text;
}

void DesktopHost::showLeaderBoard()
{
    auto tables = readLeaderboard(leaderboardPath());
    if (!tables)
        LOG_WARNING("%s", tables.error().c_str());
    std::string localPart = tables ? formatLeaderboard(*tables) : "No scores yet.";
    DialogPresenter present = leaderboardPresenter();
    if (!onlineSource_) {
        present("Leaderboard", localPart);
        return;
    }
    showWithOnlinePart(localPart, present);
}

DesktopHost::DialogPresenter DesktopHost::leaderboardPresenter() const
{
    if (!watchOffer_.games || !watchOffer_.present || !watchOffer_.watch)
        return present_;
    std::vector<WatchableGame> games = watchOffer_.games();
    // A game that scored nothing (kept by older versions) is not offered.
    std::erase_if(games, [](const WatchableGame& game) { return game.score <= 0; });
    if (games.empty())
        return present_;
    std::vector<std::string> buttons { "OK" };
    for (const WatchableGame& game : games)
        buttons.push_back("Watch " + gameTypeName(game.gameType) + " (" + std::to_string(game.score) + ")");
    return [offer = watchOffer_, games, buttons](const std::string& title, const std::string& text) {
        offer.present(title, text, buttons, [watch = offer.watch, games](std::size_t button) {
            if (button >= 1 && button <= games.size())
                watch(games[button - 1].path);
        });
    };
}

void DesktopHost::showWithOnlinePart(const std::string& localPart, const DialogPresenter& present)
{
    // Shared by the reply and the end of the wait: whichever comes first
    // shows the box, the other finds it shown. It holds what it needs by
    // value, so that neither depends on the host still being there.
    struct Pending {
        DialogPresenter present;
        std::string localPart;
        bool shown = false;
        void show(const std::string& onlinePart)
        {
            if (shown)
                return;
            shown = true;
            present(
                "Leaderboard", onlinePart.empty() ? localPart : "On this computer\n" + localPart + "\n\n" + onlinePart);
        }
    };
    auto pending = std::make_shared<Pending>(Pending { present, localPart });
    onlineSource_([pending](const std::string& onlinePart) { pending->show(onlinePart); });
    engine::Director& director = engine::Director::instance();
    if (engine::Scene* scene = director.runningScene()) {
        scene->runAction(engine::Sequence::create(
            engine::Delay::create(onlineWaitSeconds), engine::CallBack::create([pending] { pending->show({}); })));
    }
}
