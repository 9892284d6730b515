/*
 * Exercises the key and value store against real files in a temporary directory. The tests write
 * through one Settings object, or put raw bytes in the file, and then read through a second
 * object, so that what is checked came from disk and not from memory. Log lines are captured along
 * the way, because falling back to a default, setting a file aside and failing to write show
 * themselves to the caller only there. The later tests cover the size limit and the shared
 * instance, which must be closed before it reads its file again.
 */
#include "engine/Settings.h"

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "support/TemporaryDirectory.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <rapidjson/document.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using engine::LogLevel;
using engine::Settings;
using testing::HasSubstr;
namespace fs = std::filesystem;

// Gives each test its own directory, the path of a settings file that does not exist yet, and a
// record of the lines logged since SetUp.
class SettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temporary.path().empty());
        directory = temporary.path();
        path = (directory / "settings.json").string();
        // The line arrives as a view, so its text is copied into the record. The sink holds this
        // fixture's address and therefore has to be taken out in TearDown, before the fixture is
        // destroyed.
        engine::setLogSink([this](LogLevel level, std::string_view line) { logLines.emplace_back(level, line); });
    }
    void TearDown() override
    {
        engine::setLogSink({});
        // The shared store and the writable path outlive a test; left alone, the next test would
        // inherit a store tied to this one's directory.
        Settings::closeInstance();
        engine::FileUtils::instance().reset();
    }

    // The stream is a temporary, closed at the end of the statement, so the bytes can be read back
    // on the next line. Binary mode keeps them unchanged.
    void writeRaw(const std::string& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }
    std::string readRaw(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // True if a single line has both this level and this text; a match at another level does not
    // count.
    bool logged(LogLevel level, const std::string& part)
    {
        for (const auto& [lineLevel, line] : logLines)
            if (lineLevel == level && line.find(part) != std::string::npos)
                return true;
        return false;
    }

    TemporaryDirectory temporary { "settings" };
    fs::path directory;
    std::string path;
    std::vector<std::pair<LogLevel, std::string>> logLines;
};

