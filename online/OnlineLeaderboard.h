// The game server's leaderboard as the desktop's leaderboard box shows it:
// the best players, by the numbers the server gives them, and where the
// player stands among them. Asked for and read as every reply of the game
// server is (ServerReply).
#pragma once

#include "engine/HttpClient.h"
#include "engine/Result.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct OnlineLeaderboard {
    struct Row {
        std::int64_t rank = 0;
        std::int64_t player = 0;
        std::int64_t best = 0;
        std::int64_t games = 0;
        // The game type and level of the best game, where the server's row
        // gives them.
        std::optional<std::int64_t> gameType;
        std::optional<std::int64_t> level;
    };
    // Players who have finished a game, and the best of them, best first.
    std::int64_t players = 0;
    std::vector<Row> top;

    // The line above the rows.
    static std::string columnHeaders();
    // Rows shown in the box.
    static constexpr std::size_t shownRows = 10;

    // The reply of the server's "/leaderboard": {"players":N,"top":[{"rank",
    // "player","best","games","gameType","level",...}]}; a row's game type
    // and level may be missing; members it does not use are ignored. No
    // reply, a failed transfer or a body that is no JSON object is an error.
    [[nodiscard]] static engine::Result<OnlineLeaderboard> read(const engine::HttpResponse* response);
    // The player's public number: the digits before the "-" of the id the
    // server issued; empty for an id of any other form (none yet).
    static std::optional<std::int64_t> playerNumberOf(std::string_view playerId);
    // The part of the box about the server: the top ten under a line of
    // column headers (a dash for a game type or level the server did not
    // give), then the player's number and rank, or that the player is not
    // among the players listed.
    std::string format(std::optional<std::int64_t> playerNumber) const;

    // Asks the game server for its leaderboard; `done` gets the box's part
    // about the server for the player with that id, or an empty text (with
    // a log line) when the server does not answer or its reply is no
    // leaderboard. Main thread only, as every reply is.
    using Done = std::function<void(const std::string& onlinePart)>;
    static void fetch(const std::string& playerId, Done done);
};
