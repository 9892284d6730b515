// The replay file: any bytes are read without fault, and a replay that reads
// is written back to the very same bytes.
#include "replay/Replay.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto decoded = replay::decode(bytes);
    if (decoded.ok() && replay::encode(*decoded) != bytes)
        std::abort();
    return 0;
}
