// The desktop's leaderboard file: anything on disk is read, shown and
// updated with a new score without fault.
#include "fuzz/FuzzSupport.h"
#include "host/DesktopHost.h"

#include <cstdint>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::quietLog();
    engine::FileUtils::instance().setWritablePath(fuzzing::scratchFolder());
    std::string path = DesktopHost::leaderboardPath();
    std::remove(path.c_str());
    std::remove((path + ".damaged").c_str());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::string shown;
    DesktopHost host([&](const std::string&, const std::string& text) { shown = text; });
    host.setCalendar([] { return std::string("2026-12-23"); });
    host.showLeaderBoard();
    host.submitScore(data && size ? data[0] % 8 : 0, 42);
    auto tables = DesktopHost::readLeaderboard(path);
    if (!tables)
        std::abort(); // what submitScore wrote must read back
    (void)DesktopHost::formatLeaderboard(*tables);
    return 0;
}
