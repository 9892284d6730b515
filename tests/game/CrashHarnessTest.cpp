// Games saved over and over while the process is killed inside its writes,
// at each point of a durable write where the game stops itself for the test:
// the saved game on disk is always one that was saved whole, never a mix of
// two, and the next start offers it.
#include "support/ChildProcess.h"
#include "support/DriverRun.h"
#include "support/Loopback.h"
#include "support/TemporaryDirectory.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <mutex>
#include <rapidjson/document.h>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Level 8 on the open field (the snake never dies going straight): a new
// game, then leave (a save), continue, start again, over and over.
std::string savingScript(int saves, bool dumpEach)
{
    std::string script = "set level int 8\nset gametype int 0\nlaunch\nadvance 0.3\npress -5\nadvance 0.2\n";
    for (int i = 0; i < saves; ++i) {
        script += "press -6\n";
        if (dumpEach)
            script += "dump\n";
        script += "press -5\npress 6\nadvance 0.13\n";
    }
    return script;
}

using Record = std::vector<std::string>;

const char* const recordKeys[] = { "snake", "target", "btarget", "score", "count_target", "saved" };

Record recordOf(const rapidjson::Value& settings)
{
    Record record;
    for (const char* key : recordKeys) {
        if (!settings.HasMember(key))
            record.push_back("-");
        else if (settings[key].IsBool())
            record.push_back(settings[key].GetBool() ? "true" : "false");
        else if (settings[key].IsString())
            record.push_back(settings[key].GetString());
        else
            record.push_back("?");
    }
    return record;
}

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The points inside a durable write where the game stops itself for the
// harness: the temporary file made, half of it written, all of it flushed,
// and renamed over the settings before the folder is flushed.
const char* const stopPoints[] = { "opened", "half-written", "flushed", "renamed" };

TEST(CrashHarness, AKillWhileSavingLeavesTheOldRecordOrTheNewOneNeverAMix)
{
    constexpr int saves = 40;
    constexpr int wantedRounds = 240;

    // Every record the script saves, in order: the game is the same on every run.
    std::set<Record> saved;
    auto reference = runDriverScript(savingScript(saves, true));
    ASSERT_EQ(reference.status, 0) << reference.errors;
    for (const std::string& line : reference.lines) {
        rapidjson::Document dump;
        dump.Parse(line.c_str());
        ASSERT_TRUE(dump.IsObject() && dump.HasMember("settings")) << line;
        saved.insert(recordOf(dump["settings"]));
    }
    ASSERT_GE(saved.size(), 10u) << "the saves differ from one another (the field wraps, so some repeat)";

    TemporaryDirectory work("crash-harness");
    std::string script = (work.path() / "script").string();
    std::ofstream(script) << savingScript(saves, false);
    const std::string server = uniqueLoopbackAddress();
    auto startGame = [&](const std::string& name, const char* stopPoint) {
        return std::make_unique<ChildProcess>(withEmulator({ SNAKE_BINARY, "--headless", "--server", server,
                                                  "--data-dir", (work.path() / name).string() }),
            (work.path() / (name + ".log")).string(), script,
            std::vector<std::string> { std::string("SNAKE_STOP_WHILE_WRITING=") + stopPoint });
    };
    // How many writes the script makes: a run let go on at every stop.
    int writes = 0;
    {
        auto counting = startGame("counting", "opened");
        while (counting->waitForStop()) {
            ++writes;
            counting->signal(SIGCONT);
        }
        ASSERT_EQ(counting->waitForExit(), 0) << counting->errors();
    }
    ASSERT_GT(writes, saves) << "every save is a write";

    // Each round kills the game at one point of one write, spread over them all.
    struct Round {
        const char* point;
        int write;
    };
    std::vector<Round> plan;
    int stride = std::max(1, writes * 4 / wantedRounds);
    for (int write = 1; write <= writes; write += stride)
        for (const char* point : stopPoints)
            plan.push_back({ point, write });

    std::atomic<std::size_t> next = 0;
    std::atomic<int> torn = 0;
    std::atomic<int> unreadable = 0;
    std::atomic<int> notOffered = 0;
    std::atomic<int> notInside = 0;
    std::mutex lock;
    std::vector<std::string> problems;
    auto note = [&](std::atomic<int>& counter, const std::string& problem) {
        ++counter;
        std::lock_guard guard(lock);
        problems.push_back(problem);
    };
    auto worker = [&] {
        for (std::size_t round = next++; round < plan.size(); round = next++) {
            const Round& r = plan[round];
            std::string name = "round-" + std::to_string(round);
            std::string where = std::string(r.point) + " in write " + std::to_string(r.write);
            fs::path data = work.path() / name;
            {
                auto game = startGame(name, r.point);
                bool stopped = false;
                for (int write = 1; write <= r.write && (stopped = game->waitForStop()); ++write)
                    if (write < r.write)
                        game->signal(SIGCONT);
                if (!stopped) {
                    note(notInside, where + ": the game did not stop there");
                    continue;
                }
                game->signal(SIGKILL);
                game->waitForExit();
            }
            bool temporaryLeft = false;
            std::error_code ignored;
            for (const auto& entry : fs::directory_iterator(data, ignored))
                temporaryLeft = temporaryLeft || entry.path().filename().string().find(".tmp-") != std::string::npos;
            if (temporaryLeft != (std::string(r.point) != "renamed"))
                note(notInside, where + ": a temporary file is " + (temporaryLeft ? "left" : "missing"));
            if (!fs::exists(data / "settings.json"))
                continue; // killed inside the first write
            rapidjson::Document settings;
            std::string text = readText(data / "settings.json");
            settings.Parse(text.c_str());
            if (!settings.IsObject()) {
                note(unreadable, where + ": " + text);
                continue;
            }
            Record record = recordOf(settings);
            bool noGameYet = record[0] == "-" && record[5] == "-";
            if (!noGameYet && !saved.count(record))
                note(torn, where + ": " + text);
            // Every tenth round starts again on what was left: a saved game is offered.
            if (round % 10 == 0 && !noGameYet && record[5] == "true") {
                std::string command
                    = "printf 'launch\\ndump\\n' | " SNAKE_EMULATOR "'" SNAKE_BINARY "' --headless --server " + server
                    + " --data-dir '" + data.string() + "' > '" + (data / "start.json").string() + "' 2> /dev/null";
                int status = std::system(command.c_str());
                rapidjson::Document dump;
                std::string printed = readText(data / "start.json");
                dump.Parse(printed.c_str());
                if (status != 0 || !dump.IsObject() || !dump.HasMember("menu")
                    || std::string(dump["menu"]["entries"][0].GetString()) != "Continue")
                    note(notOffered, where + ": the next start offers no saved game: " + printed);
            }
        }
    };
    std::vector<std::thread> workers;
    unsigned count = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    for (unsigned i = 0; i < count; ++i)
        workers.emplace_back(worker);
    for (auto& thread : workers)
        thread.join();

    std::printf("crash harness: %zu kills inside %d writes, %d torn records, %d unreadable files\n", plan.size(),
        writes, torn.load(), unreadable.load());
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(unreadable, 0);
    EXPECT_EQ(notOffered, 0);
    EXPECT_EQ(notInside, 0);
    for (std::size_t i = 0; i < std::min<std::size_t>(problems.size(), 5); ++i)
        ADD_FAILURE() << problems[i];
}

} // namespace
