// The engine's log: diagnostics for developers, never shown to the player.
#pragma once

#include <functional>
#include <string_view>

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error };

using LogSink = std::function<void(LogLevel, std::string_view)>;

// printf-style; the line goes to the sink (standard error by default).
void log(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Empty restores standard error. The sink runs under the log's lock: it must not log.
void setLogSink(LogSink sink);
void setMinimumLogLevel(LogLevel level);
// Whether a line of this level would be written: a caller can skip building
// an expensive line that nobody reads.
bool logs(LogLevel level);
// Off (the game's default): "[level] text". On (a server's log, read
// beside other machines' logs): "2026-01-02T03:04:05.678Z level text", UTC.
void setLogTimestamps(bool on);
const char* logLevelName(LogLevel level);

} // namespace engine

#define LOG_DEBUG(...) ::engine::log(::engine::LogLevel::Debug, __VA_ARGS__)
#define LOG_INFO(...) ::engine::log(::engine::LogLevel::Info, __VA_ARGS__)
#define LOG_WARNING(...) ::engine::log(::engine::LogLevel::Warning, __VA_ARGS__)
#define LOG_ERROR(...) ::engine::log(::engine::LogLevel::Error, __VA_ARGS__)
