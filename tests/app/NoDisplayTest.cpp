// Without a display the window cannot open: the game says so and stops,
// rather than running unseen on one of SDL's drivers that draw nowhere. A
// build without the desktop stops in the same way, for want of a window.
#include "support/Loopback.h"
#include "support/TemporaryDirectory.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

TEST(NoDisplayTest, WindowWithoutADisplayIsAClearErrorNotAnInvisibleGame)
{
    TemporaryDirectory data("no-display");
    ASSERT_FALSE(data.path().empty());
    std::string command
        = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy timeout 10 " SNAKE_EMULATOR
              SNAKE_BINARY " --data-dir "
        + data.path().string() + " --server " + uniqueLoopbackAddress() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 256> buffer {};
    while (fgets(buffer.data(), buffer.size(), pipe))
        output += buffer.data();
    int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
#ifdef SNAKE_HAVE_DESKTOP
    EXPECT_NE(output.find("display"), std::string::npos) << output;
#else
    // A build without the desktop has no window to open, display or none:
    // it says so, and where the game is to be had instead.
    EXPECT_NE(output.find("no window"), std::string::npos) << output;
    EXPECT_NE(output.find("--headless"), std::string::npos) << output;
#endif
}
