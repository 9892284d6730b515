// snake-tavrin: the desktop game, or the scripted headless driver with --headless.
#include "app/CommandLine.h"

int main(int argc, char** argv)
{
    return runSnakeTavrin(argc, argv);
}
