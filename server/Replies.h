// The bodies the game server answers with: JSON for the game, the
// leaderboard's page for a browser.
#pragma once

#include "server/ScoreStore.h"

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
// {"players":N,"top":[{"rank":..,"player":..,"best":..,"games":..,"time":..},...]}
std::string leaderboardJson(const Leaderboard& board);
// {"ec":0,"store":"ok"} or {"ec":1,"store":"failed"}
std::string healthJson(bool storeAnswers);
std::string leaderboardPage(const Leaderboard& board);

// `page` with every "{{name}}" replaced by its value, HTML-escaped; a name
// with no value is a fault of the page, not of the request.
std::string fillTemplate(const std::string& page, const std::vector<std::pair<std::string, std::string>>& values);
std::string escapedHtml(const std::string& text);

} // namespace server
