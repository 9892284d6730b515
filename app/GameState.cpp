#include "app/StateSections.h"

void writeGameState(JsonWriter&) { }
