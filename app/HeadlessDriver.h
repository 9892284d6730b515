// The scripted headless driver: the whole game on the headless backend,
// driven one command a line (see the README for the commands).
#pragma once

#include "app/AppOptions.h"

#include <iosfwd>
#include <string>

// Runs the script of `options` (or standard input); answers the exit status:
// 0 at the end of the script or when the game ends, 2 for a bad line.
int runHeadlessDriver(const AppOptions& options, const std::string& resourceRoot);
// The same on given streams (tests).
int runHeadlessScript(const AppOptions& options, const std::string& resourceRoot, std::istream& script,
    std::ostream& out, std::ostream& errors);
