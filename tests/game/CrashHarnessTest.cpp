// Games saved over and over while the process is killed at random moments:
// the saved game on disk is always one that was saved whole, never a mix of
// two, and the next start offers it.
#include "support/ChildProcess.h"
#include "support/DriverRun.h"
#include "support/TemporaryDirectory.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>
#include <random>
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

TEST(CrashHarness, AKillWhileSavingLeavesTheOldRecordOrTheNewOneNeverAMix)
{
    constexpr int saves = 40;
    constexpr int rounds = 240;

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
    // How long the launch and the whole run take, so that the kills spread
    // over the saving part.
    auto timeOf = [&](const std::string& file, const char* name) {
        auto started = std::chrono::steady_clock::now();
        ChildProcess whole({ SNAKE_BINARY, "--headless", "--data-dir", (work.path() / name).string() },
            (work.path() / (std::string(name) + ".log")).string(), file);
        EXPECT_EQ(whole.waitForExit(), 0);
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    };
    std::string launchOnly = (work.path() / "launch").string();
    std::ofstream(launchOnly) << "launch\n";
    auto launch = timeOf(launchOnly, "timing-launch");
    auto duration = timeOf(script, "timing-whole");
    ASSERT_GT(duration, launch);

    std::atomic<int> next = 0;
    std::atomic<int> killedInsideASave = 0;
    std::atomic<int> torn = 0;
    std::atomic<int> unreadable = 0;
    std::atomic<int> notOffered = 0;
    std::mutex lock;
    std::vector<std::string> problems;
    auto worker = [&](unsigned seed) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<long> when(launch.count(), duration.count());
        for (int round = next++; round < rounds; round = next++) {
            fs::path data = work.path() / ("round-" + std::to_string(round));
            {
                ChildProcess game({ SNAKE_BINARY, "--headless", "--data-dir", data.string() },
                    (work.path() / ("round-" + std::to_string(round) + ".log")).string(), script);
                std::this_thread::sleep_for(std::chrono::microseconds(when(random)));
                game.signal(SIGKILL);
                game.waitForExit();
            }
            bool inside = false;
            std::error_code ignored;
            for (const auto& entry : fs::directory_iterator(data, ignored))
                inside = inside || entry.path().filename().string().find(".tmp-") != std::string::npos;
            killedInsideASave += inside;
            if (!fs::exists(data / "settings.json"))
                continue; // killed before the first write
            rapidjson::Document settings;
            std::string text = readText(data / "settings.json");
            settings.Parse(text.c_str());
            if (!settings.IsObject()) {
                ++unreadable;
                continue;
            }
            Record record = recordOf(settings);
            bool noGameYet = record[0] == "-" && record[5] == "-";
            if (!noGameYet && !saved.count(record)) {
                ++torn;
                std::lock_guard guard(lock);
                problems.push_back(text);
            }
            // Every tenth round starts again on what was left: a saved game is offered.
            if (round % 10 == 0 && !noGameYet && record[5] == "true") {
                std::string command = "printf 'launch\\ndump\\n' | '" SNAKE_BINARY "' --headless --data-dir '"
                    + data.string() + "' > '" + (data / "start.json").string() + "' 2> /dev/null";
                int status = std::system(command.c_str());
                rapidjson::Document dump;
                std::string printed = readText(data / "start.json");
                dump.Parse(printed.c_str());
                if (status != 0 || !dump.IsObject() || !dump.HasMember("menu")
                    || std::string(dump["menu"]["entries"][0].GetString()) != "Continue")
                    ++notOffered;
            }
        }
    };
    std::vector<std::thread> workers;
    unsigned count = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    for (unsigned i = 0; i < count; ++i)
        workers.emplace_back(worker, 12345 + i);
    for (auto& thread : workers)
        thread.join();

    std::printf("crash harness: %d rounds, %d kills inside a save, %d torn records, %d unreadable files\n", rounds,
        killedInsideASave.load(), torn.load(), unreadable.load());
    EXPECT_EQ(torn, 0) << (problems.empty() ? "" : problems.front());
    EXPECT_EQ(unreadable, 0);
    EXPECT_EQ(notOffered, 0);
    EXPECT_GT(killedInsideASave, 0) << "no kill landed inside a save: the harness proved nothing";
}

} // namespace
