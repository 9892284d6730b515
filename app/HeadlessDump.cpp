/*
 * Builds one JSON object in memory and writes it out as a single line. Each section writer adds
 * its own key and value to the shared writer, so the order of calls in writeDump is the order of
 * the members. The sound and request sections take what their recorders hold, so dumping also
 * affects what the next dump lists.
 */
#include "app/HeadlessDump.h"

#include "app/ReplayPlayer.h"
#include "app/StateSections.h"
#include "engine/Director.h"
#include "engine/Settings.h"
#include "engine/headless/HeadlessRuntime.h"
#include "engine/headless/RecordingHttpClient.h"
#include "shell/SettingsKeys.h"

#include <cmath>
#include <ostream>

namespace {

// "replay", once a replay has started: where it is.
void writeReplayState(JsonWriter& json, const ReplayPlayer* player)
{
    if (!player)
        return;
    json.Key("replay");
    json.StartObject();
    json.Key("step");
    json.Uint(player->step());
    json.Key("finalStep");
    json.Uint(player->game().finalStep);
    json.Key("inputs");
    // Delivered inputs next to the recording's total, so a reader can see how far the replay has
    // come.
    json.Uint64(player->delivered());
    json.Key("of");
    json.Uint64(player->game().inputs.size());
    json.Key("finished");
    json.Bool(player->finished());
    json.EndObject();
}

void writeSettings(JsonWriter& json)
{
    auto& settings = engine::Settings::instance();
    json.Key("settings");
    json.StartObject();
    for (auto& setting : storedSettings) {
        const engine::SettingValue* value = settings.find(setting.key);
        // A setting with no stored value is left out rather than written with a default.
        if (!value)
            continue;
        // The length is passed along, so the key need not end in a null character.
        json.Key(setting.key.data(), static_cast<rapidjson::SizeType>(setting.key.size()));
        // What is neither bool nor int must be a string: std::get throws for another alternative.
        if (auto* flag = std::get_if<bool>(value))
            json.Bool(*flag);
        else if (auto* number = std::get_if<int>(value))
            json.Int(*number);
        else
            json.String(std::get<std::string>(*value).c_str());
    }
    json.EndObject();
}

void writeSounds(JsonWriter& json, engine::HeadlessRuntime& runtime)
{
    json.Key("sound");
    json.StartObject();
    json.Key("enabled");
    json.Bool(isSoundOnForDump());
    json.Key("played");
    json.StartArray();
    for (auto& file : runtime.soundPlayer().takePlayed())
        json.String(file.c_str());
    json.EndArray();
    json.EndObject();
}

void writeRequests(JsonWriter& json, engine::RecordingHttpClient& http)
{
    json.Key("http");
    json.StartArray();
    for (auto& request : http.takeSentRequests()) {
        json.StartObject();
        json.Key("url");
        json.String(request.url.c_str());
        json.Key("tag");
        json.String(request.tag.c_str());
        // Only a POST has these, so that a GET is listed as it always was.
        if (!request.method.empty()) {
            json.Key("method");
            json.String(request.method.c_str());
            json.Key("bytes");
            json.Uint64(request.bytes);
        }
        json.EndObject();
    }
    json.EndArray();
}

} // namespace

void writeDump(
    std::ostream& out, engine::HeadlessRuntime& runtime, engine::RecordingHttpClient& http, const ReplayPlayer* player)
{
    rapidjson::StringBuffer buffer;
    JsonWriter json(buffer);
    json.StartObject();
    json.Key("time");
    // Rounded to whole microseconds to keep floating-point noise out of the output: 0.0166666667
    // becomes 0.016667.
    json.Double(std::round(engine::Director::instance().time() * 1e6) / 1e6);
    writeScreenState(json);
    writeMenuState(json);
    writeGameState(json);
    writeReplayState(json, player);
    writeSettings(json);
    writeSounds(json, runtime);
    // The key is written here, so writeHostCalls must follow with exactly one value, or the JSON
    // is malformed.
    json.Key("host");
    writeHostCalls(json);
    writeRequests(json, http);
    json.EndObject();
    // std::endl also flushes, so a program reading through a pipe gets the dump at once.
    out << buffer.GetString() << std::endl;
}
