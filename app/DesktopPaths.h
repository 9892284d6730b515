// Where the desktop game keeps its settings and downloads.
#pragma once

#include "engine/Result.h"

#include <string>

// $XDG_DATA_HOME/snake-tavrin, else $HOME/.local/share/snake-tavrin. Either
// variable may be null or empty; a relative XDG_DATA_HOME is ignored, as the
// XDG base directory rules ask. Fails when neither gives a place.
engine::Result<std::string> defaultDataDirectory(const char* xdgDataHome, const char* home);
