/*
 * Builds the game server's links from one process-wide host and the protocol's fixed ports and
 * paths. The host is read anew for each link, so setServerHost reaches the links built after it,
 * while strings already returned keep the old host. Query keys and values pass through
 * percentEncode on their way into a link.
 */
#include "online/ServerLinks.h"

#include <cstdio>

#ifndef SNAKE_SERVER_HOST
#define SNAKE_SERVER_HOST "127.0.0.1"
#endif

namespace {

// A function-local static is made on first use, so code that runs before main can ask for the host
// too.
std::string& installedHost()
{
    static std::string host = SNAKE_SERVER_HOST;
    return host;
}

bool isUnreserved(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-'
        || byte == '.' || byte == '_' || byte == '~';
}

} // namespace

const std::string& serverHost()
{
    return installedHost();
}

void setServerHost(std::string host)
{
    // An empty host brings the build's setting back.
    installedHost() = host.empty() ? std::string(SNAKE_SERVER_HOST) : std::move(host);
}

std::string serverLink(int port)
{
    return "http://" + serverHost() + ":" + std::to_string(port) + "/";
}

std::string endpointLink(int port, const char* path)
{
    return "http://" + serverHost() + ":" + std::to_string(port) + path;
}

std::string getUidLink()
{
    return endpointLink(protocol::port::id, protocol::path::getId);
}

std::string getUpdateLink()
{
    return endpointLink(protocol::port::id, protocol::path::update);
}

std::string getAdsSwitchLink()
{
    return endpointLink(protocol::port::adsSwitch, protocol::path::adsSwitch);
}

std::string getPromotionLink()
{
    return endpointLink(protocol::port::promotion, protocol::path::promotion);
}

std::string percentEncode(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (char c : text) {
        // Where char is signed, a byte from 0x80 up would be negative and index before the start
        // of hex. "/" is 0x2F and becomes "%2F".
        auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte)) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0xF];
        }
    }
    return encoded;
}

std::string addValueToLink(const std::string& link, const LinkParameters& params)
{
    std::string result = link + "?";
    for (const auto& [key, value] : params)
        result += percentEncode(key) + "=" + percentEncode(value) + "&";
    return result;
}
