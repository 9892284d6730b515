#pragma once

#include "shell/IScreen.h"
