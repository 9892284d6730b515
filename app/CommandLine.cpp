/*
 * Decides what a run does and gives the exit code: 2 for refused arguments, 1 when the resources
 * are not found, 0 after help or version, else the code of the mode that ran. Help and version are
 * answered before the resource search, so they work without any resources.
 */
#include "app/CommandLine.h"

#include "app/AppOptions.h"
#include "app/DesktopApp.h"
#include "app/HeadlessDriver.h"

#include <cstdio>

int runSnakeTavrin(int argc, char** argv)
{
    // Leaves out argv[0], the program's name, so argc must be at least 1.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto options = parseAppOptions(arguments);
    if (!options) {
        std::fprintf(stderr, "snake-tavrin: %s\n\n%s", options.error().c_str(), appUsage());
        return 2;
    }
    if (options->showHelp) {
        std::fputs(appUsage(), stdout);
        return 0;
    }
    if (options->showVersion) {
        std::printf("snake-tavrin %s\n", SNAKE_VERSION);
        return 0;
    }
    std::string resources = findResourceRoot(argv[0]);
    if (resources.empty()) {
        std::fprintf(stderr,
            "snake-tavrin: cannot find the game's pictures and sounds (a folder holding snake.bundle) beside the "
            "program or in %s\n",
            SNAKE_INSTALLED_RESOURCES);
        return 1;
    }
    if (options->headless)
        return runHeadlessDriver(*options, resources);
    return runDesktop(*options, resources);
}
