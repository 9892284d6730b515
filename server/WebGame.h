// The game in a browser, served at /play on the scores' port: the page, its
// module, the wasm and the bundle, read once from their folder when the
// server starts. Each goes with its type, an ETag and "Cache-Control:
// no-cache" (a browser asks again and gets 304 while the file is the same),
// and as gzip to a browser that takes it, where the folder has a .gz copy.
#pragma once

#include "engine/Result.h"
#include "server/HttpMessage.h"

#include <map>
#include <string>

namespace server {

class WebGame {
public:
    static constexpr const char* path = "/play";

    // No folder: nothing is served, and /play says how to serve it.
    WebGame() = default;
    // Reads `directory`; an error names what is missing or unreadable.
    static engine::Result<WebGame> load(const std::string& directory);

    bool serves() const { return !files_.empty(); }
    // Whether the path is the game's (/play, or a file under /play/).
    static bool owns(const std::string& requestPath);
    HttpReply reply(const std::string& requestPath, bool acceptsGzip, const std::string& ifNoneMatch) const;

private:
    struct File {
        const char* type = nullptr;
        std::string bytes;
        std::string gzip; // empty: none smaller
        std::string etag;
    };
    std::map<std::string, File> files_;
};

// Whether an Accept-Encoding value takes gzip ("gzip;q=0" refuses it).
bool acceptsGzip(const std::string& acceptEncoding);

} // namespace server
