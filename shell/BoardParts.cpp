/*
 * Keeps the one installed set of parts; installing another destroys the old set, so a reference
 * from instance() must not outlive it.
 */
#include "shell/BoardParts.h"

#include <cstdio>
#include <cstdlib>

namespace {
std::unique_ptr<BoardParts> installed;
} // namespace

BoardParts& BoardParts::instance()
{
    if (!installed) {
        std::fputs("snake-tavrin: the board's parts are not installed (app/ installs them before launch)\n", stderr);
        std::abort();
    }
    return *installed;
}

void BoardParts::install(std::unique_ptr<BoardParts> parts)
{
    installed = std::move(parts);
}
