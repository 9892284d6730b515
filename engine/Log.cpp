#include "engine/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace engine {

namespace {
LogSink& sink()
{
    static LogSink current;
    return current;
}
// Read by every thread that logs (the network thread too) while the main
// thread may set it.
std::atomic<LogLevel> minimumLevel = LogLevel::Info;
// The network thread logs too; one line at a time. The sink is read and
// replaced only under this lock; `sinkSet` lets a line below the minimum
// level go without taking it.
std::mutex lineLock;
std::atomic<bool> sinkSet = false;
std::atomic<bool> timestamps = false;
} // namespace

const char* logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return "debug";
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    return "?";
}

void setLogSink(LogSink newSink)
{
    std::lock_guard lock(lineLock);
    sinkSet.store(static_cast<bool>(newSink), std::memory_order_relaxed);
    sink() = std::move(newSink);
}
void setMinimumLogLevel(LogLevel level)
{
    minimumLevel.store(level, std::memory_order_relaxed);
}

bool logs(LogLevel level)
{
    return level >= minimumLevel.load(std::memory_order_relaxed) || sinkSet.load(std::memory_order_relaxed);
}

void setLogTimestamps(bool on)
{
    timestamps.store(on, std::memory_order_relaxed);
}

void log(LogLevel level, const char* format, ...)
{
    if (level < minimumLevel.load(std::memory_order_relaxed) && !sinkSet.load(std::memory_order_relaxed))
        return;
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    std::string line(buffer, length < 0 ? 0 : std::min<size_t>(length, sizeof buffer - 1));
    std::lock_guard lock(lineLock);
    if (sink()) {
        sink()(level, line);
        return;
    }
    if (level < minimumLevel.load(std::memory_order_relaxed))
        return; // the sink that wanted it went meanwhile
    if (!timestamps.load(std::memory_order_relaxed)) {
        std::fprintf(stderr, "[%s] %s\n", logLevelName(level), line.c_str());
        return;
    }
    std::timespec now {};
    std::timespec_get(&now, TIME_UTC);
    std::tm utc {};
    gmtime_r(&now.tv_sec, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    std::fprintf(stderr, "%s.%03ldZ %s %s\n", stamp, now.tv_nsec / 1000000, logLevelName(level), line.c_str());
}

} // namespace engine
