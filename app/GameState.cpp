// The dump's "game" member: the state of the game screen on display, and the
// field as its cells show it after the last redraw.
#include "app/StateSections.h"
#include "game/GameScreenAccess.h"
#include "shell/Board.h"

#include <string>

namespace {

// A wall wins, then a piece of the snake, then an item above it.
char fieldSymbol(const SNode& body, const SNode& item)
{
    if (body.isWall)
        return '#';
    // A body cell that holds no piece of the snake leaves this switch by its default, and only
    // then does the item cell count.
    switch (body.kind) {
    case SNode::kindHead:
        return 'H';
    case SNode::kindNose:
        return 'n';
    case SNode::kindTail:
        return 't';
    case SNode::kindVertical:
        return '|';
    case SNode::kindHorizontal:
        return '-';
    case SNode::kindCorner:
        return '+';
    default:
        break;
    }
    switch (item.kind) {
    case SNode::kindFood:
        return 'f';
    case SNode::kindBonus:
        return 'B';
    default:
        return '.';
    }
}

void writeSnake(JsonWriter& json, const Snake& snake)
{
    json.Key("snake");
    json.StartObject();
    json.Key("points");
    json.StartArray();
    // Each point becomes a pair with the row first, in the order the snake keeps them.
    for (const engine::RefPtr<MPoint>& point : snake.points) {
        json.StartArray();
        json.Int(point->row);
        json.Int(point->column);
        json.EndArray();
    }
    json.EndArray();
    json.Key("direction");
    json.Int(directionNumber(snake.direction));
    json.Key("stepParity");
    json.Int(snake.stepParity);
    json.Key("animStep");
    json.Int(snake.animStep);
    json.Key("pendingTurn");
    // The key is written even when no turn is waiting; -1 then stands for none.
    json.Int(snake.pendingTurn ? directionNumber(*snake.pendingTurn) : -1);
    json.EndObject();
}

// Writes one string per row with one character per column, so the field can be read as a picture
// in the dump.
void writeField(JsonWriter& json, const GameScreenAccess& state)
{
    json.Key("field");
    json.StartArray();
    // The highest row comes first and row 0 last: with 20 rows, string 0 would be row 19 and
    // string 19 row 0. A reader looking up a food or bonus row in these strings has to turn the
    // index round in the same way.
    for (int row = GameScreen::rowCount - 1; row >= 0; --row) {
        std::string line;
        for (int column = 0; column < GameScreen::columnCount; ++column) {
            auto r = static_cast<std::size_t>(row);
            auto c = static_cast<std::size_t>(column);
            line += fieldSymbol(*state.bodyCells()[r][c], *state.itemCells()[r][c]);
        }
        json.String(line.c_str(), static_cast<rapidjson::SizeType>(line.size()));
    }
    json.EndArray();
}

} // namespace

void writeGameState(JsonWriter& json)
{
    Board* board = Board::getInstance();
    // A cast of a null screen gives null too, so no board, no screen and another kind of screen
    // all end at the return below, and the dump then has no "game" member.
    auto* game = board ? dynamic_cast<const GameScreen*>(board->currentScreen().get()) : nullptr;
    if (!game)
        return;
    GameScreenAccess state(*game);
    json.Key("game");
    json.StartObject();
    json.Key("running");
    json.Bool(state.running());
    json.Key("gameOver");
    json.Bool(state.gameOver());
    json.Key("score");
    json.Int(state.score());
    json.Key("level");
    json.Int(state.level());
    json.Key("tickInterval");
    json.Double(static_cast<double>(state.tickInterval()));
    json.Key("foodCount");
    json.Int(state.foodCount());
    json.Key("food");
    // The position is read only while there is food. Otherwise null follows the key, so "food" is
    // present in either case and the JSON stays well formed.
    if (game->hasFood()) {
        json.StartArray();
        json.Int(state.foodRow());
        json.Int(state.foodCol());
        json.EndArray();
    } else {
        json.Null();
    }
    json.Key("bonus");
    // The bar is followed through its pointer only when a bonus is out; without one the member is
    // null, as for the food.
    if (game->hasBonus()) {
        json.StartObject();
        json.Key("row");
        json.Int(state.bonusRow());
        json.Key("col");
        json.Int(state.bonusCol());
        json.Key("remaining");
        json.Int(state.bonusBar()->remaining);
        json.EndObject();
    } else {
        json.Null();
    }
    writeSnake(json, *state.snake());
    // Only the number of walls goes here; their places show as # in the field.
    json.Key("walls");
    json.Int(static_cast<int>(state.wallPoints().size()));
    writeField(json, state);
    json.EndObject();
}
