// Games back to back in one run of the driver: new, left and saved,
// continued, and played into the wall, with the level and the sound changing
// between them. Nothing grows from game to game. 200 games by default, which
// keeps the test suite quick on a small machine; SNAKE_SOAK_GAMES asks for
// more (CI runs a thousand).
#include "app/HeadlessDriver.h"
#include "support/Loopback.h"
#include "support/TemporaryDirectory.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define SNAKE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SNAKE_UNDER_ASAN 1
#endif
#endif

namespace {

// Hands the driver its script one game at a time, and notes the memory in
// use each time it asks for the next game: the previous one has been played.
class GameByGameScript final : public std::streambuf {
public:
    explicit GameByGameScript(std::vector<std::string> games)
        : games_(std::move(games))
    {
    }
    std::vector<std::size_t> memoryBeforeGame;

protected:
    int_type underflow() override
    {
        if (next_ == games_.size())
            return traits_type::eof();
        memoryBeforeGame.push_back(mallinfo2().uordblks);
        std::string& game = games_[next_++];
        setg(game.data(), game.data(), game.data() + game.size());
        return traits_type::to_int_type(game[0]);
    }

private:
    std::vector<std::string> games_;
    std::size_t next_ = 0;
};

std::string oneGame(int number)
{
    std::string game = "set level int " + std::to_string(number % 4 + 5) + "\n";
    game += "set sound bool " + std::string(number % 2 ? "true" : "false") + "\n";
    // New (the box), leave it (saved), continue it, then up into the wall.
    game += "press -5\nadvance 0.2\npress -6\npress -5\npress 2\nadvance 8\n";
    // The dump also empties the driver's lists of sounds, requests and host
    // calls, which would otherwise grow with every game.
    if (number % 10 == 9)
        game += "dump\n";
    return game;
}

// SNAKE_SOAK_GAMES, a number of games from 10 up, or the default.
int soakGameCount()
{
    const char* asked = std::getenv("SNAKE_SOAK_GAMES");
    if (!asked || !*asked)
        return 200;
    char* end = nullptr;
    long count = std::strtol(asked, &end, 10);
    if (*end != '\0' || count < 10 || count > 1000000) {
        ADD_FAILURE() << "SNAKE_SOAK_GAMES=" << asked << " is not a number of games from 10 to 1000000";
        return 200;
    }
    return static_cast<int>(count);
}

TEST(Soak, ManyGamesInOneRunLeaveTheMemoryAsTheFirstDid)
{
    const int gameCount = soakGameCount();
    std::vector<std::string> chunks { "set gametype int 1\nlaunch\nadvance 0.3\n" };
    for (int i = 0; i < gameCount; ++i)
        chunks.push_back(oneGame(i));
    chunks.push_back("dump\n");
    GameByGameScript script(chunks);
    std::istream in(&script);
    // The dumps go to a file, so that keeping them takes no memory of the run's.
    TemporaryDirectory folder("soak");
    std::string dumpFile = (folder.path() / "dumps").string();
    std::ostringstream errors;
    AppOptions options;
    options.headless = true;
    // Every game sends its score: to an address of the test's own, where
    // nothing listens, never to the build's server (which may be the player's).
    options.serverHost = uniqueLoopbackAddress();
    {
        std::ofstream out(dumpFile);
        ASSERT_EQ(runHeadlessScript(options, SNAKE_TEST_RESOURCES "/", in, out, errors), 0) << errors.str();
    }

    // Every game ran to its end and back to the menu, without a saved game.
    std::ifstream dumps(dumpFile);
    int menus = 0;
    for (std::string line; std::getline(dumps, line);) {
        EXPECT_NE(line.find("\"screen\":\"menu\""), std::string::npos) << line.substr(0, 200);
        EXPECT_NE(line.find("\"saved\":false"), std::string::npos) << line.substr(0, 400);
        ++menus;
    }
    EXPECT_EQ(menus, gameCount / 10 + 1);

    ASSERT_EQ(script.memoryBeforeGame.size(), chunks.size());
#ifndef SNAKE_UNDER_ASAN
    // After the first game (chunk 2 is asked for when it has been played)
    // and after the last one.
    double afterFirst = static_cast<double>(script.memoryBeforeGame[2]);
    double afterLast = static_cast<double>(script.memoryBeforeGame.back());
    std::printf("soak: %.0f bytes in use after the first game, %.0f after game %d\n", afterFirst, afterLast, gameCount);
    EXPECT_LE(afterLast, afterFirst * 1.05);
#endif
}

} // namespace
