// Runs a headless driver script in the test's own process and keeps what it
// printed, line by line, and its exit status. Its requests go to a loopback
// address of the test's own unless the options name a server: never to the
// build's server, which may be the player's.
#pragma once

#include "app/HeadlessDriver.h"
#include "support/Loopback.h"

#include <sstream>
#include <string>
#include <vector>

struct DriverRun {
    int status = 0;
    std::string out;
    std::vector<std::string> lines;
    std::string errors;
};

inline DriverRun runDriverScript(const std::string& script, AppOptions options)
{
    if (options.serverHost.empty())
        options.serverHost = uniqueLoopbackAddress();
    std::istringstream in(script);
    std::ostringstream out;
    std::ostringstream errors;
    DriverRun run;
    run.status = runHeadlessScript(options, SNAKE_TEST_RESOURCES "/", in, out, errors);
    run.out = out.str();
    run.errors = errors.str();
    std::istringstream printed(run.out);
    for (std::string line; std::getline(printed, line);)
        run.lines.push_back(line);
    return run;
}

inline DriverRun runDriverScript(const std::string& script, bool iosLayout = false)
{
    AppOptions options;
    options.headless = true;
    options.iosLayout = iosLayout;
    return runDriverScript(script, options);
}
