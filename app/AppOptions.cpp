/*
 * Turns the program's arguments into an AppOptions value, holds the help text and finds the
 * resource folder on disk. parseAppOptions walks the arguments once from left to right and gives
 * up at the first bad one with a message for the caller to print. Rules that tie two options
 * together are checked after the walk, so their order on the command line does not matter, and an
 * option given twice keeps its last value. findResourceRoot is independent of the options: it
 * works from the binary's place and from paths set at build time.
 */
#include "app/AppOptions.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace {

// Accepts a whole number from 1 to 16384 and nothing around it. from_chars skips no blanks and
// takes no plus sign, and it reports a number too big for an int as an error. The end check
// refuses "12px", where parsing stops at the p; "-5" parses but fails the test for being positive.
// The value may be changed even when the answer is false, so use it only after true.
bool parsePositive(const std::string& text, int& value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0 && value <= 16384;
}

// A relative directory names a place under the folder the game was started
// in; kept relative, paths built on it (a cached image's, say) would later
// be taken for names to look up along the resource search paths.
engine::Result<std::string> absoluteDirectory(const std::string& directory)
{
    // Empty means the default directory to the rest of the program, so it must stay empty and not
    // become the current folder.
    if (directory.empty())
        return directory;
    // The overload with an error code reports a failure here instead of throwing. The directory
    // need not exist yet: the path is only completed, not looked up.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(directory, error);
    if (error)
        return engine::makeError("--data-dir: cannot tell where \"" + directory + "\" is: " + error.message());
    return absolute.string();
}

} // namespace

std::optional<engine::Size> parseSize(const std::string& text)
{
    // The first x splits the text: "470x835" gives 470 and 835. In "1x2x3" the second part is
    // "2x3", which parsePositive refuses, and "x835" fails on its empty first part. A capital X
    // does not count as a separator.
    auto x = text.find('x');
    if (x == std::string::npos)
        return std::nullopt;
    int width = 0;
    int height = 0;
    if (!parsePositive(text.substr(0, x), width) || !parsePositive(text.substr(x + 1), height))
        return std::nullopt;
    // Whole numbers up to 16384 fit a float exactly, so the casts lose nothing.
    return engine::Size { static_cast<float>(width), static_cast<float>(height) };
}

// The text is a string literal, so the pointer stays valid for the whole run and must not be
// freed. Nothing ties it to parseAppOptions: a new option needs its branch there and its lines
// here.
const char* appUsage()
{
    return "usage: snake-tavrin [--data-dir DIR] [--server HOST] [--layout standard|ios] [--size WxH]\n"
           "                    [--headless [--script FILE]] [--replay FILE] [--help] [--version]\n"
           "\n"
           "  --data-dir DIR     where settings and downloads live\n"
           "  --server HOST      the game server's host\n"
           "  --layout L         standard (the phone keypad) or ios (six buttons)\n"
           "  --size WxH         the window's size in points (470x835, 386x686 with ios),\n"
           "                     or the headless picture's (720x1280)\n"
           "  --headless         run the scripted headless driver instead of a window\n"
           "  --script FILE      the driver's script (standard input by default)\n"
           "  --replay FILE      watch a recorded game (such as best-0.strp in the data\n"
           "                     directory, the best Classic game) in the window, on\n"
           "                     settings of its own: space holds it and goes on, the\n"
           "                     right arrow or . steps one frame while it is held, +\n"
           "                     and - make it faster and slower\n"
           "\n"
           "How to play:\n"
           "  Menu: 2 and 8 (or the arrows) move the highlight, Select (the left soft\n"
           "  key, Enter) chooses, Back (the right soft key, Backspace) goes back; Back\n"
           "  on the main menu, or Escape there, quits. The settings key (F3) opens the\n"
           "  options: Sound and Premium. The leaderboard key (F4) shows the best scores.\n"
           "  \"Game type\" picks Classic or Box, \"Level\" the speed from 1 to 8.\n"
           "  Game: 2 4 6 8 or the arrows steer; the corner keys 1 3 7 9 turn the\n"
           "  snake towards their corner (1 goes left or up, 9 right or down). Every\n"
           "  food scores the level; with every fifth food a bonus comes with a bar:\n"
           "  eat it before the bar runs out, and the fuller the bar, the more it is\n"
           "  worth. Running into a wall or into the snake ends the game. Back leaves a\n"
           "  running game and keeps it: \"Continue\" on the menu resumes it, still until\n"
           "  you press a key. Choosing another game type, or leaving the level screen,\n"
           "  drops the kept game.\n";
}

