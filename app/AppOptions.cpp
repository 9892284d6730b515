#include "app/AppOptions.h"

#include <charconv>
#include <filesystem>

namespace {

bool parsePositive(const std::string& text, int& value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0 && value <= 16384;
}

} // namespace

std::optional<engine::Size> parseSize(const std::string& text)
{
    auto x = text.find('x');
    if (x == std::string::npos)
        return std::nullopt;
    int width = 0;
    int height = 0;
    if (!parsePositive(text.substr(0, x), width) || !parsePositive(text.substr(x + 1), height))
        return std::nullopt;
    return engine::Size { static_cast<float>(width), static_cast<float>(height) };
}

const char* appUsage()
{
    return "usage: snake-tavrin [--data-dir DIR] [--server HOST] [--layout standard|ios] [--size WxH]\n"
           "                    [--headless [--script FILE]] [--help] [--version]\n"
           "\n"
           "  --data-dir DIR     where settings and downloads live\n"
           "  --server HOST      the game server's host\n"
           "  --layout L         standard (the phone keypad) or ios (six buttons)\n"
           "  --size WxH         the window's (or the headless picture's) size in points\n"
           "  --headless         run the scripted headless driver instead of a window\n"
           "  --script FILE      the driver's script (standard input by default)\n";
}

engine::Result<AppOptions> parseAppOptions(const std::vector<std::string>& arguments)
{
    AppOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto value = [&](const char* what) -> engine::Result<std::string> {
            if (i + 1 >= arguments.size())
                return engine::makeError(argument + " needs " + what);
            return arguments[++i];
        };
        if (argument == "--help" || argument == "-h") {
            options.showHelp = true;
        } else if (argument == "--version") {
            options.showVersion = true;
        } else if (argument == "--headless") {
            options.headless = true;
        } else if (argument == "--data-dir") {
            auto directory = value("a directory");
            if (!directory)
                return engine::makeError(directory.error());
            options.dataDirectory = *directory;
        } else if (argument == "--server") {
            auto host = value("a host name");
            if (!host)
                return engine::makeError(host.error());
            if (host->empty() || host->find_first_of("/?#@ \t") != std::string::npos)
                return engine::makeError("--server needs a bare host name, not \"" + *host + "\"");
            options.serverHost = *host;
        } else if (argument == "--layout") {
            auto layout = value("standard or ios");
            if (!layout)
                return engine::makeError(layout.error());
            if (*layout != "standard" && *layout != "ios")
                return engine::makeError("--layout must be standard or ios, not \"" + *layout + "\"");
            options.iosLayout = *layout == "ios";
        } else if (argument == "--size") {
            auto text = value("WxH");
            if (!text)
                return engine::makeError(text.error());
            options.size = parseSize(*text);
            if (!options.size)
                return engine::makeError("--size must be WxH in whole points, not \"" + *text + "\"");
        } else if (argument == "--script") {
            auto path = value("a file");
            if (!path)
                return engine::makeError(path.error());
            options.scriptPath = *path;
        } else {
            return engine::makeError("unknown argument \"" + argument + "\"");
        }
    }
    if (!options.scriptPath.empty() && !options.headless)
        return engine::makeError("--script needs --headless");
    return options;
}

std::string findResourceRoot(const char* executablePath)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path executable = fs::canonical(fs::path(executablePath ? executablePath : ""), error);
    std::vector<fs::path> candidates;
    if (!error) {
        fs::path folder = executable.parent_path();
        candidates.push_back(folder / "resources");
        candidates.push_back(folder.parent_path() / "share" / "snake-tavrin");
    }
#ifdef SNAKE_SOURCE_RESOURCES
    candidates.push_back(SNAKE_SOURCE_RESOURCES);
#endif
#ifdef SNAKE_INSTALLED_RESOURCES
    candidates.push_back(SNAKE_INSTALLED_RESOURCES);
#endif
    for (auto& candidate : candidates) {
        if (fs::is_directory(candidate / "snake.bundle", error))
            return candidate.string() + "/";
    }
    return candidates.empty() ? std::string() : candidates.back().string() + "/";
}