TEST_F(SettingsTest, FreshStoreAnswersEveryDefaultSilentlyAndWritesNothing)
{
    Settings settings(path);
    EXPECT_TRUE(settings.getBool("sound", true));
    EXPECT_FALSE(settings.getBool("saved", false));
    EXPECT_EQ(settings.getInt("level", 4), 4);
    EXPECT_EQ(settings.getInt("ads_retry", -1), -1);
    EXPECT_EQ(settings.getString("snake", ""), "");
    EXPECT_EQ(settings.getString("uid", "none"), "none");
    // Asking with a default does not store it: the key is still absent after the reads above.
    EXPECT_FALSE(settings.has("sound"));
    EXPECT_EQ(settings.find("sound"), nullptr);
    EXPECT_TRUE(logLines.empty());
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(SettingsTest, ValuesSurviveARestartAsOneFlatJsonObject)
{
    {
        Settings settings(path);
        settings.setBool("sound", false);
        settings.setInt("level", 9);
        settings.setInt("ads_retry", -1);
        settings.setString("snake", "0305030403030103");
        // Setting a key again replaces its value, hence four members in the file below and not
        // five.
        settings.setInt("level", 2);
        EXPECT_EQ(settings.getInt("level", 4), 2);
    }
    Settings reopened(path);
    EXPECT_FALSE(reopened.getBool("sound", true));
    EXPECT_EQ(reopened.getInt("level", 4), 2);
    EXPECT_EQ(reopened.getInt("ads_retry", 0), -1);
    EXPECT_EQ(reopened.getString("snake", ""), "0305030403030103");
    ASSERT_NE(reopened.find("level"), nullptr);
    EXPECT_EQ(std::get<int>(*reopened.find("level")), 2);

    rapidjson::Document document;
    document.Parse(readRaw(path).c_str());
    ASSERT_TRUE(document.IsObject());
    EXPECT_EQ(document.MemberCount(), 4u);
    EXPECT_TRUE(document["sound"].IsFalse());
    EXPECT_EQ(document["level"].GetInt(), 2);
    EXPECT_STREQ(document["snake"].GetString(), "0305030403030103");
}

TEST_F(SettingsTest, AnotherProcessReadsWhatWasJustSet)
{
    Settings settings(path);
    settings.setString("uid", "5f1e");
    settings.setBool("ads", true);

    // The parent's store is still open here, so the child finds the values only if each set has
    // already reached the file, without waiting for the destructor.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child reports through its exit code, since expectations failing in it would not
        // reach the parent. With _exit it skips destructors and the rest of the test run, which
        // would otherwise delete the directory under the parent.
        Settings seen(path);
        _exit(seen.getString("uid", "") == "5f1e" && seen.getBool("ads", false) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(SettingsTest, AValueOfAnotherTypeReadsAsTheDefault)
{
    // No conversion is tried between types: true is not read as 1, 7 is not read as true, and the
    // text "07" is not read as a number.
    writeRaw(path, R"({"flag": true, "number": 7, "text": "07"})");
    Settings settings(path);
    EXPECT_EQ(settings.getInt("flag", 5), 5);
    EXPECT_EQ(settings.getString("flag", "d"), "d");
    EXPECT_FALSE(settings.getBool("number", false));
    EXPECT_EQ(settings.getString("number", "d"), "d");
    EXPECT_EQ(settings.getInt("text", 3), 3);
    EXPECT_TRUE(settings.getBool("text", true));

    settings.setString("number", "seven");
    // Setting a text replaced the number together with its type, so the old 7 is gone and the
    // default comes back.
    EXPECT_EQ(settings.getInt("number", 0), 0);
    EXPECT_EQ(Settings(path).getString("number", ""), "seven");
}

TEST_F(SettingsTest, ATypedKeyReadsItsOwnDefaultThenWhatWasSet)
{
    constexpr engine::SettingKey<bool> sound { "sound", true };
    constexpr engine::SettingKey<int> level { "level", 4 };
    constexpr engine::SettingKey<std::string_view> uid { "uid", "none" };
    Settings settings(path);
    EXPECT_TRUE(settings.get(sound));
    EXPECT_EQ(settings.get(level), 4);
    EXPECT_EQ(settings.get(uid), "none");
    settings.set(sound, false);
    settings.set(level, 7);
    settings.set(uid, "p1");
    EXPECT_FALSE(settings.getBool("sound", true));
    EXPECT_EQ(settings.getInt("level", 0), 7);
    EXPECT_EQ(settings.getString("uid", ""), "p1");
    settings.setString("level", "7");
    EXPECT_EQ(settings.get(level), 4) << "a value of another type reads as the key's default";
}

TEST_F(SettingsTest, MembersOfOtherJsonTypesAndIntsOutOfRangeReadDefaultsWithALogLine)
{
    // "over" and "under" lie one beyond the ends of a 32-bit int and "huge" is the largest
    // unsigned 64-bit number, while "max" and "min" are the ends themselves and must be read
    // exactly.
    writeRaw(path,
        R"({"null": null, "fraction": 1.5, "list": [1], "object": {"a": 1}, "over": 2147483648,)"
        R"( "under": -2147483649, "huge": 18446744073709551615, "max": 2147483647, "min": -2147483648})");
    Settings settings(path);

    for (const char* key : { "null", "fraction", "list", "object", "over", "under", "huge" }) {
        EXPECT_EQ(settings.getInt(key, 42), 42) << key;
        EXPECT_FALSE(settings.has(key)) << key;
        // The quotes around the key make the match one for the whole key, as the log line writes
        // it.
        EXPECT_TRUE(logged(LogLevel::Warning, std::string("\"") + key + "\"")) << key;
    }
    EXPECT_EQ(settings.getInt("max", 0), INT_MAX);
    EXPECT_EQ(settings.getInt("min", 0), INT_MIN);
    EXPECT_TRUE(fs::exists(path)) << "a readable object is not damaged";
    EXPECT_FALSE(fs::exists(path + ".damaged"));
}

TEST_F(SettingsTest, ADamagedFileIsKeptAsideAndEveryKeyReadsItsDefault)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        { "cut short", R"({"sound": false, "level": 7, "sna)" },
        { "garbage", std::string("\x89\x00\xff garbage\n\x01", 13) },
        { "an array", R"([{"sound": false}])" },
        { "a bare string", R"("sound")" },
        { "empty", "" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // An earlier case's damaged copy would push this one to a numbered name, and its log lines
        // would satisfy the checks below, so both are cleared.
        fs::remove_all(directory);
        fs::create_directories(directory);
        logLines.clear();
        writeRaw(path, test.bytes);

        Settings settings(path);
        EXPECT_TRUE(settings.getBool("sound", true));
        EXPECT_EQ(settings.getInt("level", 4), 4);
        EXPECT_FALSE(settings.has("sound"));
        // The space after the path keeps the name of the damaged copy, which begins with the same
        // text, from passing for the file's own.
        EXPECT_TRUE(logged(LogLevel::Warning, path + " ")) << "the warning names the file";
        EXPECT_TRUE(logged(LogLevel::Warning, path + ".damaged")) << "and where it was kept";
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(readRaw(path + ".damaged"), test.bytes);

        settings.setInt("level", 3);
        // A new store reads the file that the set has just created; the damaged copy beside it is
        // left as it was.
        EXPECT_EQ(Settings(path).getInt("level", 4), 3);
        EXPECT_FALSE(Settings(path).has("sound"));
        EXPECT_EQ(readRaw(path + ".damaged"), test.bytes);
    }
}

TEST_F(SettingsTest, ALaterDamagedFileNeverOverwritesAnEarlierOne)
{
    writeRaw(path, "first {");
    // Constructing the store is enough to move the bad file away, which frees the path for the
    // next one. The first copy has no number and the following ones count from 2.
    Settings first(path);
    writeRaw(path, "second [");
    Settings second(path);
    writeRaw(path, "third ]");
    Settings third(path);

    EXPECT_EQ(readRaw(path + ".damaged"), "first {");
    EXPECT_EQ(readRaw(path + ".damaged-2"), "second [");
    EXPECT_EQ(readRaw(path + ".damaged-3"), "third ]");
    EXPECT_TRUE(logged(LogLevel::Warning, path + ".damaged-3"));
}

TEST_F(SettingsTest, OddKeysAndTextsRoundTrip)
{
    const std::pair<std::string, std::string> entries[] = {
        { "count_target", "01" },
        { "", "empty key" },
        { "quote\"back\\slash", "say \"hi\"\\" },
        { "new\nline\ttab", "line one\nline two\r\n" },
        { "clé ключ 鍵", "Tavrin 🐍 ü" },
        { std::string("nul\0key", 7), std::string("nul\0text\x01\x1f", 10) },
    };
    {
        Settings settings(path);
        for (const auto& [key, text] : entries)
            settings.setString(key, text);
        // Bytes that are not UTF-8 are never written raw: each bad byte is
        // kept as U+FFFD, in the run and on disk.
        settings.setString("raw bytes", "\xff\xfe not UTF-8 \xc3");
        // Keys are cleaned as values are: the two bad bytes in this key become two U+FFFD, and the
        // three of the surrogate become three. After reopening, the key is found under its cleaned
        // form.
        settings.setString("overlong \xc0\xaf", "\xed\xa0\x80 surrogate");
        EXPECT_EQ(settings.getString("raw bytes", ""), "\uFFFD\uFFFD not UTF-8 \uFFFD");
    }
    Settings reopened(path);
    for (const auto& [key, text] : entries)
        EXPECT_EQ(reopened.getString(key, "default"), text) << key;
    EXPECT_EQ(reopened.getString("raw bytes", "default"), "\uFFFD\uFFFD not UTF-8 \uFFFD");
    EXPECT_EQ(reopened.getString("overlong \uFFFD\uFFFD", "default"), "\uFFFD\uFFFD\uFFFD surrogate");
    EXPECT_FALSE(fs::exists(path + ".damaged"));
}

TEST_F(SettingsTest, AFailedWriteIsLoggedAndTheValueIsKeptForTheRun)
{
    // The directory "missing" is never created, so the file cannot be opened for writing.
    std::string unreachable = (directory / "missing" / "settings.json").string();
    Settings settings(unreachable);
    settings.setInt("level", 6);

    EXPECT_EQ(settings.getInt("level", 4), 6);
    EXPECT_TRUE(logged(LogLevel::Error, unreachable));
    EXPECT_FALSE(fs::exists(unreachable));
}

// The store never writes a file it would set aside as too large when it
// reads it next: the saved game in it would be lost with it.
TEST_F(SettingsTest, AWriteThatWouldPassTheReadingLimitIsRefusedAndTheFileStaysAsItWas)
{
    Settings settings(path);
    settings.setMany({ { "saved", true }, { "snake", std::string("0305030403030103") } });
    const std::string before = readRaw(path);
    const std::string large(1'100'000, 'x');

    settings.setString("junk", large);
    EXPECT_TRUE(logged(LogLevel::Error, "\"junk\"")) << "a clear error names the key";
    // Unlike a write that fails on disk, a refused one leaves nothing in memory either. The large
    // value would otherwise be part of the next write and make that one too large as well.
    EXPECT_FALSE(settings.has("junk"));
    // The small change to "saved" would fit by itself, but it shares the call with the large value
    // and must not be applied alone.
    settings.setMany({ { "saved", false }, { "junk", large } });
    EXPECT_TRUE(settings.getBool("saved", false)) << "all of a refused write is refused";
    EXPECT_TRUE(readRaw(path) == before) << "the file on disk is as it was";

    // An ordinary set still goes through after the refusals, and carries the earlier values along
    // with it.
    settings.setInt("level", 6);
    Settings reopened(path);
    EXPECT_TRUE(reopened.getBool("saved", false));
    EXPECT_EQ(reopened.getString("snake", ""), "0305030403030103");
    EXPECT_EQ(reopened.getInt("level", 4), 6);
    EXPECT_FALSE(fs::exists(path + ".damaged"));
}

TEST_F(SettingsTest, AFileOfExactlyTheReadingLimitIsWrittenAndReadBack)
{
    // {\n  "junk": "…"\n}\n around the value.
    const std::size_t around = 17;
    // The first length fills the file to the last permitted byte; the second is one byte more and
    // must be refused.
    for (std::size_t length : { Settings::maximumFileSize - around, Settings::maximumFileSize - around + 1 }) {
        SCOPED_TRACE(length);
        // Without this the file from the first pass would still exist in the second, and look as
        // if the refused value had been written.
        fs::remove(path);
        Settings(path).setString("junk", std::string(length, 'x'));
        bool fits = length + around <= Settings::maximumFileSize;
        EXPECT_EQ(fs::exists(path), fits);
        if (fits) {
            EXPECT_EQ(fs::file_size(path), Settings::maximumFileSize);
        }
        EXPECT_EQ(Settings(path).getString("junk", "").size(), fits ? length : 0u);
    }
}

TEST_F(SettingsTest, TheSharedStoreLivesInTheWritableDirectoryAndIsReadAgainAfterClosing)
{
    // The path has to be set before the first call of instance(), which opens settings.json in
    // that directory.
    engine::FileUtils::instance().setWritablePath(directory.string());
    Settings::instance().setInt("gametype", 2);
    EXPECT_EQ(Settings::instance().filePath(), path);
    EXPECT_EQ(Settings(path).getInt("gametype", 0), 2);

    // A second store changes the file behind the shared one, which does not look at the disk again
    // while open. Closing must not write its old 2 back either, or the last line would not read 5.
    Settings(path).setInt("gametype", 5);
    EXPECT_EQ(Settings::instance().getInt("gametype", 0), 2) << "the open store keeps what it read";
    Settings::closeInstance();
    EXPECT_EQ(Settings::instance().getInt("gametype", 0), 5);
}

} // namespace
