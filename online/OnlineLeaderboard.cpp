/*
 * Turns the game server's leaderboard reply into the text shown in the host's box. A fetch first
 * takes the player's number from the id, then sends the request; the reply passes through read,
 * which checks the JSON and fills the rows, and format, which lays them out. A reply that fails a
 * required check yields an error and no partial board, and fetch turns that into a log line and an
 * empty text, so the callback runs on failure as well as on success.
 */
#include "online/OnlineLeaderboard.h"

#include "engine/Director.h"
#include "engine/Log.h"
#include "host/DesktopHost.h"
#include "host/FigureColumns.h"
#include "online/ServerLinks.h"
#include "online/ServerReply.h"
#include "protocol/GameProtocol.h"

#include <charconv>
#include <memory>
#include <rapidjson/document.h>
#include <utility>

using figure_columns::gap;
using figure_columns::padded;

namespace {

// Takes only a non-negative integer that fits 64 bits. A missing member, 3.5, "7" or -1 gives
// false and leaves `out` as it was.
bool readCount(const rapidjson::Value& object, const char* name, std::int64_t& out)
{
    auto member = object.FindMember(name);
    if (member == object.MemberEnd() || !member->value.IsInt64() || member->value.GetInt64() < 0)
        return false;
    out = member->value.GetInt64();
    return true;
}

// A row's member that servers before the verified board did not send.
std::optional<std::int64_t> readOptionalCount(const rapidjson::Value& object, const char* name)
{
    // A malformed value counts as absent too: a level of -1 becomes nullopt and the row is kept.
    std::int64_t value = 0;
    if (!readCount(object, name, value))
        return std::nullopt;
    return value;
}

} // namespace

engine::Result<OnlineLeaderboard> OnlineLeaderboard::read(const engine::HttpResponse* response)
{
    auto reply = parseReply(response);
    if (!reply)
        return engine::makeError("online leaderboard: no reply, or the reply is not a JSON object");
    const rapidjson::Document& document = *reply;
    OnlineLeaderboard board;
    if (!readCount(document, protocol::member::players, board.players))
        return engine::makeError("online leaderboard: \"players\" is not a count");
    auto top = document.FindMember(protocol::member::top);
    if (top == document.MemberEnd() || !top->value.IsArray())
        return engine::makeError("online leaderboard: \"top\" is not a list");
    for (const auto& item : top->value.GetArray()) {
        Row row;
        // One bad row rejects the whole reply. The row is not yet in `top`, hence the + 1: after
        // two good rows the message names entry 3.
        if (!item.IsObject() || !readCount(item, protocol::member::rank, row.rank)
            || !readCount(item, protocol::member::player, row.player)
            || !readCount(item, protocol::member::best, row.best)
            || !readCount(item, protocol::member::games, row.games))
            return engine::makeError("online leaderboard: entry " + std::to_string(board.top.size() + 1)
                + " of \"top\" lacks a rank, a player, a best score or a count of games");
        // The verified board's rows say which game type and level the best
        // game was played in.
        row.gameType = readOptionalCount(item, protocol::member::gameType);
        row.level = readOptionalCount(item, protocol::member::level);
        board.top.push_back(row);
    }
    return board;
}

// "12-ab" gives 12; "-ab", "12-" and "12" give nothing, since both sides of the first dash must be
// filled.
std::optional<std::int64_t> OnlineLeaderboard::playerNumberOf(std::string_view playerId)
{
    std::size_t dash = playerId.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == playerId.size())
        return std::nullopt;
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(playerId.data(), playerId.data() + dash, number);
    // Parsing must stop exactly at the dash: "1x-ab" stops early and is turned down, as is a
    // number too large for 64 bits.
    if (error != std::errc() || end != playerId.data() + dash || number < 0)
        return std::nullopt;
    return number;
}

std::string OnlineLeaderboard::columnHeaders()
{
    // Padded as the rows are, so that each header stands over its column.
    return padded("#", 2) + gap(3) + padded("Player", 6) + gap(2) + padded("Best", 8) + gap(2) + padded("Level", 5)
        + gap(3) + "Game type\n";
}

std::string OnlineLeaderboard::format(std::optional<std::int64_t> playerNumber) const
{
    std::string text = "Online, " + std::to_string(players) + (players == 1 ? " player\n" : " players\n");
    if (top.empty())
        text += "No scores yet.\n";
    else
        text += columnHeaders();
    for (std::size_t i = 0; i < top.size() && i < shownRows; ++i) {
        const Row& row = top[i];
        // The point and gap(2) together match the header's gap(3). Types read from a reply are
        // never negative, so only 0 and 1 reach gameTypeName and the narrowing cast loses nothing;
        // type 5 reads "Game type 5".
        text += padded(row.rank, 2) + "." + gap(2) + padded(row.player, 6) + gap(2) + padded(row.best, 8) + gap(2)
            + padded(row.level ? std::to_string(*row.level) : "-", 5) + gap(3)
            + (!row.gameType             ? std::string("-")
                    : *row.gameType <= 1 ? DesktopHost::gameTypeName(static_cast<int>(*row.gameType))
                                         : "Game type " + std::to_string(*row.gameType))
            + "\n";
    }
    if (!playerNumber)
        return text + "\nYou have no player number yet: the server gives one with your first game.";
    text += "\nYou are player " + std::to_string(*playerNumber);
    // Searches every row received, not just those displayed: with 25 rows, a player in the 14th is
    // still told the rank.
    for (const Row& row : top) {
        if (row.player == *playerNumber)
            return text + ", at rank " + std::to_string(row.rank) + ".";
    }
    return text + ", not among the best " + std::to_string(top.size()) + ".";
}

void OnlineLeaderboard::fetch(const std::string& playerId, Done done)
{
    // Worked out before sending, so the reply handler holds its own number and not a reference to
    // the caller's string, which may be gone by then.
    std::optional<std::int64_t> playerNumber = playerNumberOf(playerId);
    engine::Director::instance().httpClient().send({ endpointLink(protocol::port::id, protocol::path::leaderboard),
        "LEADERBOARD", [playerNumber, done = std::move(done)](const engine::HttpResponse& response) {
            // Checked ahead of read so that an unreachable server is logged as information, while
            // an unusable reply is logged as a warning.
            if (!response.succeeded) {
                LOG_INFO("leaderboard: the server does not answer (%s); the local scores are shown alone",
                    response.errorMessage.c_str());
                done({});
                return;
            }
            auto board = read(&response);
            if (!board) {
                LOG_WARNING("%s", board.error().c_str());
                done({});
                return;
            }
            done(board->format(playerNumber));
        } });
}
