// fill-store: gives a benchmark database PLAYERS players with GAMES games
// each (a random best, and games below it), through the store's own schema.
// Usage: fill-store DATABASE PLAYERS GAMES  (a SQLite file or postgresql://)
#include "server/PostgresStore.h"
#include "server/SqliteStore.h"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: fill-store DATABASE PLAYERS GAMES\n");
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
    std::string error;
    bool filled = false;
    if (server::isPostgresAddress(database)) {
        auto store = server::PostgresStore::open(database, 4, error);
        filled = store && store->fill(players, games, error);
    } else {
        auto store = server::SqliteStore::open(database, error);
        filled = store && store->fill(players, games, error);
    }
    if (!filled) {
        std::fprintf(stderr, "fill-store: %s\n", error.c_str());
        return 1;
    }
    std::printf("fill-store: %lld players with %d games each in %.1f s into %s\n", players, games,
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
        server::describeStore(database).c_str());
    return 0;
}
