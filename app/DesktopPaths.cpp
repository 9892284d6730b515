/*
 * Gives the path of the data directory, either a lasting one built from values the caller read
 * from the environment, or a fresh temporary one. The first is only worked out, not created; the
 * second exists on return, and removing it is left to the caller.
 */
#include "app/DesktopPaths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

engine::Result<std::string> defaultDataDirectory(const char* xdgDataHome, const char* home)
{
    std::string_view xdg = xdgDataHome ? xdgDataHome : "";
    if (!xdg.empty() && xdg.front() == '/')
        return std::string(xdg) + "/snake-tavrin";
    std::string_view homeDirectory = home ? home : "";
    if (!homeDirectory.empty())
        return std::string(homeDirectory) + "/.local/share/snake-tavrin";
    return engine::makeError("no data directory: HOME is not set; pass --data-dir DIR");
}

engine::Result<std::string> makeTemporaryDirectory()
{
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error)
        return engine::makeError("no temporary folder to keep the game's files in: " + error.message());
    std::string pattern = (base / "snake-tavrin-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so afterwards pattern holds the new folder's real
    // name.
    if (!mkdtemp(pattern.data()))
        return engine::makeError(
            "cannot make a temporary data directory in " + base.string() + ": " + std::strerror(errno));
    return pattern;
}
