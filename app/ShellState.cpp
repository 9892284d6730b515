#include "app/StateSections.h"

void writeScreenState(JsonWriter&) { }
bool isSoundOnForDump()
{
    return true;
}
void writeHostCalls(JsonWriter& json)
{
    json.StartArray();
    json.EndArray();
}
std::optional<engine::Vec2> controlCentreForKeyCode(int)
{
    return std::nullopt;
}
