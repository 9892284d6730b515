// The parts of the driver's state dump that belong to the game's rooms, and
// the driver's view of the board's controls. They are all app/'s own: each
// is written in a file named after the room whose state it reads
// (ShellState.cpp, DisplayState.cpp, GameState.cpp), so that those rooms
// know nothing of the dump; a member that does not apply is left out.
#pragma once

#include "engine/Geometry.h"

#include <optional>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// "screen" (and "overlay" once it exists).
void writeScreenState(JsonWriter& json);
// "menu" or "level", while such a screen is current.
void writeMenuState(JsonWriter& json);
// "game", while the game screen is current.
void writeGameState(JsonWriter& json);
// "sound": whether effects are on.
bool isSoundOnForDump();
// "host": the host calls since the last dump, written as the member's value.
void writeHostCalls(JsonWriter& json);

// The centre, in points, of the on-screen control that sends `code`.
std::optional<engine::Vec2> controlCentreForKeyCode(int code);
