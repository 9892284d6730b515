// How fast the game server answers honest clients beside hostile ones: a
// game's id requests while 2,000 connections send a byte every 3 s, and 48
// games asking for the ads switch and the promotion at once. The server is
// the real one, started here on ADDRESS (port 7777 and the others of its
// own) with a database and a promotion in a temporary folder; run it in a
// network namespace of its own:
//   unshare -n bash -c 'ulimit -n 8192; ip link set lo up && build/bench/hostile-latency build/server/snake-server'
// Prints the median and slowest id request and the slowest game's start.
// Usage: hostile-latency SERVER_BINARY [ADDRESS]
#include "tests/server/RawHttp.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string request(const std::string& line, const std::string& headers = {})
{
    return line + " HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n";
}

std::string source(int n)
{
    return "127.253." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1);
}

// The median and the slowest of `figures`, in ms.
std::pair<double, double> medianAndSlowest(std::vector<double> figures)
{
    std::sort(figures.begin(), figures.end());
    return { figures[figures.size() / 2], figures.back() };
}

// Id requests, one after another, for 4 s after 2,000 slow connections have
// sent their first byte; false when one was not answered.
bool idsBesideSlowClients(const std::string& address)
{
    constexpr int slowCount = 2000;
    std::vector<int> slow;
    for (int i = 0; i < slowCount; ++i) {
        int fd = connectTo(address, 7777, source(i / 200));
        if (fd < 0 || !sendAll(fd, "G")) {
            std::fprintf(stderr, "hostile-latency: slow connection %d failed\n", i);
            return false;
        }
        slow.push_back(fd);
    }
    auto firstBytes = Clock::now();
    Trickle trickle(slow, "ET /getid HTTP/1.1\r\n");
    std::vector<double> milliseconds;
    bool allAnswered = true;
    while (Clock::now() - firstBytes < std::chrono::seconds(4)) {
        auto start = Clock::now();
        int fd = connectTo(address, 7777, source(100));
        RawReply reply;
        if (sendAll(fd, request("GET /getid", "Connection: close\r\n")))
            reply = readReply(fd);
        ::close(fd);
        milliseconds.push_back(millisecondsSince(start));
        allAnswered = allAnswered && reply.status == 200;
        // A game asks now and then, not without pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    trickle.stop();
    for (int fd : slow)
        ::close(fd);
    auto [median, slowest] = medianAndSlowest(milliseconds);
    std::printf("getid beside %d slow clients: median %.1f ms, slowest %.1f ms of %zu%s\n", slowCount, median, slowest,
        milliseconds.size(), allAnswered ? "" : " (some unanswered)");
    return allAnswered;
}

// 48 games ask for the ads switch and the promotion at once, keeping their
// connections open as a game does; false when one was not answered.
bool gamesStartingAtOnce(const std::string& address)
{
    constexpr int games = 48;
    std::vector<int> connections;
    std::vector<double> slowest(games, 0.0);
    std::vector<std::thread> starting;
    std::mutex lock;
    std::atomic<bool> allAnswered = true;
    for (int g = 0; g < games; ++g) {
        starting.emplace_back([&, g] {
            for (auto [port, target] : { std::pair { 6789, "/getAds?appid=0&platform=0&" },
                     std::pair { 8989, "/ads?gameId=1&platform=android&" } }) {
                auto start = Clock::now();
                int fd = connectTo(address, port, source(g));
                RawReply reply;
                if (sendAll(fd, request(std::string("GET ") + target)))
                    reply = readReply(fd, false, std::chrono::seconds(20));
                double took = millisecondsSince(start);
                if (reply.status != 200)
                    allAnswered = false;
                std::lock_guard guard(lock);
                slowest[g] = std::max(slowest[g], took);
                connections.push_back(fd);
            }
        });
    }
    for (auto& game : starting)
        game.join();
    for (int fd : connections)
        ::close(fd);
    std::printf("%d games starting at once: the slowest reply took %.1f ms%s\n", games,
        *std::max_element(slowest.begin(), slowest.end()), allAnswered ? "" : " (some unanswered)");
    return allAnswered;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: hostile-latency SERVER_BINARY [ADDRESS]\n");
        return 2;
    }
    std::string address = argc == 3 ? argv[2] : "127.0.0.1";
    rlimit files {};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < 4500) {
        std::fprintf(stderr, "hostile-latency: needs 4,500 descriptors; the system allows %llu\n",
            static_cast<unsigned long long>(files.rlim_cur));
        return 2;
    }

    auto folder = std::filesystem::temp_directory_path() / ("hostile-latency-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "promo");
    std::ofstream(folder / "promo" / "invite.png") << "png";
    std::vector<std::string> words { argv[1], "--bind", address, "--db", (folder / "server.db").string(), "--log-level",
        "warning", "--promo-dir", (folder / "promo").string(), "--promo-image", "invite.png", "--promo-url",
        "http://127.0.0.1:7777/" };
    std::vector<char*> arguments;
    for (auto& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    pid_t server = -1;
    if (posix_spawn(&server, argv[1], nullptr, nullptr, arguments.data(), environ) != 0) {
        std::fprintf(stderr, "hostile-latency: cannot start %s\n", argv[1]);
        std::filesystem::remove_all(folder);
        return 1;
    }
    // Until the server answers, for at most 20 s.
    bool serving = false;
    for (auto deadline = Clock::now() + std::chrono::seconds(20); !serving && Clock::now() < deadline;) {
        serving = exchange(address, 7777, request("GET /noop", "Connection: close\r\n")).status == 200;
        if (!serving)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    bool answered = serving && idsBesideSlowClients(address) && gamesStartingAtOnce(address);
    if (!serving)
        std::fprintf(stderr, "hostile-latency: the server never answered on %s\n", address.c_str());
    ::kill(server, SIGTERM);
    int status = 0;
    ::waitpid(server, &status, 0);
    std::filesystem::remove_all(folder);
    return answered ? 0 : 1;
}
