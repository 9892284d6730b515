// Where the game keeps its settings and downloads: the desktop's own place,
// or a temporary one for a run that keeps nothing.
#pragma once

#include "engine/Result.h"

#include <string>

// $XDG_DATA_HOME/snake-tavrin, else $HOME/.local/share/snake-tavrin. Either
// variable may be null or empty; a relative XDG_DATA_HOME is ignored, as the
// XDG base directory rules ask. Fails when neither gives a place.
engine::Result<std::string> defaultDataDirectory(const char* xdgDataHome, const char* home);

// A new folder under TMPDIR (else /tmp), or why none could be made.
engine::Result<std::string> makeTemporaryDirectory();
