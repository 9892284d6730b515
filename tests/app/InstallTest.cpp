// The installed game, started by name from another folder, plays with the
// resources installed beside it, wherever the installed tree has moved, and
// never with the source tree it was built from.
#include "engine/Image.h"
#include "support/Loopback.h"
#include "support/TemporaryDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string_view>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

int run(const std::string& command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InstalledGame, StartsByNameFromAnywhereWithTheResourcesInstalledBesideIt)
{
    TemporaryDirectory work("installed-game");
    fs::path first = work.path() / "first-prefix";
    ASSERT_EQ(run("'" SNAKE_CMAKE_COMMAND "' --install '" SNAKE_BUILD_TREE "' --prefix '" + first.string() + "' > '"
                  + (work.path() / "install.log").string() + "' 2>&1"),
        0);
    // Moved after installing: no path compiled into the binary leads there.
    fs::path prefix = work.path() / "moved";
    fs::rename(first, prefix);
    ASSERT_TRUE(fs::exists(prefix / "bin" / "snake-tavrin"));
    // A build without the game server installs none.
#ifdef SNAKE_SERVER_BINARY
    if (std::string_view(SNAKE_SERVER_BINARY).size() > 0) {
        ASSERT_TRUE(fs::exists(prefix / "bin" / "snake-server"));
    }
#endif
    // The installed phone picture, painted over in one colour, tells which
    // resources the game used: the source tree has the real picture.
    engine::Image magenta;
    magenta.width = 720;
    magenta.height = 1280;
    magenta.pixels.resize(720 * 1280 * 4);
    for (std::size_t i = 0; i < magenta.pixels.size(); i += 4) {
        magenta.pixels[i] = 255;
        magenta.pixels[i + 1] = 0;
        magenta.pixels[i + 2] = 255;
        magenta.pixels[i + 3] = 255;
    }
    fs::path picture = prefix / "share" / "snake-tavrin" / "snake.bundle" / "Snake_0034_Background.png";
    ASSERT_TRUE(fs::exists(picture));
    ASSERT_TRUE(engine::saveImageAsPng(magenta, picture.string()));

    fs::path elsewhere = work.path() / "elsewhere";
    fs::create_directory(elsewhere);
    std::ofstream(elsewhere / "script") << "launch\nframes 1\nscreenshot shot.png\ndump\n";
    // Under an emulator the program is handed to it by the path the shell
    // finds for its name.
    std::string byName
        = std::string(SNAKE_EMULATOR).empty() ? "snake-tavrin" : SNAKE_EMULATOR "\"$(command -v snake-tavrin)\"";
    int status = run("cd '" + elsewhere.string() + "' && export PATH='" + (prefix / "bin").string()
        + "':/usr/bin:/bin && " + byName + " --headless --server " + uniqueLoopbackAddress()
        + " --script script > dump.json 2> errors.txt");
    std::ifstream dump(elsewhere / "dump.json");
    std::string printed((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
    ASSERT_EQ(status, 0) << printed;
    EXPECT_NE(printed.find("\"screen\":\"menu\""), std::string::npos) << printed;
    auto shot = engine::loadImageFile((elsewhere / "shot.png").string());
    ASSERT_TRUE(shot) << shot.error();
    const std::uint8_t* corner = shot->pixelAt(20, 20);
    EXPECT_EQ(corner[0], 255);
    EXPECT_EQ(corner[1], 0);
    EXPECT_EQ(corner[2], 255);
}

TEST(InstalledGame, WithoutItsResourcesItSaysSoAndStops)
{
    TemporaryDirectory work("bare-game");
    fs::copy_file(SNAKE_BINARY, work.path() / "snake-tavrin");
    fs::permissions(work.path() / "snake-tavrin", fs::perms::owner_all);
    // Only when the configured prefix has no resources either: a machine
    // that has the game installed finds them there.
    if (fs::exists(fs::path(SNAKE_INSTALLED_RESOURCES) / "snake.bundle"))
        GTEST_SKIP() << "the game is installed in " << SNAKE_INSTALLED_RESOURCES;
    int status
        = run("cd '" + work.path().string() + "' && echo launch | " SNAKE_EMULATOR "./snake-tavrin --headless --server "
            + uniqueLoopbackAddress() + " 2> errors.txt");
    EXPECT_EQ(status, 1);
    std::ifstream errors(work.path() / "errors.txt");
    std::string text((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("cannot find the game's pictures and sounds"), std::string::npos) << text;
}

} // namespace
