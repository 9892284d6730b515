// The key codes live with the game's rules, which read them on their own.
#pragma once

#include "rules/KeyCodes.h"
