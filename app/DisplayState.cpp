#include "app/StateSections.h"

void writeMenuState(JsonWriter&) { }
