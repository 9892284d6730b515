// What the command line of snake-server chose.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace server {

enum class LogLevel { Info, Warning, Error };

struct ServerOptions {
    std::string bindAddress = "127.0.0.1";
    std::string databasePath; // a SQLite file or a postgresql:// address; empty: server.db in the data directory
    std::string promoDirectory; // where promotion images are served from
    std::string promoUrl; // the link the promotion opens
    std::string promoImage; // a file name in promoDirectory
    int adsShow = 0;
    int workers = 256; // threads of the id service; each serves one connection at a time
    LogLevel logLevel = LogLevel::Info;
    bool showHelp = false;
    bool showVersion = false;
};

// An error message names the option and what it needs.
std::optional<ServerOptions> parseServerOptions(const std::vector<std::string>& arguments, std::string& error);
const char* serverUsage();
// $XDG_DATA_HOME/snake-tavrin/server.db, else ~/.local/share/snake-tavrin/server.db.
std::string defaultDatabasePath();

} // namespace server
