// The driver's "dump": the whole state of the game as one line of JSON.
// Its members are read by tests outside the game, so they are only ever
// added to; a member that does not apply is left out.
#pragma once

#include <iosfwd>

namespace engine {
class HeadlessRuntime;
class RecordingHttpClient;
} // namespace engine
class ReplayPlayer;

// Takes the sounds played and the requests sent since the last dump;
// `player` is the replay that plays, or null.
void writeDump(
    std::ostream& out, engine::HeadlessRuntime& runtime, engine::RecordingHttpClient& http, const ReplayPlayer* player);
