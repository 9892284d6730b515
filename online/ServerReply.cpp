#include "online/ServerReply.h"

#include "engine/Director.h"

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
    auto ec = reply.FindMember("ec");
    if (ec == reply.MemberEnd())
        return true;
    return ec->value.IsInt() && ec->value.GetInt() == 0;
}

std::optional<std::string> stringMember(const rapidjson::Document& reply, const char* name)
{
    auto member = reply.FindMember(name);
    if (member == reply.MemberEnd() || !member->value.IsString())
        return std::nullopt;
    return std::string(member->value.GetString(), member->value.GetStringLength());
}

std::optional<int> intMember(const rapidjson::Document& reply, const char* name)
{
    auto member = reply.FindMember(name);
    if (member == reply.MemberEnd() || !member->value.IsInt())
        return std::nullopt;
    return member->value.GetInt();
}

void sendServerRequest(std::string url, std::string tag, ReplyHandler handler)
{
    engine::HttpClient& client = engine::Director::instance().httpClient();
    engine::HttpClient* sender = &client;
    client.send({ std::move(url), std::move(tag),
        [sender, handler = std::move(handler)](const engine::HttpResponse& response) { handler(sender, &response); } });
}
