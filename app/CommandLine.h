// The command line of snake-tavrin: picks the desktop window or the headless driver.
#pragma once

int runSnakeTavrin(int argc, char** argv);
