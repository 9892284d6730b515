// The board's part of the driver's dump, and where its controls are.
#include "app/StateSections.h"
#include "display/LevelScreen.h"
#include "display/MenuScreen.h"
#include "game/GameScreen.h"
#include "host/RecordingHost.h"
#include "online/CrossPromotion.h"
#include "shell/ArrowButton.h"
#include "shell/Board.h"
#include "shell/MButton.h"
#include "shell/NativeUtil.h"
#include "shell/Scale.h"

#include <string>
#include <variant>

namespace {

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

engine::Vec2 centre(engine::Rect box)
{
    return { box.minX() + box.size.width / 2, box.minY() + box.size.height / 2 };
}

// How far out from the pad's centre a press of an arm lands: well inside
// that arm's sector and inside the pad's rectangle, in design units.
constexpr float armReach = 60;

std::optional<engine::Vec2> padArmPoint(const ArrowButton& pad, int code)
{
    engine::Vec2 out;
    switch (code) {
    case -1:
        out = { 0, armReach };
        break;
    case -2:
        out = { 0, -armReach };
        break;
    case -3:
        out = { -armReach, 0 };
        break;
    case -4:
        out = { armReach, 0 };
        break;
    default:
        return std::nullopt;
    }
    engine::Vec2 inBoard = pad.position() + engine::Vec2 { scalef(out.x), scalef(out.y) };
    return pad.parent()->convertToWorldSpace(inBoard);
}

} // namespace

void writeScreenState(JsonWriter& json)
{
    Board* board = Board::getInstance();
    if (!board)
        return;
    if (const char* name = screenName(board->currentScreen.get())) {
        json.Key("screen");
        json.String(name);
    }
    if (CrossPromotion* promotion = board->promotion.get()) {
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
    if (!board)
        return std::nullopt;
    // Keys carry their code as their tag; other children of the board keep
    // the engine's default tag, so only keys are asked.
    for (const auto& child : board->children()) {
        if (auto* key = dynamic_cast<MButton*>(child.get()); key && key->tag() == code)
            return board->convertToWorldSpace(centre(key->boundingBox()));
    }
    for (const auto& child : board->children()) {
        if (auto* pad = dynamic_cast<ArrowButton*>(child.get()))
            return padArmPoint(*pad, code);
    }
    return std::nullopt;
}
