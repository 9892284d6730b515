// How every reply of the game server is read: the transfer must have
// succeeded, the body must be a JSON object, and a member is taken only with
// the type the handler expects. Anything else is the handler's failure path.
#pragma once

#include "engine/HttpClient.h"
#include "engine/Ref.h"

#include <functional>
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

// Sends a GET whose reply handler receives the client and the response.
using ReplyHandler = std::function<void(engine::HttpClient*, const engine::HttpResponse*)>;
void sendServerRequest(std::string url, std::string tag, ReplyHandler handler);

// The same, with the reply going to a member handler of `owner`; the request
// keeps the owner alive until its reply has been handled.
template <typename Owner>
void sendServerRequest(std::string url, std::string tag, Owner* owner,
    void (Owner::*handler)(engine::HttpClient*, const engine::HttpResponse*))
{
    engine::RefPtr<Owner> self(owner);
    sendServerRequest(std::move(url), std::move(tag),
        [self, handler](engine::HttpClient* client, const engine::HttpResponse* response) {
            (self.get()->*handler)(client, response);
        });
}
