/*
 * Looks up the director's client when sending and wraps the handler so that the reply comes with
 * that same client.
 */
#include "engine/HttpGet.h"

#include "engine/Director.h"

namespace engine {

void sendGet(std::string url, std::string tag, ReplyHandler handler)
{
    HttpClient& client = Director::instance().httpClient();
    HttpClient* sender = &client;
    client.send({ std::move(url), std::move(tag),
        [sender, handler = std::move(handler)](const HttpResponse& response) { handler(sender, &response); } });
}

} // namespace engine
