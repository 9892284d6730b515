// The server's log: one line at a time on standard error, with a level.
#pragma once

#include "server/ServerOptions.h"

namespace server {

void setServerLogLevel(LogLevel level);
bool serverLogs(LogLevel level);
void serverLog(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace server
