// Sending a GET through the director's HTTP client, with the reply handed to
// a handler that also receives the client.
#pragma once

#include "engine/HttpClient.h"
#include "engine/Ref.h"

#include <functional>
#include <string>

namespace engine {

using ReplyHandler = std::function<void(HttpClient*, const HttpResponse*)>;
void sendGet(std::string url, std::string tag, ReplyHandler handler);

// The same, with the reply going to a member handler of `owner`; the request
// keeps the owner alive until its reply has been handled.
template <typename Owner>
void sendGet(std::string url, std::string tag, Owner* owner, void (Owner::*handler)(HttpClient*, const HttpResponse*))
{
    RefPtr<Owner> self(owner);
    sendGet(std::move(url), std::move(tag), [self, handler](HttpClient* client, const HttpResponse* response) {
        (self.get()->*handler)(client, response);
    });
}

} // namespace engine
