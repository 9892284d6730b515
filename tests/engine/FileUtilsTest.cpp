/*
 * Checks directory set-up, lookup of files by name, whole-file reading and atomic writing against
 * real files in a temporary directory. A lookup test sets the roots and search paths, creates
 * files with makeFile, and compares the path it gets back with the one makeFile returned. The
 * FileUtils object is shared by the whole process, so it is reset before and after each test to
 * keep paths and remembered hits from leaking into the next one.
 */
#include "engine/FileUtils.h"

#include "engine/Log.h"
#include "support/TemporaryDirectory.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>

namespace {

using engine::FileUtils;
using testing::ElementsAre;
using testing::HasSubstr;
namespace fs = std::filesystem;

class FileUtilsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // With an empty path, every file below would be created relative to the working directory,
        // so the test ends here instead.
        ASSERT_FALSE(temporary.path().empty());
        root = temporary.path();
        files.reset();
    }
    void TearDown() override
    {
        files.reset();
        // A sink set by a test may refer to that test's locals, which are gone by now.
        engine::setLogSink({});
    }

    // Creates missing parent directories and answers the full path. The stream is a temporary that
    // closes at the end of its statement, so the content is in the file before the path is
    // returned. Binary mode keeps line ends as given.
    std::string makeFile(const std::string& relativePath, const std::string& content = "x")
    {
        fs::path path = root / relativePath;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    std::string slurp(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Directory iteration has no defined order, so the names are sorted to be comparable with a
    // fixed list.
    std::vector<std::string> namesIn(const fs::path& directory)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TemporaryDirectory temporary { "file-utils" };
    fs::path root;
    FileUtils& files = FileUtils::instance();
};

TEST_F(FileUtilsTest, DirectoriesEndWithSlashAndTheWritableOneIsCreatedWithItsParents)
{
    std::string resources = (root / "resources").string();
    std::string writable = (root / "data" / "deep" / "er").string();
    files.setResourceRoot(resources);
    files.setWritablePath(writable);

    EXPECT_EQ(files.resourceRoot(), resources + "/");
    EXPECT_EQ(files.writablePath(), writable + "/");
    EXPECT_TRUE(fs::is_directory(writable));
    // The writable directory is not part of the list, though lookups can still reach it, as the
    // start-up test shows.
    EXPECT_THAT(files.searchPaths(), ElementsAre(resources + "/"));
}

TEST_F(FileUtilsTest, AWritableDirectoryThatCannotBeMadeIsLoggedAsAnError)
{
    // A regular file stands where a parent directory would be needed, so blocker/data cannot be
    // created.
    std::string blocker = makeFile("blocker");
    std::vector<std::pair<engine::LogLevel, std::string>> lines;
    // The line arrives as a view, and the pair stores it as a string of its own that stays valid
    // after the call.
    engine::setLogSink([&](engine::LogLevel level, std::string_view line) { lines.emplace_back(level, line); });

    files.setWritablePath(blocker + "/data");

    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, engine::LogLevel::Error);
    EXPECT_THAT(lines[0].second, HasSubstr(blocker + "/data/"));
}

// The board's start-up appends "snake.bundle" to whatever list the engine had.
TEST_F(FileUtilsTest, StartUpListFindsBundleResourcesAndDownloadsByBareName)
{
    files.setResourceRoot((root / "resources").string());
    files.setWritablePath((root / "data").string());
    auto paths = files.searchPaths();
    // A relative entry is looked up under the resource root, here as resources/snake.bundle.
    paths.push_back("snake.bundle");
    files.setSearchPaths(paths);

    std::string dot = makeFile("resources/snake.bundle/dot.png");
    std::string downloaded = makeFile("data/vemo_17.png");
    // The same name as the bundled image, so the lookup has two candidates and must prefer the
    // resource.
    makeFile("data/dot.png");

    EXPECT_EQ(files.fullPathForFilename("dot.png"), dot) << "a file in the data directory never replaces a resource";
    EXPECT_EQ(files.fullPathForFilename("vemo_17.png"), downloaded) << "a download is found by its bare name";
}

TEST_F(FileUtilsTest, DirectorySettersRebuildOnlyTheDefaultList)
{
    std::string first = (root / "one").string();
    std::string second = (root / "two").string();

    files.setResourceRoot(first);
    files.setWritablePath(second);
    EXPECT_THAT(files.searchPaths(), ElementsAre(first + "/"));

    // From here on the list is no longer the default, so the next change of the resource root
    // leaves it alone and the entry for the first root stays. After a reset the root is again
    // reflected in the list.
    files.addSearchPath("extra");
    files.setResourceRoot(second);
    EXPECT_THAT(files.searchPaths(), ElementsAre(first + "/", "extra"));

    files.reset();
    EXPECT_EQ(files.writablePath(), "./");
    EXPECT_THAT(files.searchPaths(), ElementsAre("./"));
    files.setResourceRoot(second);
    EXPECT_THAT(files.searchPaths(), ElementsAre(second + "/"));
}

