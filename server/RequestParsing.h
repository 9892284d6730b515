// Reading what a request brings: its target, the player's id and score, an
// image's name; and writing what came from it into the log safely.
#pragma once

#include "server/HttpMessage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// Splits "PATH?QUERY" into the decoded path and parameters. A key without
// "=" has an empty value; a pair with an empty key is dropped.
void splitTarget(
    std::string_view target, std::string& path, std::vector<std::pair<std::string, std::string>>& parameters);
// "%XX" decoded (a malformed one is kept as it is); with `plusIsSpace`,
// "+" decodes to a space as a query's values have it.
std::string percentDecode(std::string_view text, bool plusIsSpace);

// The promotion image is served at /promo/NAME; a name is letters, digits,
// ".", "-" and "_", does not start with "." and names a regular file.
bool isServableName(const std::string& name);
// A score as the game sends it: plain decimal digits, 0 to the highest a
// game can reach.
std::optional<std::int64_t> parseScore(const std::string& text);
// A player id is "NUMBER-SECRET": the player's number, then 32 hex digits.
struct PlayerId {
    std::int64_t number = 0;
    std::string secret;
};
std::optional<PlayerId> splitPlayerId(const std::string& id);

// Bytes from a request, fit for one log line: printable ASCII stays, every
// other byte and the backslash become "\xNN", so that no request can end a
// line, forge another or send the terminal an escape.
std::string escapedForLog(std::string_view text, std::size_t longest = 256);
// The path and the parameters in key order, each value at most 32 bytes and
// the player id's left out ("-"), escaped for the log.
std::string loggedTarget(const HttpRequest& request);

} // namespace server
