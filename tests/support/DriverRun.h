// Runs a headless driver script in the test's own process and keeps what it
// printed, line by line, and its exit status.
#pragma once

#include "app/HeadlessDriver.h"

#include <sstream>
#include <string>
#include <vector>

struct DriverRun {
    int status = 0;
    std::string out;
    std::vector<std::string> lines;
    std::string errors;
};

inline DriverRun runDriverScript(const std::string& script, const AppOptions& options)
{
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