TEST_F(FileUtilsTest, FullPathForEachKindOfName)
{
    files.setResourceRoot(root.string());
    // One entry of each kind: the first is resolved against the resource root, the second is used
    // as it stands.
    files.setSearchPaths({ "relative", (root / "absolute").string() });
    std::string inRelative = makeFile("relative/sub/a.png");
    std::string inAbsolute = makeFile("absolute/b.png");
    // A directory with a fitting name must not count as a hit.
    fs::create_directories(root / "relative" / "folder.png");

    struct Case {
        std::string name;
        std::string expected;
    };
    const Case cases[] = {
        { "sub/a.png", inRelative },
        { "b.png", inAbsolute },
        { inAbsolute, inAbsolute },
        { (root / "absolute" / "missing.png").string(), "" },
        { "missing.png", "" },
        { "folder.png", "" },
        { "", "" },
    };
    for (const Case& test : cases)
        EXPECT_EQ(files.fullPathForFilename(test.name), test.expected) << test.name;
}

// The early directory is searched before the late one, so a file that appears there later would
// win a fresh search. That makes it visible whether an answer was remembered or searched again.
TEST_F(FileUtilsTest, AMissIsNotRememberedAndAHitIsForgottenWhenThePathsChange)
{
    std::string early = (root / "early").string();
    std::string late = (root / "late").string();
    files.setSearchPaths({ early, late });

    EXPECT_EQ(files.fullPathForFilename("vemo_1.png"), "");
    std::string downloaded = makeFile("late/vemo_1.png");
    EXPECT_EQ(files.fullPathForFilename("vemo_1.png"), downloaded);

    std::string shadowing = makeFile("early/vemo_1.png");
    EXPECT_EQ(files.fullPathForFilename("vemo_1.png"), downloaded) << "a hit is remembered";
    // The list is the same as before; setting it is enough to drop the remembered hits.
    files.setSearchPaths({ early, late });
    EXPECT_EQ(files.fullPathForFilename("vemo_1.png"), shadowing);
}

TEST_F(FileUtilsTest, ReadFileGivesEveryByteOrSaysWhichPathFailed)
{
    // The length is given because the text holds a zero byte, at which a plain literal would end
    // after "png". The line-end bytes would show any text-mode conversion.
    std::string content("png\0\xff\n\r", 7);
    std::string path = makeFile("blob.bin", content);
    auto bytes = FileUtils::readFile(path);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), content);

    // An empty file is a success with no bytes, distinct from a failed read.
    auto empty = FileUtils::readFile(makeFile("empty.bin", ""));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    std::string missing = (root / "missing.bin").string();
    auto absent = FileUtils::readFile(missing);
    ASSERT_FALSE(absent);
    EXPECT_THAT(absent.error(), HasSubstr(missing));
    EXPECT_THAT(absent.error(), HasSubstr("No such file or directory"));

    auto directory = FileUtils::readFile(root.string());
    ASSERT_FALSE(directory);
    EXPECT_THAT(directory.error(), HasSubstr("is not a regular file"));
}

TEST_F(FileUtilsTest, AtomicWriteReplacesTheFileAndLeavesNoTemporary)
{
    // The old content is longer than the new, so writing over it in place without truncating would
    // leave a tail behind.
    std::string path = makeFile("settings.json", "old content that is longer");
    // The length of 4 takes the zero byte in, so it has to arrive in the file too.
    auto written = FileUtils::writeFileAtomically(path, std::string_view("new\0", 4));
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(slurp(path), std::string("new\0", 4));
    EXPECT_THAT(namesIn(root), ElementsAre("settings.json"));
}

TEST_F(FileUtilsTest, FailedAtomicWriteNamesThePathAndRemovesTheTemporary)
{
    // The parent directory does not exist, and the write is expected to fail rather than create
    // it.
    std::string intoMissingDirectory = (root / "missing" / "settings.json").string();
    auto noDirectory = FileUtils::writeFileAtomically(intoMissingDirectory, "x");
    ASSERT_FALSE(noDirectory);
    EXPECT_THAT(noDirectory.error(), HasSubstr(intoMissingDirectory));

    // The temporary can be written beside, but the rename over a directory fails.
    fs::create_directories(root / "taken" / "inside");
    std::string overDirectory = (root / "taken").string();
    auto overIt = FileUtils::writeFileAtomically(overDirectory, "x");
    ASSERT_FALSE(overIt);
    EXPECT_THAT(overIt.error(), HasSubstr(overDirectory));
    // Checked on both levels: no temporary remains beside the target, and the directory that was
    // in the way keeps its content.
    EXPECT_THAT(namesIn(root), ElementsAre("taken"));
    EXPECT_THAT(namesIn(root / "taken"), ElementsAre("inside"));
}

} // namespace
