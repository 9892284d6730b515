// What the fuzz targets share: a folder of their own for files, and a game
// launched once on the headless backend, as the driver runs it.
#pragma once

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/headless/HeadlessRuntime.h"
#include "host/RecordingHost.h"
#include "launch/ProcessState.h"
#include "shell/AppDelegate.h"
#include "shell/NativeUtil.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace fuzzing {

// A temporary folder made at the first call, kept for the process.
inline const std::string& scratchFolder()
{
    static const std::string folder = [] {
        std::string pattern = "/tmp/snake-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        return pattern + "/";
    }();
    return folder;
}

// The log would print a line for every bad input: only errors are kept.
inline void quietLog()
{
    engine::setMinimumLogLevel(engine::LogLevel::Error);
    engine::setLogSink([](engine::LogLevel, std::string_view) {});
}

// The game, launched once: the board and its menu exist from then on.
struct LaunchedGame {
    LaunchedGame(std::unique_ptr<engine::HttpClient> http = nullptr)
    {
        quietLog();
        setUpProcess({ SNAKE_FUZZ_RESOURCES "/", scratchFolder(), false, {}, std::make_unique<RecordingHost>() });
        runtime = std::make_unique<engine::HeadlessRuntime>(engine::Size { 720, 1280 });
        if (http)
            engine::Director::instance().setHttpClient(std::move(http));
        if (!application.didFinishLaunching())
            std::abort();
        runtime->runFrames(2);
    }
    std::unique_ptr<engine::HeadlessRuntime> runtime;
    AppDelegate application;
};

} // namespace fuzzing
