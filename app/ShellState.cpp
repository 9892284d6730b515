// The board's part of the driver's dump, and where its controls are.
#include "app/StateSections.h"
#include "display/LevelScreen.h"
#include "display/MenuScreen.h"
#include "game/GameScreen.h"
#include "host/RecordingHost.h"
#include "shell/Board.h"
#include "shell/NativeUtil.h"
#include "shell/Scale.h"

#include <string>
#include <variant>

namespace {

// Reads the live Board and the NativeUtil host to fill the caller's JsonWriter, and answers two
// lookups: the sound switch and a control's position. Without a Board no screen members are
// written and no control is found. A screen's name comes from trying its dynamic type against
// three classes in turn; another type, or a null pointer, gives nullptr, and the "screen" key is
// then left out.
const char* screenName(IScreen* screen)
{
    if (dynamic_cast<MenuScreen*>(screen))
        return "menu";
    if (dynamic_cast<LevelScreen*>(screen))
        return "level";
    if (dynamic_cast<GameScreen*>(screen))
        return "game";
    return nullptr;
}

} // namespace

void writeScreenState(JsonWriter& json)
{
    Board* board = Board::getInstance();
    if (!board)
        return;
    if (const char* name = screenName(board->currentScreen().get())) {
        json.Key("screen");
        json.String(name);
    }
    // Independent of the name above: the overlay is written even when the current screen has none.
    if (PromotionOverlay* promotion = board->promotion().get()) {
        json.Key("overlay");
        json.StartObject();
        json.Key("visible");
        json.Bool(promotion->isVisible());
        json.Key("imageReady");
        json.Bool(promotion->imageReady);
        json.EndObject();
    }
}

bool isSoundOnForDump()
{
    return isSoundEnable();
}

void writeHostCalls(JsonWriter& json)
{
    // The array is opened outside the host check, so the caller's key gets a value, if only [],
    // under another kind of host. A call f with arguments 3 and "x" becomes ["f",3,"x"].
    json.StartArray();
    if (auto* host = dynamic_cast<RecordingHost*>(NativeUtil::host())) {
        for (const HostCall& call : host->takeCalls()) {
            json.StartArray();
            json.String(call.name.c_str());
            for (const HostCall::Argument& argument : call.arguments) {
                if (auto* number = std::get_if<int>(&argument))
                    json.Int(*number);
                else
                    json.String(std::get<std::string>(argument).c_str());
            }
            json.EndArray();
        }
    }
    json.EndArray();
}

std::optional<engine::Vec2> controlCentreForKeyCode(int code)
{
    Board* board = Board::getInstance();
    return board ? board->controlCentreForKeyCode(code) : std::nullopt;
}
