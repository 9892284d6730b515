/*
 * Writes one line to standard error for each message at or above a minimum level that can be
 * changed while threads are logging. The level is an atomic, and a mutex covers only the final
 * print, so formatting runs in parallel.
 */
#include "server/ServerLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace server {

namespace {
std::atomic<LogLevel> minimumLevel { LogLevel::Info };
std::mutex lineLock;

const char* levelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    return "?";
}
} // namespace

void setServerLogLevel(LogLevel level)
{
    minimumLevel = level;
}

bool serverLogs(LogLevel level)
{
    // Relies on the levels being declared from least to most severe.
    return level >= minimumLevel.load();
}

void serverLog(LogLevel level, const char* format, ...)
{
    if (!serverLogs(level))
        return;
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    // A message longer than 1023 characters is cut there, still terminated.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::timespec now {};
    std::timespec_get(&now, TIME_UTC);
    std::tm utc {};
    gmtime_r(&now.tv_sec, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    std::lock_guard guard(lineLock);
    // The time was taken before the lock, so neighbouring lines may be slightly out of order.
    // 7000000 nanoseconds print as ".007".
    std::fprintf(stderr, "%s.%03ldZ %s %s\n", stamp, now.tv_nsec / 1000000, levelName(level), text);
}

} // namespace server
