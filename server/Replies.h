// The bodies the game server answers with: JSON for the game, the
// leaderboard's page for a browser.
#pragma once

#include "server/ScoreStore.h"
#include "verify/ReplayVerifier.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace server {

inline constexpr int leaderboardSize = 100;

// {"ec":CODE}
std::string errorCodeJson(int code);
// {"ec":0,"_id":"ID"}
std::string playerIdJson(const std::string& id);
// {"show":N}
std::string adsSwitchJson(int show);
// {"ec":0,"url":"LINK","focusImage":"IMAGE"}, every control character and
// quote escaped as JSON requires.
std::string promotionJson(const std::string& link, const std::string& image);
// {"players":N,"top":[{"rank":..,"player":..,"best":..,"games":..,"time":..},...],
//  "verified":{"players":M,"top":[{... as above,"level":..,"gameType":..,"replay":"/replay/N"},...]},
//  "unverified":[{... as in "top"},...]}; a row of a verified board has its
//  best game's level and type, in "top" too when that is the verified board.
std::string leaderboardJson(const Leaderboard& board, const Leaderboard& verified, const Leaderboard& unverified);
// The rows of `all` that no verified game backs: players with no verified
// game, or whose best is above their verified best; `players` counts them.
Leaderboard unverifiedScores(const Leaderboard& all, const Leaderboard& verified);
// "Classic", "Box", ... as the game's menu names them.
std::string gameTypeName(int gameType);
// Where a player's best verified game's replay is downloaded, and the file
// name it is saved under.
std::string verifiedReplayLink(std::int64_t number);
std::string verifiedReplayFileName(std::int64_t number);
// A replay's verdict: {"ec":0,"verified":true,"score":N} or
// {"ec":1,"verified":false,"reason":"replay: ..."}.
std::string verdictJson(const verify::Verdict& verdict);
// {"ec":1,"reason":"try later"}
std::string tryLaterJson();
// {"ec":0,"store":"ok"} or {"ec":1,"store":"failed"}
std::string healthJson(bool storeAnswers);
// What the board a game and the page show ranks.
enum class BoardView {
    Trusted, // verified scores; the unverified ones apart
    Mixed, // every score, the verified ones apart as well
    VerifiedOnly, // verified scores; the unverified ones nowhere
};
// The page: with Trusted, the verified scores with their type, level and
// replay's download, then the unverified claims; with Mixed, every score,
// then the verified ones; with VerifiedOnly, the verified ones alone.
// With `playable` (the server serves the web game at /play), the page links
// to it.
std::string leaderboardPage(const Leaderboard& board, const Leaderboard& verified, const Leaderboard& unverified,
    BoardView view, bool playable = false);

// `page` with every "{{name}}" replaced by its value, HTML-escaped; a name
// with no value is a fault of the page, not of the request.
std::string fillTemplate(const std::string& page, const std::vector<std::pair<std::string, std::string>>& values);
std::string escapedHtml(const std::string& text);

} // namespace server
