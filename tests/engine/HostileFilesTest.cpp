// Settings files that a broken disk, another program or an attacker could
// leave: none of them crashes, blocks or fills memory, each is set aside, and
// the game starts with its defaults.
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "support/TemporaryDirectory.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using engine::LogLevel;
using engine::Settings;
namespace fs = std::filesystem;

// Fixture for settings tests: each test gets its own empty folder and decides itself what stands
// at `path` before a store opens it. The log sink is swapped for one that keeps the lines, so that
// a test can count them by level.
class HostileSettingsFile : public testing::Test {
protected:
    void SetUp() override
    {
        path = (folder.path() / "settings.json").string();
        engine::setLogSink([this](LogLevel level, std::string_view line) { lines.emplace_back(level, line); });
    }
    // The sink's lambda holds `this`, so it has to be replaced before the fixture and its `lines`
    // are destroyed.
    void TearDown() override { engine::setLogSink({}); }

    // Each comparison adds 0 or 1, so the sum is the number of lines at that level.
    int linesAt(LogLevel level) const
    {
        int count = 0;
        for (const auto& line : lines)
            count += line.first == level;
        return count;
    }
    std::string readRaw(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TemporaryDirectory folder { "hostile-settings" };
    std::string path;
    std::vector<std::pair<LogLevel, std::string>> lines;
};

// One hostile thing to put at the settings path. `make` gets the path and may create a file, a
// link, a pipe or a directory there.
struct Plant {
    const char* name;
    std::function<void(const std::string&)> make;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const Plant& plant, std::ostream* out)
{
    *out << plant.name;
}

class SetAside : public HostileSettingsFile, public testing::WithParamInterface<Plant> { };

TEST_P(SetAside, IsKeptAsDamagedWithOneLineAndTheDefaultsApply)
{
    GetParam().make(path);
    {
        // The inner scope destroys this store before the path is opened again below, so the 6
        // checked there must have come from disk and not from this object.
        Settings settings(path);
        EXPECT_EQ(settings.getInt("level", 4), 4);
        EXPECT_FALSE(settings.isReadOnly());
        settings.setInt("level", 6);
    }
    // Either level will do, but the total must be one. The count is taken before the second store
    // opens, so it covers the first store alone.
    EXPECT_EQ(linesAt(LogLevel::Warning) + linesAt(LogLevel::Error), 1);
    std::error_code ignored;
    // symlink_status looks at the entry itself, so a set-aside link to /dev/zero counts as the
    // link and its target is not consulted.
    EXPECT_TRUE(fs::exists(fs::symlink_status(path + ".damaged", ignored))) << "the file is kept for a look";
    EXPECT_EQ(Settings(path).getInt("level", 0), 6) << "a new store replaced it";
}

INSTANTIATE_TEST_SUITE_P(Files, SetAside,
    testing::Values(
        Plant { "DeeplyNested", [](const std::string& p) { std::ofstream(p) << std::string(1'000'000, '['); } },
        Plant { "DeepObjects",
            [](const std::string& p) {
                std::string deep;
                // Each turn adds five bytes and opens one more object: 200,000 levels in 1,000,000
                // bytes, with none closed.
                for (int i = 0; i < 200'000; ++i)
                    deep += "{\"a\":";
                std::ofstream(p) << deep;
            } },
        Plant { "LinkToDevZero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); } },
        Plant { "Fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); } },
        Plant { "Directory", [](const std::string& p) { fs::create_directory(p); } },
        Plant { "OverTheSizeLimit",
            [](const std::string& p) {
                // The text is valid JSON of maximumFileSize + 12 bytes, so size is the one reason
                // to refuse it. Had it been read, getInt("level", 4) would give 6 and not 4.
                std::ofstream(p) << "{\"level\": 6" << std::string(Settings::maximumFileSize, ' ') << "}";
            } },
        Plant { "NotUtf8Json", [](const std::string& p) { std::ofstream(p) << "\xff\xfe{}"; } }),
    [](const testing::TestParamInfo<Plant>& named) { return std::string(named.param.name); });

TEST_F(HostileSettingsFile, AFileThatCannotBeReadIsNeverWrittenOverAndSaidOnce)
{
    // A link to itself cannot be opened, like a file without permission
    // (which the tests, often run as root, cannot make).
    fs::create_symlink("settings.json", path);
    Settings settings(path);
    EXPECT_TRUE(settings.isReadOnly());
    settings.setInt("level", 7);
    // Together with the setInt before it, this gives the store two chances to write or to complain
    // again; the single Error line expected below covers both.
    settings.setMany({ { "score", std::string("12") }, { "saved", true } });
    EXPECT_EQ(settings.getInt("level", 0), 7) << "kept for the run";
    // A write that renamed a new file onto the path would turn the link into a regular file, so
    // the link still being there shows that nothing was written.
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(fs::read_symlink(path), "settings.json");
    EXPECT_EQ(linesAt(LogLevel::Error), 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".damaged")));
}

TEST_F(HostileSettingsFile, StringsThatAreNotUtf8ReadTheirDefault)
{
    // 0xC3 starts a two-byte UTF-8 sequence, but a closing quote follows it, and 0xFF cannot occur
    // in UTF-8 at all. One bad byte sits in a value and one in a key, next to a sound entry that
    // must still be read.
    std::ofstream(path, std::ios::binary) << "{\"uid\": \"ab\xc3\", \"bad\xff\": 1, \"level\": 5}";
    Settings settings(path);
    EXPECT_EQ(settings.getString("uid", "none"), "none");
    EXPECT_EQ(settings.getInt("level", 0), 5);
    // Changing a value makes the store write its file, which shows whether the bad bytes are
    // carried over.
    settings.setInt("level", 6);
    std::string written = readRaw(path);
    EXPECT_EQ(written.find('\xc3'), std::string::npos);
    EXPECT_EQ(written.find('\xff'), std::string::npos);
}

TEST_F(HostileSettingsFile, WritesNeverFollowAPlantedLinkAndLeftoverTemporariesGo)
{
    std::string victim = (folder.path() / "victim").string();
    std::ofstream(victim) << "precious";
    std::ofstream(path + ".tmp-99999") << "left by a killed write";
    std::ofstream(path + ".tmp-12-3") << "another";
    // Opening the store is what clears the leftovers, so the links below are planted after it;
    // they are then still in place when the writes begin.
    Settings settings(path);
    EXPECT_FALSE(fs::exists(path + ".tmp-99999"));
    EXPECT_FALSE(fs::exists(path + ".tmp-12-3"));
    // Every name the next writes of this process could pick is a link.
    for (int counter = 0; counter < 64; ++counter)
        fs::create_symlink(victim, path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter));
    // Four writes, all within the 64 planted counters. The last one stores 3, the value that a
    // fresh store must read back.
    for (int i = 0; i < 4; ++i)
        settings.setInt("level", i);
    EXPECT_EQ(readRaw(victim), "precious");
    EXPECT_EQ(Settings(path).getInt("level", -1), 3);
}

TEST(HostileFiles, ReadFileTakesRegularFilesOnlyAndUpToItsLimit)
{
    TemporaryDirectory folder("read-file");
    std::string fifo = (folder.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    engine::FileUtils::ReadProblem problem {};
    // Opening a pipe for reading normally waits for a writer, and there is none here, so a plain
    // open would hang the test.
    EXPECT_FALSE(engine::FileUtils::readFile(fifo, 100, &problem));
    EXPECT_EQ(problem, engine::FileUtils::ReadProblem::NotAFile);
    EXPECT_FALSE(engine::FileUtils::readFile("/dev/zero", 100, &problem));
    EXPECT_EQ(problem, engine::FileUtils::ReadProblem::NotAFile);
    std::string big = (folder.path() / "big").string();
    // One byte over the limit of 100 is reported like a device or a pipe. With a limit of 101 the
    // same file is read whole, so the limit itself is allowed.
    std::ofstream(big) << std::string(101, 'x');
    EXPECT_FALSE(engine::FileUtils::readFile(big, 100, &problem));
    EXPECT_EQ(problem, engine::FileUtils::ReadProblem::NotAFile);
    auto fits = engine::FileUtils::readFile(big, 101, &problem);
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->size(), 101u);
    EXPECT_FALSE(engine::FileUtils::readFile((folder.path() / "none").string(), 100, &problem));
    EXPECT_EQ(problem, engine::FileUtils::ReadProblem::Missing);
}

} // namespace
