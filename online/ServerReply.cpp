/*
 * Reads the game server's JSON replies into optionals, so that a handler meets a bad reply as an
 * empty value. parseReply settles whether there is an object at all; the other functions look
 * members up in it, which RapidJSON allows on an object only.
 */
#include "online/ServerReply.h"

#include "protocol/GameProtocol.h"

std::optional<rapidjson::Document> parseReply(const engine::HttpResponse* response)
{
    if (!response || !response->succeeded)
        return std::nullopt;
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(response->body.data(), response->body.size());
    if (document.HasParseError() || !document.IsObject())
        return std::nullopt;
    return document;
}

bool replySucceeded(const rapidjson::Document& reply)
{
    auto ec = reply.FindMember(protocol::member::errorCode);
    if (ec == reply.MemberEnd())
        return true;
    return ec->value.IsInt() && ec->value.GetInt() == 0;
}

std::optional<std::string> stringMember(const rapidjson::Document& reply, const char* name)
{
    auto member = reply.FindMember(name);
    if (member == reply.MemberEnd() || !member->value.IsString())
        return std::nullopt;
    // Copied by its length, since a JSON string may hold a zero byte, and so that the text
    // outlives the document.
    return std::string(member->value.GetString(), member->value.GetStringLength());
}

std::optional<int> intMember(const rapidjson::Document& reply, const char* name)
{
    auto member = reply.FindMember(name);
    // A fraction, or a number beyond int such as 3000000000, counts as absent.
    if (member == reply.MemberEnd() || !member->value.IsInt())
        return std::nullopt;
    return member->value.GetInt();
}

std::optional<std::string> playerIdInReply(const engine::HttpResponse* response)
{
    auto reply = parseReply(response);
    if (!reply || !replySucceeded(*reply))
        return std::nullopt;
    auto uid = stringMember(*reply, protocol::member::playerId);
    if (!uid || uid->empty() || uid->size() > longestPlayerId)
        return std::nullopt;
    return uid;
}

bool adsSwitchOnInReply(const engine::HttpResponse* response)
{
    auto reply = parseReply(response);
    // An empty optional never equals 1, so a missing or mistyped "show" means no.
    return reply && intMember(*reply, protocol::member::show) == 1;
}
