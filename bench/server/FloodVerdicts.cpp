// An honest replay's time to its verdict while many addresses flood the
// verifiers, against the same with no flood: one in-process snake server on
// a SQLite store in a temporary folder, CONNECTIONS connections spread over
// ADDRESSES loopback sources (127.0.1.x) posting false four-hour claims
// without pause, and one client at 127.0.2.1 posting honest games of a
// minute at level 8 one after the other, each under a player of its own.
// Prints the median and p90 in ms and how many honest games were not
// verified. Run it in a network namespace of its own, pinned to cores:
//   unshare -n bash -c 'ip link set lo up && taskset -c 0-5 build/bench/flood-verdicts'
// Usage: flood-verdicts [idle|keyed] [SECONDS] [CONNECTIONS] [ADDRESSES] [FRAMES_A_MINUTE]
//   idle (default): no input, a death after four hours (refused unplayed);
//   keyed: one key a second before the claimed death, so that the whole
//   four hours are played before the refusal. Defaults 12 s, 384, 100, and
//   the server's own frame budget an address (0: none, so that only the fair
//   order keeps the honest games going).
#include "server/GameServer.h"
#include "server/ScoreStore.h"
#include "tests/server/RawHttp.h"
#include "tests/support/RulesRecorder.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* serverAddress = "127.0.0.1";

std::string newId(const std::string& source)
{
    int fd = connectTo(serverAddress, 7777, source);
    if (fd < 0)
        return {};
    sendAll(fd, "GET /getid HTTP/1.1\r\nHost: bench\r\n\r\n");
    RawReply reply = readReply(fd);
    ::close(fd);
    auto at = reply.body.find("\"_id\":\"");
    if (at == std::string::npos)
        return {};
    at += 7;
    return reply.body.substr(at, reply.body.find('"', at) - at);
}

struct Figures {
    std::vector<double> milliseconds;
    int unverified = 0;
};

// Each game once: the same game under another player is refused as taken.
Figures honestRound(const std::vector<std::string>& games, double seconds)
{
    Figures figures;
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    for (std::size_t i = 0; i < games.size() && Clock::now() < end; ++i) {
        std::string id = newId("127.0.2.1");
        int fd = connectTo(serverAddress, 7777, "127.0.2.1");
        auto start = Clock::now();
        RawReply reply = fd < 0 ? RawReply {} : postOn(fd, "/replay?_id=" + id, games[i], std::chrono::seconds(60));
        double taken = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (fd >= 0)
            ::close(fd);
        if (reply.body.find("\"verified\":true") == std::string::npos)
            ++figures.unverified;
        else
            figures.milliseconds.push_back(taken);
    }
    return figures;
}

void print(const char* name, Figures figures)
{
    auto& times = figures.milliseconds;
    std::sort(times.begin(), times.end());
    auto at = [&](double share) {
        return times.empty() ? 0.0 : times[std::min(times.size() - 1, static_cast<std::size_t>(share * times.size()))];
    };
    std::printf("%-10s honest verified %zu, not verified %d, median %.2f ms, p90 %.2f ms, max %.2f ms\n", name,
        times.size(), figures.unverified, at(0.5), at(0.9), times.empty() ? 0.0 : times.back());
}

} // namespace

int main(int argc, char** argv)
{
    std::string kind = argc > 1 ? argv[1] : "idle";
    double seconds = argc > 2 ? std::atof(argv[2]) : 12;
    int connections = argc > 3 ? std::atoi(argv[3]) : 384;
    int addresses = argc > 4 ? std::atoi(argv[4]) : 100;
    server::ServerOptions options;
    if (argc > 5)
        options.replayFramesPerMinute = std::atoi(argv[5]);
    engine::setMinimumLogLevel(engine::LogLevel::Error);

    // Two rounds of distinct games, a tenth of a second apart at most.
    std::vector<std::string> honest;
    for (std::uint64_t seed = 1; honest.size() < 600 && seed < 4000; ++seed) {
        RulesGamePlan plan;
        plan.level = 8;
        plan.generatorState = 0x1234ABCD0000 + seed;
        plan.seekingFrames = 3600 + static_cast<std::uint32_t>(seed % 600);
        replay::Replay game = recordGameOnRules(plan, SNAKE_VERSION);
        if (game.ending == replay::Ending::Died && game.finalScore > 0)
            honest.push_back(replay::encode(game));
    }
    std::vector<std::string> later(honest.begin() + static_cast<long>(honest.size() / 2), honest.end());
    honest.resize(honest.size() / 2);
    replay::Replay claim = replay::decode(honest.front()).value();
    claim.finalStep = verify::VerifierSettings {}.longestGame;
    claim.finalScore = 0;
    claim.inputs.clear();
    if (kind == "keyed")
        claim.inputs = { { claim.finalStep - 60, replay::InputKind::Key, 2 } };
    std::string flood = replay::encode(claim);

    auto folder = std::filesystem::temp_directory_path() / ("flood-verdicts-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    options.bindAddress = serverAddress;
    options.databasePath = (folder / "server.db").string();
    options.idsPerMinute = 0;
    auto store = server::openScoreStore(options.databasePath, options.databaseWriters);
    if (!store) {
        std::fprintf(stderr, "flood-verdicts: %s\n", store.error().c_str());
        return 1;
    }
    server::GameServer game(options, **store);
    if (engine::Result<void> bound = game.bind(); !bound) {
        std::fprintf(stderr, "flood-verdicts: %s\n", bound.error().c_str());
        return 1;
    }
    game.start();

    print("no flood", honestRound(honest, seconds));

    std::atomic<bool> stop = false;
    std::atomic<long> floodAnswers = 0;
    std::atomic<long> floodBusy = 0;
    std::vector<std::string> floodIds;
    for (int a = 0; a < addresses; ++a)
        floodIds.push_back(newId("127.0.1." + std::to_string(a + 1)));
    std::vector<std::thread> clients;
    for (int c = 0; c < connections; ++c)
        clients.emplace_back([&, c] {
            std::string source = "127.0.1." + std::to_string(c % addresses + 1);
            std::string target = "/replay?_id=" + floodIds[static_cast<std::size_t>(c % addresses)];
            int fd = -1;
            while (!stop) {
                if (fd < 0 && (fd = connectTo(serverAddress, 7777, source)) < 0)
                    return;
                RawReply reply = postOn(fd, target, flood, std::chrono::seconds(60));
                ++floodAnswers;
                if (reply.status == 429 || reply.status == 503)
                    ++floodBusy;
                if (!reply.complete || reply.closed) {
                    ::close(fd);
                    fd = -1;
                }
            }
            if (fd >= 0)
                ::close(fd);
        });
    // The flood runs a second before the honest games start.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Figures flooded = honestRound(later, seconds);
    stop = true;
    for (std::thread& client : clients)
        client.join();
    print("flood", flooded);
    std::printf("flood (%s): %ld answers, %ld of them 429/503\n", kind.c_str(), floodAnswers.load(), floodBusy.load());
    game.stop();
    game.wait();
    store->reset();
    std::filesystem::remove_all(folder);
    return 0;
}
