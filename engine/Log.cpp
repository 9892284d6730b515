#include "engine/Log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace engine {

namespace {
LogSink& sink()
{
    static LogSink current;
    return current;
}
LogLevel minimumLevel = LogLevel::Info;
// The network thread logs too; one line at a time.
std::mutex lineLock;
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
    sink() = std::move(newSink);
}
void setMinimumLogLevel(LogLevel level)
{
    minimumLevel = level;
}

void log(LogLevel level, const char* format, ...)
{
    if (level < minimumLevel && !sink())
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
    std::fprintf(stderr, "[%s] %s\n", logLevelName(level), line.c_str());
}

} // namespace engine
