// What the command line of snake-server chose.
#pragma once

#include "engine/Log.h"
#include "engine/Result.h"

#include <optional>
#include <string>
#include <vector>

namespace server {

struct ServerOptions {
    std::string bindAddress = "127.0.0.1";
    // A SQLite file or a postgresql:// address; empty: server.db in the game's
    // data directory (defaultDatabasePath).
    std::string databasePath;
    std::string promoDirectory; // where promotion images are served from
    std::string promoUrl; // the link the promotion opens
    std::string promoImage; // a file name in promoDirectory
    std::string playDirectory; // the web game's files, served at /play; empty: none
    int adsShow = 0;
    int workers = 256; // threads that wait for the store; each serves one request at a time
    int threads = 0; // threads that run the connections; 0: one a core, at most 8
    int connections = 20000; // open at once, in all
    int connectionsPerAddress = 256; // open at once from one client address
    int idsPerMinute = 60; // new player ids one address may get a minute; 0: no limit
    int databaseWriters = 4; // a PostgreSQL store's score writers, the most this server uses
    int databaseWriteSlots = 4; // commits at once on a PostgreSQL database, in all its servers
    int verifiers = 0; // threads that play replays again; 0: half the cores, at least one
    int replayQueue = 256; // replays that may wait to be played; then "try later"
    int replayQueuePerAddress = 16; // of them, from one address or of one player
    // Frames of play (1/60 s) one address may have verified a minute, then
    // 429: over four hours of play, far more than the players behind one
    // address finish in a minute. 0: no limit.
    int replayFramesPerMinute = 1'000'000;
    // The board a game and the page rank: by default verified scores, with
    // the unverified ones listed apart; with mixedBoard every score (for
    // clients that send no replays); with verifiedOnly verified scores
    // alone, the unverified ones nowhere.
    bool mixedBoard = false;
    bool verifiedOnly = false;
    std::string gameVersion; // whose rules replays are played on; empty: this build's
    engine::LogLevel logLevel = engine::LogLevel::Info;
    bool showHelp = false;
    bool showVersion = false;
};

// An error message names the option and what it needs.
engine::Result<ServerOptions> parseServerOptions(const std::vector<std::string>& arguments);
const char* serverUsage();
// $XDG_DATA_HOME/snake-tavrin/server.db, else ~/.local/share/snake-tavrin/server.db.
std::string defaultDatabasePath();

} // namespace server
