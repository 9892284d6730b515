// What the game and its server say to each other: the ports, the paths, the
// names of the parameters a game sends and of the members its replies hold.
// The game's online side and the server both read them here, so the two
// cannot drift apart.
#pragma once

namespace protocol {

namespace port {
inline constexpr int id = 7777; // player ids, scores and the leaderboard
inline constexpr int adsSwitch = 6789;
inline constexpr int promotion = 8989; // the promotion and its image
} // namespace port

namespace path {
inline constexpr const char* getId = "/getid";
inline constexpr const char* update = "/update";
inline constexpr const char* leaderboard = "/leaderboard";
inline constexpr const char* leaderboardPage = "/";
inline constexpr const char* health = "/health";
inline constexpr const char* noop = "/noop"; // answers and does nothing: the HTTP side's ceiling
inline constexpr const char* adsSwitch = "/getAds";
inline constexpr const char* promotion = "/ads";
inline constexpr const char* promotionImages = "/promo/"; // followed by the image's file name
// POST, after an update: the finished game's replay as the body, under the
// same "_id"; answered once the server has played it again.
inline constexpr const char* replay = "/replay";
// GET, followed by a player's number: that player's best verified game.
inline constexpr const char* verifiedReplays = "/replay/";
} // namespace path

namespace parameter {
inline constexpr const char* playerId = "_id";
inline constexpr const char* bestScore = "best_score";
inline constexpr const char* appId = "appid";
inline constexpr const char* platform = "platform";
inline constexpr const char* gameId = "gameId";
} // namespace parameter

namespace member {
inline constexpr const char* errorCode = "ec"; // 0 on success; absent counts as 0
inline constexpr const char* playerId = "_id";
inline constexpr const char* show = "show";
inline constexpr const char* url = "url";
inline constexpr const char* focusImage = "focusImage";
inline constexpr const char* players = "players";
inline constexpr const char* top = "top";
inline constexpr const char* rank = "rank";
inline constexpr const char* player = "player";
inline constexpr const char* best = "best";
inline constexpr const char* games = "games";
inline constexpr const char* time = "time";
inline constexpr const char* store = "store";
inline constexpr const char* verified = "verified"; // the leaderboard of verified games; true in a replay's verdict
inline constexpr const char* score = "score";
inline constexpr const char* reason = "reason"; // why a replay was refused, "replay: ..."
inline constexpr const char* replay = "replay"; // a verified board's row: where its replay is downloaded
inline constexpr const char* level = "level"; // a verified board's row: its best game's level
inline constexpr const char* gameType = "gameType"; // a verified board's row: its best game's type, 0 to 5
// The leaderboard's claims no replay backs, apart from "top" and in its row shape.
inline constexpr const char* unverified = "unverified";
} // namespace member

// The highest score a game can reach; the server refuses any above it.
inline constexpr long long highestScore = 99'999'999;

// The largest replay the server takes: four hours of play, the longest it
// plays again, fit many times over.
inline constexpr long long largestReplay = 256 * 1024;

} // namespace protocol
