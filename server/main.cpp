// snake-server: the game server that the online side of Snake Tavrin talks to.
#include "engine/Log.h"
#include "server/GameServer.h"
#include "server/RequestParsing.h"
#include "server/ScoreStore.h"
#include "server/ServerOptions.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// A configured promotion must be one the server can serve; a mistake is said
// at start rather than at the first game that asks.
engine::Result<void> checkPromotion(const server::ServerOptions& options)
{
    if (options.promoImage.empty() && options.promoUrl.empty())
        return {};
    if (options.promoImage.empty() || options.promoUrl.empty() || options.promoDirectory.empty()) {
        return engine::makeError("a promotion needs --promo-dir, --promo-image and --promo-url together");
    }
    if (!server::isServableName(options.promoImage)) {
        return engine::makeError("--promo-image needs a plain file name (letters, digits, \".\", \"-\", \"_\"), not \""
            + options.promoImage + "\"");
    }
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(
            std::filesystem::path(options.promoDirectory) / options.promoImage, ignored)) {
        return engine::makeError(
            "the promotion image \"" + options.promoImage + "\" is not a file in \"" + options.promoDirectory + "\"");
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto options = server::parseServerOptions(arguments);
    if (!options) {
        std::fprintf(stderr, "snake-server: %s\n\n%s", options.error().c_str(), server::serverUsage());
        return 2;
    }
    if (options->showHelp) {
        std::fputs(server::serverUsage(), stdout);
        return 0;
    }
    if (options->showVersion) {
        std::printf("snake-server %s\n", SNAKE_VERSION);
        return 0;
    }
    if (engine::Result<void> promotion = checkPromotion(*options); !promotion) {
        std::fprintf(stderr, "snake-server: %s\n", promotion.error().c_str());
        return 2;
    }
    engine::setLogTimestamps(true);
    engine::setMinimumLogLevel(options->logLevel);
    if (options->databasePath.empty())
        options->databasePath = server::defaultDatabasePath();
    if (!server::isPostgresAddress(options->databasePath)) {
        std::error_code ignored;
        auto folder = std::filesystem::path(options->databasePath).parent_path();
        if (!folder.empty())
            std::filesystem::create_directories(folder, ignored);
    }

    // Every thread started from here on leaves SIGINT and SIGTERM to the one
    // that waits for them, so a stop request is never lost in a worker.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // Every connection is a descriptor: take all the system allows.
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    auto opened = server::openScoreStore(options->databasePath, options->databaseWriters, options->databaseWriteSlots);
    if (!opened) {
        std::fprintf(stderr, "snake-server: %s\n", opened.error().c_str());
        return 1;
    }
    std::unique_ptr<server::ScoreStore> store = std::move(*opened);
    int status = 0;
    {
        server::GameServer game(*options, *store);
        if (engine::Result<void> bound = game.bind(); !bound) {
            std::fprintf(stderr, "snake-server: %s\n", bound.error().c_str());
            return 1;
        }
        game.start();
        LOG_WARNING(
            "snake-server %s listening on %s (7777 ids and scores, 6789 ads switch, 8989 promotion), database %s",
            SNAKE_VERSION, options->bindAddress.c_str(), server::describeStore(options->databasePath).c_str());
        int received = 0;
        sigwait(&stopSignals, &received);
        LOG_WARNING("snake-server: %s received, stopping", received == SIGINT ? "SIGINT" : "SIGTERM");
        game.stop();
        game.wait();
    }
    // The store commits what is still waiting before it closes.
    store.reset();
    LOG_WARNING("snake-server: stopped");
    return status;
}
