/*
 * Loads a fixed table of files into memory and answers requests for them. load() reads each file
 * and its optional gzip copy, computes an ETag from the plain bytes, and returns either the whole
 * set or an error. reply() then works from that map alone, so a change on disk shows only after
 * another load(). reply() needs a path for which owns() holds, because it cuts the prefix off
 * without checking it.
 */
#include "server/WebGame.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

namespace server {

namespace {

// The files of the web game, with their types; nothing else is served.
struct Servable {
    const char* name;
    const char* type;
};
constexpr Servable servable[] = {
    { "index.html", "text/html; charset=utf-8" },
    { "snake-web.js", "text/javascript; charset=utf-8" },
    { "snake-tavrin.js", "text/javascript; charset=utf-8" },
    { "snake-tavrin.wasm", "application/wasm" },
    { "snake-tavrin.data", "application/octet-stream" },
};

// The largest file taken: the wasm and the bundle are under a megabyte each.
constexpr std::size_t largestFile = 64u << 20;

// An empty file counts as read: inserting nothing sets a failure bit on `out`, but only `in` is
// checked. The size is compared once the whole file is in memory, so `bytes` is filled even when a
// file over the limit gives false.
bool readWhole(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad())
        return false;
    bytes = std::move(out).str();
    return bytes.size() <= largestFile;
}

// A 64-bit FNV-1a hash of the content, so the same bytes get the same tag after a restart. The
// quotes are part of the tag.
std::string etagOf(const std::string& bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    // Unsigned, because a negative char would be sign-extended and disturb the upper bits of the
    // hash.
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 1099511628211ull;
    // Two quotes, 16 hex digits and the terminator take 19 of these.
    char text[24];
    std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(hash));
    return text;
}

// The quotes inside `etag` keep the search from matching a piece of a longer tag.
bool matches(const std::string& ifNoneMatch, const std::string& etag)
{
    if (ifNoneMatch == "*")
        return true;
    // A list of tags, a weak one (W/"...") compared by its tag alone.
    return ifNoneMatch.find(etag) != std::string::npos;
}

} // namespace

// Walks the comma-separated items until one settles the answer. For "br, gzip;q=0.5", "br" is
// passed over, then "gzip" has the weight "0.5", which is not zero, so the result is true.
bool acceptsGzip(const std::string& acceptEncoding)
{
    std::size_t start = 0;
    while (start <= acceptEncoding.size()) {
        std::size_t end = acceptEncoding.find(',', start);
        if (end == std::string::npos)
            end = acceptEncoding.size();
        std::string coding = acceptEncoding.substr(start, end - start);
        std::size_t semicolon = coding.find(';');
        std::string name = coding.substr(0, semicolon);
        auto trim = [](std::string& text) {
            while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
                text.erase(text.begin());
            while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
                text.pop_back();
        };
        trim(name);
        for (char& c : name)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (name == "gzip" || name == "x-gzip" || name == "*") {
            bool refused = false;
            if (semicolon != std::string::npos) {
                std::string weight = coding.substr(semicolon + 1);
                trim(weight);
                if (weight.size() >= 2 && (weight[0] == 'q' || weight[0] == 'Q') && weight[1] == '=') {
                    std::string value = weight.substr(2);
                    // Nothing but zeros and dots means refusal: "0" and "0.000" refuse, "0.5" does
                    // not.
                    refused = value.find_first_not_of("0.") == std::string::npos;
                }
            }
            // A refused "*" does not end the search: in "*;q=0, gzip" the later item still
            // accepts.
            if (name != "*" || !refused)
                return !refused;
        }
        // After the last item `end` is the string's size, so this steps past it and ends the loop.
        start = end + 1;
    }
    return false;
}

engine::Result<WebGame> WebGame::load(const std::string& directory)
{
    WebGame loaded;
    for (const Servable& each : servable) {
        File file;
        file.type = each.type;
        std::string filePath = directory + "/" + each.name;
        if (!readWhole(filePath, file.bytes))
            return engine::makeError("the web game's " + std::string(each.name) + " cannot be read from " + directory
                + " (build it with: cmake --preset web && cmake --build --preset web)");
        std::string gzip;
        // A missing copy is no error; `file.gzip` then stays empty, which reply() reads as plain
        // only.
        if (readWhole(filePath + ".gz", gzip) && gzip.size() < file.bytes.size())
            file.gzip = std::move(gzip);
        file.etag = etagOf(file.bytes);
        loaded.files_.emplace(each.name, std::move(file));
    }
    return loaded;
}

bool WebGame::owns(const std::string& requestPath)
{
    std::string_view prefix = path;
    // The next character must be a slash or the end, so "/play" and "/play/x" match but "/player"
    // does not.
    return requestPath.starts_with(prefix)
        && (requestPath.size() == prefix.size() || requestPath[prefix.size()] == '/');
}

HttpReply WebGame::reply(const std::string& requestPath, bool gzipTaken, const std::string& ifNoneMatch) const
{
    if (!serves())
        return { 404, "text/plain; charset=utf-8",
            "The web game is not served here: start snake-server with --play-dir DIR.\n", {} };
    std::string prefix = std::string(path) + "/";
    // The page's own files are named relative to its folder: /play is sent
    // to /play/.
    if (requestPath == path)
        return { 308, "text/plain; charset=utf-8", "The game is at /play/\n", "Location: /play/\r\n" };
    std::string name = requestPath.substr(prefix.size());
    if (name.empty())
        name = "index.html";
    // The name is only a key into the loaded map and is never opened as a path.
    auto found = files_.find(name);
    if (found == files_.end())
        return { 404, "text/plain; charset=utf-8", "not found\n", {} };
    const File& file = found->second;
    std::string headers = "Cache-Control: no-cache\r\nETag: " + file.etag + "\r\n";
    // Sent with the plain answer and the 304 as well, so that a cache keeps the two encodings
    // apart.
    if (!file.gzip.empty())
        headers += "Vary: Accept-Encoding\r\n";
    if (!ifNoneMatch.empty() && matches(ifNoneMatch, file.etag))
        return { 304, nullptr, {}, headers };
    if (gzipTaken && !file.gzip.empty())
        return { 200, file.type, file.gzip, headers + "Content-Encoding: gzip\r\n" };
    return { 200, file.type, file.bytes, headers };
}

} // namespace server
