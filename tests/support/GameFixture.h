// A fresh game for each test: a clean engine on the headless backend with the
// game's own resources, a temporary writable directory, a recording host and
// the standard layout with sound on. launch() runs the application's launch
// hook, after which the board and its first screen exist.
#pragma once

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Settings.h"
#include "engine/headless/HeadlessRuntime.h"
#include "host/RecordingHost.h"
#include "launch/ProcessState.h"
#include "shell/AppDelegate.h"
#include "shell/Board.h"
#include "shell/NativeUtil.h"
#include "shell/Scale.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

class GameFixture : public testing::Test {
protected:
    void SetUp() override
    {
        dataDirectory_ = std::filesystem::temp_directory_path()
            / ("snake-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::create_directories(dataDirectory_);
        auto host = std::make_unique<RecordingHost>();
        host_ = host.get();
        setUpProcess({ SNAKE_TEST_RESOURCES "/", dataDirectory_.string(), false, {}, std::move(host) });
        runtime_ = std::make_unique<engine::HeadlessRuntime>(engine::Size { 720, 1280 });
    }

    void TearDown() override
    {
        resetProcessState();
        runtime_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dataDirectory_, ignored);
    }

    // Before launch: another visible size in points.
    void setVisibleSize(engine::Size size) { engine::Director::instance().setVisibleSize(size); }

    // The launch hook; settings written before it are what the game reads.
    void launch() { ASSERT_TRUE(application_->didFinishLaunching()); }
    // The process ends and a new one starts on the same data directory, not
    // yet launched: only what the game wrote there is left.
    void startNewProcess()
    {
        resetProcessState();
        runtime_.reset();
        auto host = std::make_unique<RecordingHost>();
        host_ = host.get();
        setUpProcess({ SNAKE_TEST_RESOURCES "/", dataDirectory_.string(), false, {}, std::move(host) });
        runtime_ = std::make_unique<engine::HeadlessRuntime>(engine::Size { 720, 1280 });
        application_ = std::make_unique<AppDelegate>();
    }

    Board* board() const { return Board::getInstance(); }
    // The current screen as a T, or null when it is another kind.
    template <typename T> T* screenAs() const
    {
        return board() ? dynamic_cast<T*>(board()->currentScreen().get()) : nullptr;
    }

    void frames(int count) { runtime_->runFrames(count); }
    void advance(double seconds) { runtime_->advance(seconds); }
    void tap(engine::Vec2 point) { runtime_->tap(point); }

    engine::HeadlessRuntime& runtime() { return *runtime_; }
    engine::RecordingSoundPlayer& sounds() { return runtime_->soundPlayer(); }
    RecordingHost& host() { return *host_; }
    engine::Settings& settings() { return engine::Settings::instance(); }
    AppDelegate& application() { return *application_; }
    const std::filesystem::path& dataDirectory() const { return dataDirectory_; }

private:
    static int& counter()
    {
        static int value = 0;
        return value;
    }

    std::filesystem::path dataDirectory_;
    std::unique_ptr<engine::HeadlessRuntime> runtime_;
    RecordingHost* host_ = nullptr;
    std::unique_ptr<AppDelegate> application_ = std::make_unique<AppDelegate>();
};
