// The log is shared by the main thread and the network thread: either may
// log while the main thread changes the minimum level or the sink. The tsan
// preset runs this under ThreadSanitizer, which sees any unguarded access.
#include "engine/Log.h"

#include "support/WaitFor.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using engine::LogLevel;

TEST(Log, TheLevelAndTheSinkMayChangeWhileAnotherThreadLogs)
{
    std::atomic<bool> done = false;
    std::thread network([&] {
        while (!done)
            LOG_DEBUG("log test: a line from another thread");
    });
    for (int i = 0; i < 2000; ++i)
        engine::setMinimumLogLevel(i % 2 ? LogLevel::Error : LogLevel::Warning);
    std::atomic<int> heard = 0;
    engine::setLogSink([&](LogLevel, std::string_view) { ++heard; });
    // A sink hears every line, whatever the level: the other thread's come.
    waitFor([&] { return heard >= 100; }, std::chrono::seconds(10), std::chrono::milliseconds(0));
    engine::setLogSink({});
    done = true;
    network.join();
    engine::setMinimumLogLevel(LogLevel::Error);
    EXPECT_GE(heard, 100);
}

} // namespace
