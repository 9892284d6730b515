// fill-store: gives a benchmark database PLAYERS players with GAMES games
// each (a random best, and games below it), through the store's own schema.
// With IDS, writes their player ids there, one a line, as the game keeps
// them, so that a benchmark can update any of them.
// Usage: fill-store DATABASE PLAYERS GAMES [IDS]  (a SQLite file or postgresql://)
#include "server/PostgresStore.h"
#include "server/SqliteStore.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: fill-store DATABASE PLAYERS GAMES [IDS]\n");
        return 2;
    }
    std::string database = argv[1];
    long long players = std::atoll(argv[2]);
    int games = std::atoi(argv[3]);
    if (players < 1 || games < 0 || games > 1000) {
        std::fprintf(stderr, "fill-store: PLAYERS needs 1 or more and GAMES 0 to 1000\n");
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    auto fill = [&](auto opened) -> engine::Result<std::int64_t> {
        if (!opened)
            return engine::makeError(opened.error());
        return (*opened)->fill(players, games);
    };
    engine::Result<std::int64_t> filled = server::isPostgresAddress(database)
        ? fill(server::PostgresStore::open(database, 4))
        : fill(server::SqliteStore::open(database));
    if (!filled) {
        std::fprintf(stderr, "fill-store: %s\n", filled.error().c_str());
        return 1;
    }
    std::int64_t first = *filled;
    if (argc == 5) {
        std::ofstream ids(argv[4], std::ios::trunc);
        for (std::int64_t number = first; ids && number < first + players; ++number)
            ids << number << '-' << server::fillSecret(number) << '\n';
        if (!ids.flush()) {
            std::fprintf(stderr, "fill-store: cannot write the player ids to %s\n", argv[4]);
            return 1;
        }
    }
    std::printf("fill-store: %lld players with %d games each in %.1f s into %s\n", players, games,
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
        server::describeStore(database).c_str());
    return 0;
}
