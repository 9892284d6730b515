// make-replays: writes COUNT replays of level-8 games of about a minute each
// (a food seeker's minute, then the snake coils into itself; a game that
// dies sooner is left out), each from a
// start of its own, as this build's game records them: the bodies of the
// server's replay benchmark, every one of which the server verifies.
// Usage: make-replays DIRECTORY COUNT  (writes DIRECTORY/replay-1.strp ...)
#include "tests/support/RulesRecorder.h"
#include "verify/ReplayVerifier.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3 || std::atoi(argv[2]) < 1) {
        std::fprintf(stderr, "usage: make-replays DIRECTORY COUNT\n");
        return 2;
    }
    std::string directory = argv[1];
    int count = std::atoi(argv[2]);
    const verify::VerifierSettings settings { SNAKE_VERSION };
    double frames = 0;
    std::size_t bytes = 0;
    int written = 0;
    for (std::uint64_t seed = 1; written < count; ++seed) {
        RulesGamePlan plan;
        plan.level = 8;
        plan.gameType = static_cast<int>(seed % 5);
        plan.generatorState = seed * 0x9E3779B97F4A7C15 & Lrand48::stateMask;
        plan.seekingFrames = 3600;
        replay::Replay game = recordGameOnRules(plan, SNAKE_VERSION);
        // Only games of a minute or more that the server will verify: died,
        // and with food eaten.
        if (game.ending != replay::Ending::Died || game.finalScore == 0 || game.finalStep < 3600
            || !verify::verifyReplay(game, settings).verified())
            continue;
        std::string encoded = replay::encode(game);
        std::string path = directory + "/replay-" + std::to_string(++written) + ".strp";
        std::ofstream out(path, std::ios::binary);
        out << encoded;
        if (!out.flush()) {
            std::fprintf(stderr, "make-replays: cannot write %s\n", path.c_str());
            return 1;
        }
        frames += game.finalStep;
        bytes += encoded.size();
    }
    std::printf("make-replays: %d replays, %.1f minutes of play each on average, %.0f bytes each\n", written,
        frames / written / 3600, static_cast<double>(bytes) / written);
    return 0;
}
