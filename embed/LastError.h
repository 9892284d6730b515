// The message snake_last_error gives, for the parts of the library that
// answer a host outside the C interface's own calls (the JNI binding).
#pragma once

#include <cstdint>
#include <string>

// Keeps `message` as this thread's last error and answers `status`.
std::int32_t failCall(std::int32_t status, std::string message);
// This thread's last call succeeded.
void clearCallError();
