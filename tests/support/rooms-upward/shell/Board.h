// A board that builds its first menu itself: the include runs upward.
#pragma once

#include "display/MenuScreen.h"
