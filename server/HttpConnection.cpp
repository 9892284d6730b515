/*
 * Supplies the status line's words and the short text replies for requests the connection refuses
 * itself.
 */
#include "server/HttpConnection.h"

namespace server::serving {

const char* reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 304:
        return "Not Modified";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    }
    // A status without a case still gets a whole status line: 204 would go out as "204 Unknown".
    return "Unknown";
}

HttpReply plainReply(int status, const char* text)
{
    // Nothing here closes the connection: refuse() does, by clearing keepAlive_ before send().
    return { status, "text/plain", text, {} };
}

} // namespace server::serving
