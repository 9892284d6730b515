#include "app/DesktopApp.h"

#include <cstdio>

int runDesktop(const AppOptions&, const std::string&)
{
    std::fprintf(stderr, "snake-tavrin: this build has no window yet; use --headless\n");
    return 1;
}
