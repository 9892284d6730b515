// The game in a real window.
#pragma once

#include "app/AppOptions.h"

int runDesktop(const AppOptions& options, const std::string& resourceRoot);
