/*
 * Feeds a script line by line to one HeadlessSession and turns the outcome into an exit status.
 * The data directory is chosen and locked first, then the session is built over it, and each line
 * is split into words and run until the input ends, a command fails, the game ends or the script
 * quits.
 */
#include "app/HeadlessDriver.h"

#include "app/DesktopPaths.h"
#include "app/HeadlessSession.h"
#include "app/ScriptLine.h"
#include "engine/DirectoryLock.h"

#include <filesystem>
#include <fstream>
#include <iostream>

int runHeadlessScript(const AppOptions& options, const std::string& resourceRoot, std::istream& script,
    std::ostream& out, std::ostream& errors)
{
    std::string dataDirectory = options.dataDirectory;
    bool temporary = dataDirectory.empty();
    if (temporary) {
        auto made = makeTemporaryDirectory();
        if (!made) {
            errors << "snake-tavrin: " << made.error() << std::endl;
            return 1;
        }
        dataDirectory = *made;
    } else {
        std::error_code ignored;
        std::filesystem::create_directories(dataDirectory, ignored);
    }
    // One game per data directory: a second would overwrite the first one's
    // saved game.
    auto lock = engine::DirectoryLock::acquire(dataDirectory);
    if (!lock) {
        errors << "snake-tavrin: " << lock.error() << std::endl;
        // No session exists yet whose destructor would remove the temporary directory, so it is
        // removed here.
        if (temporary) {
            std::error_code ignored;
            std::filesystem::remove_all(dataDirectory, ignored);
        }
        return 1;
    }
    // Declared after the lock and so destroyed before it: the session's teardown still runs under
    // the lock.
    HeadlessSession session(options, resourceRoot, out, dataDirectory, temporary);
    std::string line;
    int number = 0;
    while (std::getline(script, line)) {
        // Counted before blank and comment lines are skipped, so an error names the line's real
        // place in the script.
        ++number;
        auto words = splitWords(line);
        if (words.empty() || words[0][0] == '#')
            continue;
        auto ran = session.run(words, line);
        if (!ran) {
            errors << "snake-tavrin: script line " << number << ": " << ran.error() << std::endl;
            return 2;
        }
        // Only a game that ended by itself reports the end event; "quit" and the end of the script
        // exit with 0 silently.
        if (session.hasEnded()) {
            out << "{\"event\":\"end\"}" << std::endl;
            return 0;
        }
        if (session.quitRequested())
            break;
    }
    return 0;
}

int runHeadlessDriver(const AppOptions& options, const std::string& resourceRoot)
{
    if (options.scriptPath.empty())
        return runHeadlessScript(options, resourceRoot, std::cin, std::cout, std::cerr);
    std::ifstream script(options.scriptPath);
    if (!script) {
        std::cerr << "snake-tavrin: cannot read the script \"" << options.scriptPath << "\"" << std::endl;
        return 2;
    }
    return runHeadlessScript(options, resourceRoot, script, std::cout, std::cerr);
}
