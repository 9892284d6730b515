// What the command line of snake-tavrin chose.
#pragma once

#include "engine/Geometry.h"
#include "engine/Result.h"

#include <optional>
#include <string>
#include <vector>

struct AppOptions {
    bool headless = false;
    bool showHelp = false;
    bool showVersion = false;
    // Absolute; empty: the platform's default (a temporary one headless).
    std::string dataDirectory;
    std::string serverHost; // empty: the build setting
    bool iosLayout = false;
    std::optional<engine::Size> size; // points; empty: the mode's default
    std::string scriptPath; // headless only; empty: standard input
    std::string replayPath; // a recorded game to watch in the window; empty: play
};

engine::Result<AppOptions> parseAppOptions(const std::vector<std::string>& arguments);
// "WxH" with positive whole numbers.
std::optional<engine::Size> parseSize(const std::string& text);
const char* appUsage();

// The folder of the game's resources (the one holding snake.bundle), found
// from the running binary: the source tree's for a binary of the build tree,
// else the install layout's data folder beside the binary's folder, a
// "resources" folder beside the binary, or the configured prefix's. Empty
// when there is none.
std::string findResourceRoot(const char* executablePath);