engine::Result<AppOptions> parseAppOptions(const std::vector<std::string>& arguments)
{
    AppOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Takes the argument after the option and moves i onto it, so the loop's own step then
        // lands on the next option. With "--size 470x835 --headless", i goes from 0 to 1 here and
        // the loop moves it to 2. The next argument is taken whatever it looks like, even if it
        // begins with dashes. The reference named argument was bound before i moved, so messages
        // still name the option.
        auto value = [&](const char* what) -> engine::Result<std::string> {
            if (i + 1 >= arguments.size())
                return engine::makeError(argument + " needs " + what);
            return arguments[++i];
        };
        // The walk goes on after a request for help, so an unknown argument later on the line
        // still makes the whole parse fail.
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
            auto absolute = absoluteDirectory(*directory);
            if (!absolute)
                return engine::makeError(absolute.error());
            options.dataDirectory = *absolute;
        } else if (argument == "--server") {
            auto host = value("a host name");
            if (!host)
                return engine::makeError(host.error());
            // These characters belong to the other parts of a web address, or are blanks. An
            // address with its scheme in front is refused for its slashes.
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
            // An unset size later means the mode's default, so a text that does not parse has to
            // be caught here, or it would pass for a size never given.
            options.size = parseSize(*text);
            if (!options.size)
                return engine::makeError("--size must be WxH in whole points, not \"" + *text + "\"");
        } else if (argument == "--script") {
            auto path = value("a file");
            if (!path)
                return engine::makeError(path.error());
            options.scriptPath = *path;
        } else if (argument == "--replay") {
            auto path = value("a replay file");
            if (!path)
                return engine::makeError(path.error());
            options.replayPath = *path;
        } else {
            return engine::makeError("unknown argument \"" + argument + "\"");
        }
    }
    // Checked after the loop, so "--script FILE --headless" and "--headless --script FILE" are
    // both accepted. An empty path counts as no script at all.
    if (!options.scriptPath.empty() && !options.headless)
        return engine::makeError("--script needs --headless");
    if (!options.replayPath.empty() && options.headless)
        return engine::makeError("--replay plays in the window; the driver's script says \"replay FILE\"");
    return options;
}

// Gathers candidate folders in order of preference, then answers the first that holds a
// snake.bundle folder. The path comes back with links resolved and a slash at its end.
std::string findResourceRoot(const char* executablePath)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // The running binary itself: argv[0] may be a bare name found on PATH,
    // which says nothing about where the binary is.
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    // Without a readable /proc link, argv[0] is resolved against the current folder instead. This
    // call sets the error afresh, so the test below judges whichever lookup ran last.
    if (error)
        executable = fs::canonical(fs::path(executablePath ? executablePath : ""), error);
    std::vector<fs::path> candidates;
    if (!error) {
        fs::path folder = executable.parent_path();
#ifdef SNAKE_BUILD_TREE
        // A binary of this build tree plays with the source tree's resources.
        fs::path buildTree = fs::weakly_canonical(SNAKE_BUILD_TREE, error);
        // Compares the two paths folder by folder; the binary is inside when the build tree's path
        // is used up first. With a build tree /src/build, the folder /src/build/app matches and
        // /src/build2 does not, though a plain text prefix test would take both.
        auto inside = std::mismatch(buildTree.begin(), buildTree.end(), folder.begin(), folder.end());
        if (!error && inside.first == buildTree.end())
            candidates.push_back(SNAKE_SOURCE_RESOURCES);
#endif
#ifdef SNAKE_DATA_FROM_BIN
        candidates.push_back(folder / SNAKE_DATA_FROM_BIN);
#endif
        candidates.push_back(folder / "resources");
    }
#ifdef SNAKE_INSTALLED_RESOURCES
    // Added outside the block above, so it is still tried when the binary's own place is unknown.
    candidates.push_back(SNAKE_INSTALLED_RESOURCES);
#endif
    // The first match wins, so the order of the push_back calls above is the order of preference.
    // A missing candidate just answers false and the search goes on.
    for (auto& candidate : candidates) {
        if (fs::is_directory(candidate / "snake.bundle", error))
            return fs::weakly_canonical(candidate, error).string() + "/";
    }
    return {};
}
