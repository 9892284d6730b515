// How every reply of the game server is read: the transfer must have
// succeeded, the body must be a JSON object, and a member is taken only with
// the type the handler expects. Anything else is the handler's failure path.
#pragma once

#include "engine/HttpClient.h"

#include <cstddef>
#include <optional>
#include <rapidjson/document.h>
#include <string>

// Null when there was no reply, the transfer failed, or the body is not a
// JSON object. Nesting is parsed without recursion, so depth cannot hurt.
std::optional<rapidjson::Document> parseReply(const engine::HttpResponse* response);

// "ec" absent counts as 0, which is success; an "ec" that is not an integer
// is no success.
bool replySucceeded(const rapidjson::Document& reply);

// The member when it is there with that type.
std::optional<std::string> stringMember(const rapidjson::Document& reply, const char* name);
std::optional<int> intMember(const rapidjson::Document& reply, const char* name);

// A player id is a short token; anything longer is no id of our server's.
inline constexpr std::size_t longestPlayerId = 128;

// The id a reply to "getid" hands out: the reply succeeded and "_id" is a
// string of 1 to longestPlayerId bytes.
std::optional<std::string> playerIdInReply(const engine::HttpResponse* response);
// Whether a reply of the ads switch says "show" 1.
bool adsSwitchOnInReply(const engine::HttpResponse* response);
