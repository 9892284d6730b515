#include "app/CommandLine.h"

int runSnakeTavrin(int, char**) { return 0; }
