// The settings file as the game reads it at start: anything on disk.
#include "fuzz/FuzzSupport.h"

#include <cstdint>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::quietLog();
    std::string path = fuzzing::scratchFolder() + "settings.json";
    std::remove(path.c_str());
    std::remove((path + ".damaged").c_str());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    {
        engine::Settings settings(path);
        (void)settings.getInt("level", 4);
        (void)settings.getString("snake", "");
        (void)settings.getBool("sound", true);
        // Whatever was read goes back to disk, and must read again.
        settings.setInt("level", settings.getInt("level", 4));
    }
    engine::Settings again(path);
    if (again.getInt("level", -12345) == -12345)
        std::abort(); // what was just written did not read back
    return 0;
}
