/*
 * Turns boards, verdicts and status values into the text of the server's answers, as JSON or as
 * one HTML page. Each JSON function fills a RapidJSON buffer of its own through the member()
 * helpers and returns a copy of it. The page is put together from constant templates, whose places
 * in double braces fillTemplate() replaces with escaped values. leaderboardPage() picks the
 * sections for the wanted view, and unverifiedScores() works out which rows count as mere claims.
 * Nothing here changes shared state: the functions work on their arguments and constants.
 */
#include "server/Replies.h"

#include "protocol/GameProtocol.h"

#include <cassert>
#include <ctime>
#include <iterator>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unordered_map>

namespace server {

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// Copies the text out, as the buffer is a local of the caller and ends with it. The size is passed
// on, so the length does not depend on a terminating zero.
std::string written(const rapidjson::StringBuffer& buffer)
{
    return std::string(buffer.GetString(), buffer.GetSize());
}

// An int argument lands here by conversion, and so would a bool, which would come out as 1 or 0;
// verdictJson() therefore writes its bool itself.
void member(JsonWriter& json, const char* name, std::int64_t value)
{
    json.Key(name);
    json.Int64(value);
}

// The length is given explicitly, so a zero byte in the value does not cut it short. The writer
// escapes quotes and control characters.
void member(JsonWriter& json, const char* name, const std::string& value)
{
    json.Key(name);
    json.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

// Formats Unix seconds in UTC, whatever the server's time zone, and drops the seconds: 90061 gives
// "1970-01-02 01:01". gmtime_r fills a local struct, so several threads may format at once.
std::string isoTime(std::int64_t seconds)
{
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm utc {};
    gmtime_r(&time, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &utc);
    return text;
}

// Passed through fillTemplate() like the others, so its style rules must not put two opening
// braces side by side: they would be taken for a place to fill.
const std::string pageTemplate = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Snake Tavrin: best scores</title>
<style>
body { font-family: sans-serif; max-width: 60em; margin: 2em auto; padding: 0 1em; color: #1d2a1d; background: #c8d8a8; }
h1 { font-size: 1.6em; margin-bottom: 0.2em; }
p { margin-top: 0; }
table { border-collapse: collapse; width: 100%; background: #dbe8c0; font-size: 0.95em; }
th, td { padding: 0.35em 0.5em; border-bottom: 1px solid #9fb07e; }
th { text-align: left; background: #1d2a1d; color: #dbe8c0; }
td.number, th.number { text-align: right; font-variant-numeric: tabular-nums; }
th, td, code { white-space: nowrap; }
div.board { overflow-x: auto; }
</style>
</head>
<body>
<h1>Snake Tavrin: best scores</h1>
)";
// The place for "have" takes noun and verb together, so that one template serves "1 player has"
// and "2 players have".
const std::string introTemplate = "<p>{{players}} {{have}} finished a game. The best {{size}}:</p>\n";
const std::string emptyTemplate = "<p>No scores yet: finish a game and yours is the first.</p>\n";
// The columns here and in rowTemplate must stay in the same order, since nothing else ties a
// heading to its cells. The same goes for the verified and the unverified pair below.
const std::string tableTemplate = "<div class=\"board\"><table>\n<tr><th class=\"number\">Rank</th><th>Player</th><th "
                                  "class=\"number\">Best score</th><th "
                                  "class=\"number\">Games</th><th>Best on (UTC)</th></tr>\n";
const std::string rowTemplate
    = "<tr><td class=\"number\">{{rank}}</td><td>Player {{player}}</td><td "
      "class=\"number\">{{best}}</td><td class=\"number\">{{games}}</td><td>{{time}}</td></tr>\n";
const std::string verifiedTemplate = "<h2>Verified scores</h2>\n<p>{{players}} {{have}} a verified game: the "
                                     "server played it again on the game's rules and it ended as it said. "
                                     "Download a replay and watch it with <code>snake-tavrin --replay "
                                     "FILE</code>.</p>\n";
const std::string verifiedEmptyTemplate = "<p>No verified scores yet.</p>\n";
const std::string verifiedTableTemplate
    = "<div class=\"board\"><table>\n<tr><th class=\"number\">Rank</th><th>Player</th><th class=\"number\">Score</th>"
      "<th>Game type</th><th class=\"number\">Level</th><th class=\"number\">Games</th><th>Best on "
      "(UTC)</th><th>Replay</th></tr>\n";
// Has to end exactly as watchedRowEnd does, because verifiedScores() counts back by that length to
// put the watch link into the last cell.
const std::string verifiedRowTemplate
    = "<tr><td class=\"number\">{{rank}}</td><td>Player {{player}}</td><td "
      "class=\"number\">{{best}}</td><td>{{type}}</td><td class=\"number\">{{level}}</td><td "
      "class=\"number\">{{games}}</td><td>{{time}}</td><td><a href=\"{{link}}\" "
      "download=\"{{file}}\">download</a></td></tr>\n";
// Where the server serves the web game, each verified game is watched in the
// page too, with the window's keys (Space holds, the right arrow steps, + and
// - set the pace).
const std::string watchedRowEnd = "</td></tr>\n";
const std::string watchCellTemplate = " <a href=\"/play/?watch={{player}}\" class=\"watch\">watch</a>";
// Has no places to fill, so unverifiedClaims() uses it as it stands. A place added here would
// reach the reader unfilled.
const std::string unverifiedTemplate = "<h2>Unverified scores</h2>\n<p>Scores a game reported with no replay that "
                                       "verifies them: not ranked above, and not checked by anyone.</p>\n";
const std::string unverifiedEmptyTemplate = "<p>None.</p>\n";
const std::string unverifiedTableTemplate
    = "<div class=\"board\"><table>\n<tr><th>Player</th><th class=\"number\">Claimed "
      "score</th><th class=\"number\">Games</th><th>Claimed on (UTC)</th></tr>\n";
const std::string unverifiedRowTemplate
    = "<tr><td>Player {{player}}</td><td class=\"number\">{{best}}</td><td class=\"number\">{{games}}</td><td>{{time}}"
      "</td></tr>\n";
const std::string tableEnd = "</table></div>\n";
const std::string verifiedOnlyTemplate = "<p>This server shows verified scores only.</p>\n";
const std::string endTemplate = "</body>\n</html>\n";
const std::string playTemplate = "<p class=\"play\"><a href=\"/play/\">Play Snake Tavrin in your browser</a></p>\n";

} // namespace

// Goes over the input once and never over its own output, so the ampersand of a replacement is not
// escaped again: "a&b" grows from 3 characters to 7. Both kinds of quote are replaced because
// values also land inside attributes, such as the link of a verified row. Other bytes, those of
// UTF-8 text included, pass unchanged.
std::string escapedHtml(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Copies the page up to each place, then the escaped value of that name, and goes on after the
// closing braces. In "a{{b}}c" open is 1 and close is 4, so the name has 4 - 1 - 2 = 1 character
// and the search resumes at 6. Values are not searched for places, so braces within one stay plain
// text. If a name is listed twice, the first value counts.
std::string fillTemplate(const std::string& page, const std::vector<std::pair<std::string, std::string>>& values)
{
    std::string filled;
    filled.reserve(page.size() + 64);
    std::size_t at = 0;
    for (;;) {
        auto open = page.find("{{", at);
        if (open == std::string::npos)
            break;
        auto close = page.find("}}", open + 2);
        assert(close != std::string::npos && "a template's place is not closed");
        filled.append(page, at, open - at);
        // A view into page, compared without copying; page is not changed while it is in use.
        std::string_view name(page.data() + open + 2, close - open - 2);
        bool found = false;
        for (const auto& [key, value] : values) {
            if (key == name) {
                filled += escapedHtml(value);
                found = true;
                break;
            }
        }
        // A mistake in a template or its list of values stops a debug build here. With NDEBUG the
        // assert is gone, the place is left empty, and the cast keeps found from being reported as
        // unused.
        assert(found && "a template's place has no value");
        (void)found;
        at = close + 2;
    }
    // The rest after the last place, or the whole page if it has none.
    filled.append(page, at, std::string::npos);
    return filled;
}

std::string errorCodeJson(int code)
{
    rapidjson::StringBuffer buffer;
    JsonWriter json(buffer);
    json.StartObject();
    member(json, protocol::member::errorCode, code);
    json.EndObject();
    return written(buffer);
}

// The id is written as a JSON string even if it consists of digits, since the string overload of
// member() takes it.
std::string playerIdJson(const std::string& id)
{
    rapidjson::StringBuffer buffer;
    JsonWriter json(buffer);
    json.StartObject();
    member(json, protocol::member::errorCode, 0);
    member(json, protocol::member::playerId, id);
    json.EndObject();
    return written(buffer);
}

// Unlike the other answers, this one carries no error code, just the switch.
std::string adsSwitchJson(int show)
{
    rapidjson::StringBuffer buffer;
    JsonWriter json(buffer);
    json.StartObject();
    member(json, protocol::member::show, show);
    json.EndObject();
    return written(buffer);
}

std::string promotionJson(const std::string& link, const std::string& image)
{
    rapidjson::StringBuffer buffer;
    JsonWriter json(buffer);
    json.StartObject();
    member(json, protocol::member::errorCode, 0);
    member(json, protocol::member::url, link);
    member(json, protocol::member::focusImage, image);
    json.EndObject();
    return written(buffer);
}

namespace {

// Writes one array of entries, empty if the board is. The rank is the position in board.top,
// counted from 1, so the board must come sorted, and equal scores still get different ranks.
void boardRows(JsonWriter& json, const char* name, const Leaderboard& board, bool withReplays)
{
    json.Key(name);
    json.StartArray();
    std::int64_t rank = 0;
    for (const LeaderboardEntry& entry : board.top) {
        json.StartObject();
        member(json, protocol::member::rank, ++rank);
        member(json, protocol::member::player, entry.number);
        member(json, protocol::member::best, entry.best);
        member(json, protocol::member::games, entry.games);
        member(json, protocol::member::time, entry.bestTime);
        // A negative level marks an entry without level and game type, as on a board that does not
        // tell them; both members are then left out rather than written with a made-up value.
        if (entry.level >= 0) {
            member(json, protocol::member::level, entry.level);
            member(json, protocol::member::gameType, entry.gameType);
        }
        if (withReplays)
            member(json, protocol::member::replay, verifiedReplayLink(entry.number));
        json.EndObject();
    }
    json.EndArray();
}

// Writes into an object the caller has already opened, which lets leaderboardJson() use it for the
// outer board and for the nested verified one.
void boardMembers(JsonWriter& json, const Leaderboard& board, bool withReplays)
{
    member(json, protocol::member::players, board.players);
    boardRows(json, protocol::member::top, board, withReplays);
}

} // namespace

// The position in the list is the game type's number, so a new name belongs at the end. Numbers
// outside 0 to 5 still get a readable text: 6 gives "type 6".
std::string gameTypeName(int gameType)
{
    static const char* const names[] = { "Classic", "Box", "Tunnel", "Mill", "Rails", "Apartment" };
    if (gameType < 0 || gameType >= static_cast<int>(std::size(names)))
        return "type " + std::to_string(gameType);
    return names[gameType];
}

// Keeps the rows of all that the verified board does not account for, in their order. With a
// verified best of 50, a row of 50 is dropped and one of 60 stays as a claim. A player missing
// from verified.top counts as having no verified game, so that board must reach far enough to
// cover the players in all.top.
Leaderboard unverifiedScores(const Leaderboard& all, const Leaderboard& verified)
{
    // A verified game counts on the board of all scores as its update
    // would: a best no higher than the player's verified best is theirs.
    std::unordered_map<std::int64_t, std::int64_t> verifiedBest;
    // emplace keeps the first entry of a number, should one come twice.
    for (const LeaderboardEntry& entry : verified.top)
        verifiedBest.emplace(entry.number, entry.best);
    Leaderboard claims;
    for (const LeaderboardEntry& entry : all.top) {
        auto found = verifiedBest.find(entry.number);
        if (found == verifiedBest.end() || found->second < entry.best)
            claims.top.push_back(entry);
    }
    // Counts the claims listed here, not the players of the whole board.
    claims.players = static_cast<std::int64_t>(claims.top.size());
    return claims;
}

// Shared by the JSON and the page, so both give the same link for a player.
std::string verifiedReplayLink(std::int64_t number)
{
    return protocol::path::verifiedReplays + std::to_string(number);
}

// The board of all scores sits at the top level, with the verified one in an object of its own and
// the claims in a bare array. Only the verified entries carry replay links.
std::string leaderboardJson(const Leaderboard& board, const Leaderboard& verified, const Leaderboard& unverified)
{
    rapidjson::StringBuffer buffer;
    JsonWriter json(buffer);
    json.StartObject();
    boardMembers(json, board, false);
    json.Key(protocol::member::verified);
    json.StartObject();
    boardMembers(json, verified, true);
    json.EndObject();
    // boardRows() alone, without the count of players that boardMembers() would add.
    boardRows(json, protocol::member::unverified, unverified, false);
    json.EndObject();
    return written(buffer);
}

// The error code repeats the verdict as 0 or 1. The score is read through verdict.game only when
// verified() holds; otherwise the reason takes its place.
std::string verdictJson(const verify::Verdict& verdict)
{
    rapidjson::StringBuffer buffer;
    JsonWriter json(buffer);
    json.StartObject();
    member(json, protocol::member::errorCode, verdict.verified() ? 0 : 1);
    json.Key(protocol::member::verified);
    json.Bool(verdict.verified());
    if (verdict.verified())
        member(json, protocol::member::score, verdict.game->score);
    else
        member(json, protocol::member::reason, verdict.reason);
    json.EndObject();
    return written(buffer);
}

// Shares the error code and reason of a refused verdict but leaves out the verified member, as
// nothing has been decided about the game.
std::string tryLaterJson()
{
    rapidjson::StringBuffer buffer;
    JsonWriter json(buffer);
    json.StartObject();
    member(json, protocol::member::errorCode, 1);
    member(json, protocol::member::reason, std::string("try later"));
    json.EndObject();
    return written(buffer);
}

std::string healthJson(bool storeAnswers)
{
    rapidjson::StringBuffer buffer;
    JsonWriter json(buffer);
    json.StartObject();
    member(json, protocol::member::errorCode, storeAnswers ? 0 : 1);
    member(json, protocol::member::store, std::string(storeAnswers ? "ok" : "failed"));
    json.EndObject();
    return written(buffer);
}

namespace {

// The introduction comes even with an empty board. The size it names is the constant
// leaderboardSize, the most the list is meant to show, not the number of rows present.
std::string plainScores(const Leaderboard& board)
{
    std::string page = fillTemplate(introTemplate,
        { { "players", std::to_string(board.players) }, { "have", board.players == 1 ? "player has" : "players have" },
            { "size", std::to_string(leaderboardSize) } });
    if (board.top.empty())
        return page + emptyTemplate;
    page += tableTemplate;
    std::int64_t rank = 0;
    // The rank goes up inside the list of values, once a row, so the first row gets 1.
    for (const LeaderboardEntry& entry : board.top)
        page += fillTemplate(rowTemplate,
            { { "rank", std::to_string(++rank) }, { "player", std::to_string(entry.number) },
                { "best", std::to_string(entry.best) }, { "games", std::to_string(entry.games) },
                { "time", isoTime(entry.bestTime) } });
    return page + tableEnd;
}

// Fills the verified section; playable says whether each row gets a watch link beside its
// download.
std::string verifiedScores(const Leaderboard& verified, bool playable)
{
    std::string page = fillTemplate(verifiedTemplate,
        { { "players", std::to_string(verified.players) },
            { "have", verified.players == 1 ? "player has" : "players have" } });
    if (verified.top.empty())
        return page + verifiedEmptyTemplate;
    page += verifiedTableTemplate;
    std::int64_t rank = 0;
    for (const LeaderboardEntry& entry : verified.top) {
        std::string row = fillTemplate(verifiedRowTemplate,
            { { "rank", std::to_string(++rank) }, { "player", std::to_string(entry.number) },
                { "best", std::to_string(entry.best) }, { "type", gameTypeName(entry.gameType) },
                { "level", std::to_string(entry.level) }, { "games", std::to_string(entry.games) },
                { "time", isoTime(entry.bestTime) }, { "link", verifiedReplayLink(entry.number) },
                { "file", verifiedReplayFileName(entry.number) } });
        // Inserts the link just before the closing tags, 11 characters with the line break, so
        // that it shares the last cell with the download. It goes in after the row is filled,
        // because as a value its markup would have been escaped.
        if (playable)
            row.insert(row.size() - watchedRowEnd.size(),
                fillTemplate(watchCellTemplate, { { "player", std::to_string(entry.number) } }));
        page += row;
    }
    return page + tableEnd;
}

// The rows have no rank, and the table no heading for one, since claims are not ranked.
std::string unverifiedClaims(const Leaderboard& unverified)
{
    std::string page = unverifiedTemplate;
    if (unverified.top.empty())
        return page + unverifiedEmptyTemplate;
    page += unverifiedTableTemplate;
    for (const LeaderboardEntry& entry : unverified.top)
        page += fillTemplate(unverifiedRowTemplate,
            { { "player", std::to_string(entry.number) }, { "best", std::to_string(entry.best) },
                { "games", std::to_string(entry.games) }, { "time", isoTime(entry.bestTime) } });
    return page + tableEnd;
}

} // namespace

// The name the browser is offered for a downloaded replay: player 12 gives "player-12.strp".
std::string verifiedReplayFileName(std::int64_t number)
{
    return "player-" + std::to_string(number) + ".strp";
}

// Which boards matter depends on the view: board is read for Mixed only and unverified for Trusted
// only, while the verified scores are in each of them.
std::string leaderboardPage(
    const Leaderboard& board, const Leaderboard& verified, const Leaderboard& unverified, BoardView view, bool playable)
{
    // With no values to fill in, this yields the head of the page unchanged; each return below has
    // to add endTemplate to close it.
    std::string page = fillTemplate(pageTemplate, {});
    // A link of the page's own scheme and host, whatever proxy is before it.
    if (playable)
        page += playTemplate;
    switch (view) {
    case BoardView::Trusted:
        // The verified scores rank; the claims are listed apart, under them.
        return page + verifiedScores(verified, playable) + unverifiedClaims(unverified) + endTemplate;
    case BoardView::Mixed:
        return page + plainScores(board) + verifiedScores(verified, playable) + endTemplate;
    case BoardView::VerifiedOnly:
        // The board of all scores is not shown at all: its every row may be
        // a claim nobody checked.
        break;
    }
    // Outside the switch, so that a value matching no case also ends here, with the view that
    // shows the least.
    return page + verifiedOnlyTemplate + verifiedScores(verified, playable) + endTemplate;
}

} // namespace server
