// Everything the game keeps for the whole process, in one list: the
// director and its services, the files and search paths, the settings
// store, the layout, the sound flag, the host, the game server's host, the
// board's parts, the kept replays, and where the random numbers of food and
// bonus stand. The window, the headless driver, the tests, the fuzz
// targets and the benchmarks all start and end through here, so that
// nothing of one game leaks into the next.
#pragma once

#include "shell/NativeUtil.h"

#include <memory>
#include <string>

struct ProcessSetup {
    // Where the bundle is, and where settings and downloads go.
    std::string resourceRoot;
    std::string writablePath;
    bool iosLayout = false;
    // Empty: the build's game server.
    std::string serverHost;
    // Null: no host (a test may set one of its own).
    std::unique_ptr<HostActivity> host;
};

// Back to a fresh process: no scene, no services but the engine's defaults,
// no files, the standard layout, sound on, no host, the build's server host,
// the random numbers back at their start, the game's own board parts
// installed, and no replay kept or playing.
void resetProcessState();

// resetProcessState, then the setup's files, layout, server host and host.
void setUpProcess(ProcessSetup setup);
