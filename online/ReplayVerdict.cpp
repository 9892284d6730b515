#include "online/ReplayVerdict.h"

#include "online/ServerReply.h"
#include "protocol/GameProtocol.h"

#include <rapidjson/document.h>

namespace {

// The queue-full answer comes with this status, whatever its body holds.
constexpr long serviceUnavailable = 503;
// And this one when the address has claimed its share of the server's time.
constexpr long tooManyRequests = 429;
// What a full queue says in "reason", when the status is lost on the way.
constexpr const char* tryLaterReason = "try later";

// Control bytes could forge lines in the log, and a long text would flood it.
std::string printableReason(const std::string& text)
{
    std::string reason;
    for (char c : text.substr(0, longestVerdictReason)) {
        auto byte = static_cast<unsigned char>(c);
        reason += byte < 0x20 || byte == 0x7F ? '?' : c;
    }
    return reason;
}

std::string statusText(const engine::HttpResponse& response)
{
    return "status " + std::to_string(response.status);
}

} // namespace

engine::Result<ReplayVerdict> replayVerdictInReply(const engine::HttpResponse* response)
{
    if (!response || response->status == 0) {
        std::string why = response && !response->errorMessage.empty() ? " (" + response->errorMessage + ")" : "";
        return engine::makeError("replay: no reply from the game server" + why);
    }
    if (response->status == serviceUnavailable || response->status == tooManyRequests)
        return ReplayVerdict { ReplayVerdict::Kind::TryLater, 0, response->retryAfter, tryLaterReason };
    // A refusal may come with a status of its own: the body is read whatever
    // the status says.
    rapidjson::Document reply;
    reply.Parse<rapidjson::kParseIterativeFlag>(response->body.data(), response->body.size());
    if (reply.HasParseError() || !reply.IsObject())
        return engine::makeError(
            "replay: the game server's reply (" + statusText(*response) + ") is not a JSON object");
    auto verified = reply.FindMember(protocol::member::verified);
    bool saysVerified = verified != reply.MemberEnd() && verified->value.IsBool() && verified->value.GetBool();
    if (replySucceeded(reply)) {
        auto score = intMember(reply, protocol::member::score);
        if (saysVerified && score && response->succeeded)
            return ReplayVerdict { ReplayVerdict::Kind::Verified, *score, 0, {} };
        return engine::makeError(
            "replay: the game server's reply (" + statusText(*response) + ") is neither a verdict nor a refusal");
    }
    auto reason = stringMember(reply, protocol::member::reason);
    // The server's store failing answers {"ec":1} too, but with a failure's
    // status: the player is not unknown, the game was just not kept.
    if (!reason && response->status >= 500)
        return engine::makeError("replay: the game server could not take the game (" + statusText(*response) + ")");
    if (!reason)
        return ReplayVerdict { ReplayVerdict::Kind::UnknownPlayer, 0, 0, {} };
    if (*reason == tryLaterReason)
        return ReplayVerdict { ReplayVerdict::Kind::TryLater, 0, response->retryAfter, tryLaterReason };
    return ReplayVerdict { ReplayVerdict::Kind::Refused, 0, 0, printableReason(*reason) };
}

std::string describeReplayVerdict(const engine::Result<ReplayVerdict>& verdict)
{
    if (!verdict)
        return verdict.error() + "; the game stays unverified";
    switch (verdict->kind) {
    case ReplayVerdict::Kind::Verified:
        return "replay: the game server verified the game of " + std::to_string(verdict->score) + " points";
    case ReplayVerdict::Kind::Refused:
        return "replay: the game server refused the game: " + verdict->reason;
    case ReplayVerdict::Kind::TryLater:
        return "replay: the game server is busy (try later); the game is sent again later";
    case ReplayVerdict::Kind::UnknownPlayer:
        return "replay: the game server knows no player of this id; the game stays unverified";
    }
    return {};
}
