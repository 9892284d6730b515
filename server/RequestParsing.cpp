/*
 * Turns the raw text of a request into checked values, and turns request data back into text for
 * the log. splitTarget() cuts the target at its separators and decodes the pieces with
 * percentDecode(). The parsers of names, scores and ids accept one strict form each and answer
 * false or nothing for the rest, so a caller must test the answer before using it. loggedTarget()
 * passes the path and parameters through escapedForLog(). The functions share no state.
 */
#include "server/RequestParsing.h"

#include "protocol/GameProtocol.h"

#include <algorithm>

namespace server {

namespace {

constexpr std::size_t secretLength = 32;

// The digit's value, 0 to 15, in either case; -1 marks a character that is no hex digit.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string percentDecode(std::string_view text, bool plusIsSpace)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Both digits must lie inside the text, hence i + 2 < size: "%41" becomes "A" (4 * 16 +
        // 1), while "%4" at the end or "%zz" falls through and keeps its "%".
        if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            decoded += ' ';
        } else {
            decoded += c;
        }
    }
    return decoded;
}

void splitTarget(
    std::string_view target, std::string& path, std::vector<std::pair<std::string, std::string>>& parameters)
{
    auto question = target.find('?');
    // Cutting comes before decoding, so an encoded "%3F" in the path cannot start a query. A "+"
    // in the path stays a plus.
    path = percentDecode(target.substr(0, question), false);
    parameters.clear();
    if (question == std::string_view::npos)
        return;
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        auto equals = pair.find('=');
        std::string_view key = pair.substr(0, equals);
        // Only the first "=" separates: "a=b=c" gives the key "a" and the value "b=c". Repeated
        // keys are all kept, in order.
        std::string_view value = equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
        if (!key.empty())
            parameters.emplace_back(percentDecode(key, true), percentDecode(value, true));
    }
}

bool isServableName(const std::string& name)
{
    if (name.empty() || name.size() > 255 || name[0] == '.')
        return false;
    for (char c : name) {
        bool fine = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'
            || c == '_';
        if (!fine)
            return false;
    }
    return true;
}

std::optional<std::int64_t> parseScore(const std::string& text)
{
    // Ten digits at most, so the sum below cannot overflow 64 bits; a sign or a space is refused
    // in the loop.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // A game caps its score; anything above was not played.
    if (value > protocol::highestScore)
        return std::nullopt;
    return value;
}

std::optional<PlayerId> splitPlayerId(const std::string& id)
{
    auto dash = id.find('-');
    // Up to 18 digits always fit in an int64_t, so the loop needs no overflow check. A leading
    // dash leaves no number and is refused.
    if (dash == std::string::npos || dash == 0 || dash > 18 || id.size() - dash - 1 != secretLength)
        return std::nullopt;
    PlayerId player;
    for (std::size_t i = 0; i < dash; ++i) {
        if (id[i] < '0' || id[i] > '9')
            return std::nullopt;
        player.number = player.number * 10 + (id[i] - '0');
    }
    player.secret = id.substr(dash + 1);
    // Lower case only: an upper-case secret would hash differently anyway.
    if (player.secret.find_first_not_of("0123456789abcdef") != std::string::npos)
        return std::nullopt;
    return player;
}

std::string escapedForLog(std::string_view text, std::size_t longest)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(std::min(text.size(), longest));
    for (std::size_t i = 0; i < text.size() && i < longest; ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            escaped += static_cast<char>(byte);
        } else {
            escaped += "\\x";
            escaped += hex[byte >> 4];
            escaped += hex[byte & 0xF];
        }
    }
    if (text.size() > longest)
        escaped += "...";
    return escaped;
}

std::string loggedTarget(const HttpRequest& request)
{
    std::vector<const std::pair<std::string, std::string>*> sorted;
    for (const auto& parameter : request.parameters)
        sorted.push_back(&parameter);
    // Stable, so parameters with the same key keep the order they came in.
    std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
    std::string target = escapedForLog(request.path);
    char separator = '?';
    for (const auto* parameter : sorted) {
        target += separator;
        separator = '&';
        target += escapedForLog(parameter->first, 32);
        target += '=';
        target += parameter->first == protocol::parameter::playerId ? std::string("-")
                                                                    : escapedForLog(parameter->second.substr(0, 32));
    }
    return target;
}

} // namespace server
