#include "app/DesktopPaths.h"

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
