// The dump's "menu" and "level" members: what the main menu or the level
// screen on display shows.
#include "app/StateSections.h"
#include "display/LevelScreen.h"
#include "display/MenuScreen.h"
#include "shell/Board.h"

namespace {

// Tells the lists apart by address, not by content. Whatever is neither of the first two is called
// "options", so a further list would need a test of its own here.
const char* listName(const MenuScreen& menu, const ListView* list)
{
    if (list == menu.mainList.get())
        return "main";
    if (list == menu.gameTypeList.get())
        return "gametype";
    return "options";
}

void writeMenu(JsonWriter& json, const MenuScreen& menu)
{
    const ListView* list = menu.visibleList();
    json.Key("menu");
    json.StartObject();
    json.Key("list");
    json.String(listName(menu, list));
    json.Key("entries");
    json.StartArray();
    // The length is passed along, so the text is written whole without a search for its end.
    for (auto& entry : list->items)
        json.String(entry.c_str(), static_cast<rapidjson::SizeType>(entry.size()));
    json.EndArray();
    json.Key("selected");
    json.Int(list->selected);
    json.Key("firstVisible");
    json.Int(list->firstVisible);
    json.Key("number");
    const std::string& number = menu.numberText->text();
    json.String(number.c_str(), static_cast<rapidjson::SizeType>(number.size()));
    json.EndObject();
}

void writeLevel(JsonWriter& json, const LevelScreen& screen)
{
    json.Key("level");
    json.StartObject();
    json.Key("level");
    json.Int(screen.levelBar->level);
    json.EndObject();
}

} // namespace

// Adds at most one member to the object the caller has open. With no board, no screen, or a screen
// of another type it writes nothing, so a reader must expect both "menu" and "level" to be absent.
void writeMenuState(JsonWriter& json)
{
    Board* board = Board::getInstance();
    if (!board || !board->currentScreen())
        return;
    IScreen* screen = board->currentScreen().get();
    // The casts pick the writer by the screen's actual type and give null for any other.
    if (auto* menu = dynamic_cast<MenuScreen*>(screen))
        writeMenu(json, *menu);
    else if (auto* level = dynamic_cast<LevelScreen*>(screen))
        writeLevel(json, *level);
}
