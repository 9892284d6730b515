/*
 * Turns the command line into a ServerOptions, and holds the help text and the default database
 * path. parseServerOptions() starts from the defaults, walks the arguments once from left to right
 * and returns at the first bad one with a message for the user, so a caller gets either complete
 * options or an error. Numbers go through parseWhole(), which checks form and range together.
 * Options that exclude each other are compared only after the loop, once all are read. Nothing
 * here prints or exits; that is left to the caller.
 */
#include "server/ServerOptions.h"

#include "server/PostgresStore.h"
#include "verify/ReplayVerifier.h"

#include <charconv>
#include <cstdlib>

namespace server {

namespace {

// True only when the whole text is one decimal number from `low` to `high`, both included.
// from_chars stops at the first character that does not fit, so comparing `end` with the text's
// end is what refuses "12x"; an empty text, a leading space or plus, or a number too large for an
// int fails as well. `value` is written before the range is checked: "5000" with a high of 4096
// answers false but leaves 5000 behind, so a caller must not use `value` after false.
bool parseWhole(const std::string& text, int low, int high, int& value)
{
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    return failure == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

} // namespace

// One string literal, so the pointer stays valid for the whole run. Its defaults and ranges are
// typed by hand: a change to a default, to PostgresStore::mostWriters, WriteSlots::mostSlots or
// the verifier's longest game has to be repeated here.
const char* serverUsage()
{
    return "usage: snake-server [--bind ADDR] [--db FILE|URL] [--promo-dir DIR] [--promo-url URL]\n"
           "                    [--promo-image NAME] [--play-dir DIR] [--ads-show 0|1]\n"
           "                    [--workers N] [--threads N] [--connections N]\n"
           "                    [--connections-per-address N]\n"
           "                    [--ids-per-minute N] [--db-writers N] [--db-write-slots N]\n"
           "                    [--verifiers N] [--replay-queue N] [--replay-queue-per-address N]\n"
           "                    [--replay-frames-per-minute N]\n"
           "                    [--mixed-board | --verified-only] [--log-level info|warning|error]\n"
           "                    [--help] [--version]\n"
           "\n"
           "The game server of Snake Tavrin: player ids and scores on port 7777 (with the\n"
           "leaderboard page at / and /leaderboard, and /health; replays are verified at\n"
           "POST /replay and downloaded at /replay/N), the ads switch on 6789, the\n"
           "promotion and its image on 8989.\n"
           "\n"
           "  --bind ADDR        the address to listen on (default 127.0.0.1)\n"
           "  --db FILE          the SQLite database (default: server.db in the game's data\n"
           "                     directory, $XDG_DATA_HOME/snake-tavrin when XDG_DATA_HOME is an\n"
           "                     absolute path, else ~/.local/share/snake-tavrin)\n"
           "  --db postgresql://USER@HOST/NAME\n"
           "                     a PostgreSQL database, which several servers may share; keep\n"
           "                     its password out of the command line (PGPASSFILE, ~/.pgpass)\n"
           "  --db-writers N     this server's connections that commit scores to a PostgreSQL\n"
           "                     database, the most it uses (default 4, 1 to 16)\n"
           "  --db-write-slots N score commits at once on a PostgreSQL database, in all, however\n"
           "                     many servers share it: each uses its share (default 4, 1 to 64;\n"
           "                     give every server the same)\n"
           "  --promo-dir DIR    the folder the promotion image is served from\n"
           "  --promo-url URL    the http or https link the promotion opens\n"
           "  --promo-image NAME the promotion image, a file in --promo-dir\n"
           "  --play-dir DIR     the web game's files (build-web/host/web/play), served at /play\n"
           "                     on the scores' port and linked from the leaderboard page\n"
           "  --ads-show 0|1     what the ads switch answers (default 0)\n"
           "  --workers N        requests that may wait for a database read at once (default 256)\n"
           "  --threads N        threads that serve the connections (default: one a core, at most 8)\n"
           "  --connections N    connections open at once, in all (default 20000)\n"
           "  --connections-per-address N\n"
           "                     connections open at once from one address (default 256; raise\n"
           "                     it behind a load balancer, whose address every client has)\n"
           "  --ids-per-minute N new player ids one address gets a minute, then 429 (default 60;\n"
           "                     0: no limit)\n"
           "  --verifiers N      threads that play replays again (default: half the cores)\n"
           "  --replay-queue N   replays that may wait to be played, then \"try later\" (default 256)\n"
           "  --replay-queue-per-address N\n"
           "                     of them, from one address or of one player (default 16)\n"
           "  --replay-frames-per-minute N\n"
           "                     frames of play (1/60 s) one address may have verified a minute,\n"
           "                     then 429 (default 1000000; 0: no limit; else at least 864000,\n"
           "                     the longest game verified)\n"
           "  --mixed-board      the board (the page's and /leaderboard's \"top\") ranks every\n"
           "                     score, verified or not, for games that send no replays;\n"
           "                     by default it ranks verified scores and lists the others apart\n"
           "  --verified-only    the board shows verified scores only, the others nowhere\n"
           "  --log-level L      info logs one line a request (default), warning or error less\n";
}

// Only builds the path; no directory or file is created or looked for here.
std::string defaultDatabasePath()
{
    // A relative or empty XDG_DATA_HOME is passed over, since a relative one would make the
    // database depend on the directory the server is started from.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/')
        return std::string(xdg) + "/snake-tavrin/server.db";
    const char* home = std::getenv("HOME");
    // getenv() gives null for an unset variable, which must be tested before a string is built
    // from it. With HOME unset or empty the path begins at ".", the current directory.
    return std::string(home && *home ? home : ".") + "/.local/share/snake-tavrin/server.db";
}

// A repeated option is no error, the later one wins: "--workers 8 --workers 16" gives 16. --help
// and --version only set a flag and parsing goes on, so a bad argument after them still ends in an
// error.
engine::Result<ServerOptions> parseServerOptions(const std::vector<std::string>& arguments)
{
    std::string error;
    ServerOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // A reference to the option's own element, so messages still name the option after value()
        // has moved `i` on.
        const std::string& argument = arguments[i];
        // Takes the next argument as the option's value and moves `i` onto it, so that the loop's
        // own step lands on the next option: with "--workers 8 --version", `i` goes from 0 to 1
        // here and to 2 in the loop. The value is taken whatever it looks like, even with leading
        // dashes. When nothing follows, `error` is filled and false returned, and the branch must
        // return that error.
        auto value = [&](std::string& into) {
            if (i + 1 >= arguments.size()) {
                error = argument + " needs a value";
                return false;
            }
            into = arguments[++i];
            return true;
        };
        // Holds a value that has to be checked or converted before it is stored; options that are
        // plain strings are written straight into `options`.
        std::string text;
        if (argument == "--help" || argument == "-h") {
            options.showHelp = true;
        } else if (argument == "--version") {
            options.showVersion = true;
        } else if (argument == "--bind") {
            if (!value(options.bindAddress))
                return engine::makeError(error);
        } else if (argument == "--db") {
            if (!value(options.databasePath))
                return engine::makeError(error);
        } else if (argument == "--promo-dir") {
            if (!value(options.promoDirectory))
                return engine::makeError(error);
        } else if (argument == "--play-dir") {
            if (!value(options.playDirectory))
                return engine::makeError(error);
        } else if (argument == "--promo-url") {
            if (!value(options.promoUrl))
                return engine::makeError(error);
            if (options.promoUrl.rfind("http://", 0) != 0 && options.promoUrl.rfind("https://", 0) != 0) {
                error = "--promo-url needs an http or https link, not \"" + options.promoUrl + "\"";
                return engine::makeError(error);
            }
        } else if (argument == "--promo-image") {
            if (!value(options.promoImage))
                return engine::makeError(error);
        } else if (argument == "--ads-show") {
            if (!value(text))
                return engine::makeError(error);
            // Compared as text, so "01" is refused although it is a number.
            if (text != "0" && text != "1") {
                error = "--ads-show needs 0 or 1, not \"" + text + "\"";
                return engine::makeError(error);
            }
            options.adsShow = text == "1" ? 1 : 0;
        } else if (argument == "--workers") {
            if (!value(text))
                return engine::makeError(error);
            // A number out of range may already be in `options` when this fails, which does no
            // harm because returning the error drops `options`.
            if (!parseWhole(text, 1, 4096, options.workers)) {
                error = "--workers needs a whole number from 1 to 4096, not \"" + text + "\"";
                return engine::makeError(error);
            }
        } else if (argument == "--replay-frames-per-minute") {
            if (!value(text))
                return engine::makeError(error);
            // Below the longest game, that game could never be verified.
            const int longestGame = static_cast<int>(verify::VerifierSettings {}.longestGame);
            int frames = 0;
            // 0 means no limit and so passes although it is below the longest game. With a longest
            // game of 864000 frames, "0" and "864000" are taken and "863999" is refused. The upper
            // bound keeps the number within a 32-bit int.
            if (!parseWhole(text, 0, 2'000'000'000, frames) || (frames != 0 && frames < longestGame)) {
                error = "--replay-frames-per-minute needs 0 or a whole number from " + std::to_string(longestGame)
                    + " to 2000000000, not \"" + text + "\"";
                return engine::makeError(error);
            }
            options.replayFramesPerMinute = frames;
        } else if (argument == "--verified-only") {
            options.verifiedOnly = true;
        } else if (argument == "--mixed-board") {
            // Only noted here; whether it clashes with --verified-only is decided after the loop,
            // so the order of the two does not matter.
            options.mixedBoard = true;
        } else if (argument == "--threads" || argument == "--connections" || argument == "--connections-per-address"
            || argument == "--ids-per-minute" || argument == "--verifiers" || argument == "--replay-queue"
            || argument == "--db-writers" || argument == "--replay-queue-per-address"
            || argument == "--db-write-slots") {
            if (!value(text))
                return engine::makeError(error);
            // The bounds, both included, and the field the number goes to, so that these options
            // share one check and one message.
            struct Range {
                int low, high;
                int* into;
            };
            // The last arm has no test of its own and stands for --connections-per-address. An
            // option added to the condition above but not to this chain would therefore set that
            // field, so both must change together. Only --ids-per-minute may be 0 here, which
            // turns its limit off.
            Range range = argument == "--threads"          ? Range { 1, 64, &options.threads }
                : argument == "--connections"              ? Range { 1, 1000000, &options.connections }
                : argument == "--ids-per-minute"           ? Range { 0, 1000000000, &options.idsPerMinute }
                : argument == "--verifiers"                ? Range { 1, 256, &options.verifiers }
                : argument == "--replay-queue"             ? Range { 1, 100000, &options.replayQueue }
                : argument == "--replay-queue-per-address" ? Range { 1, 100000, &options.replayQueuePerAddress }
                : argument == "--db-writers"     ? Range { 1, PostgresStore::mostWriters, &options.databaseWriters }
                : argument == "--db-write-slots" ? Range { 1, WriteSlots::mostSlots, &options.databaseWriteSlots }
                                                 : Range { 1, 1000000, &options.connectionsPerAddress };
            // The message takes its bounds from the same Range as the check, so the two cannot
            // disagree: "--threads 65" reports 1 to 64.
            if (!parseWhole(text, range.low, range.high, *range.into)) {
                error = argument + " needs a whole number from " + std::to_string(range.low) + " to "
                    + std::to_string(range.high) + ", not \"" + text + "\"";
                return engine::makeError(error);
            }
        } else if (argument == "--log-level") {
            if (!value(text))
                return engine::makeError(error);
            // Exact lower-case words only; "Info" is refused.
            if (text == "info")
                options.logLevel = engine::LogLevel::Info;
            else if (text == "warning")
                options.logLevel = engine::LogLevel::Warning;
            else if (text == "error")
                options.logLevel = engine::LogLevel::Error;
            else {
                error = "--log-level needs info, warning or error, not \"" + text + "\"";
                return engine::makeError(error);
            }
        } else {
            // There are no positional arguments, and a value must be an argument of its own:
            // "--workers=8" ends up here as unknown.
            error = "unknown argument \"" + argument + "\"";
            return engine::makeError(error);
        }
    }
    // Each flag is valid alone, but they ask for opposite boards, so neither is silently
    // preferred. With neither given, both stay as ServerOptions sets them.
    if (options.mixedBoard && options.verifiedOnly) {
        error = "--mixed-board ranks every score and --verified-only verified ones alone: choose one";
        return engine::makeError(error);
    }
    return options;
}

} // namespace server
