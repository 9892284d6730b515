// A small pilot for games in the headless driver: the driver reads its
// lines from the pilot as it asks for them, and the pilot decides each from
// the dumps printed so far. It steers for food (or the bonus), away from
// walls and the snake, so that games turn, eat, meet bonuses and die or are
// left as real games do. Used by the replay tests and the replay-size
// benchmark.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <rapidjson/document.h>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

namespace pilot {

// The raw text of a top-level member of a dump line, braces and all; empty
// when the line has none. The dump's strings hold no braces.
inline std::string rawMember(const std::string& line, const std::string& name)
{
    std::size_t at = line.find("\"" + name + "\":");
    if (at == std::string::npos)
        return {};
    std::size_t start = line.find('{', at);
    int depth = 0;
    for (std::size_t i = start; i < line.size(); ++i) {
        if (line[i] == '{')
            ++depth;
        else if (line[i] == '}' && --depth == 0)
            return line.substr(start, i - start + 1);
    }
    return {};
}

// Keeps what the driver prints, a line at a time.
class LineSink : public std::streambuf {
public:
    std::vector<std::string> lines;

protected:
    int overflow(int c) override
    {
        if (c == '\n')
            lines.push_back(std::exchange(current_, {}));
        else if (c != traits_type::eof())
            current_ += static_cast<char>(c);
        return c;
    }

private:
    std::string current_;
};

// Gives the driver its next line when it asks for one: the pilot decides
// it from what the driver printed so far.
class PilotSource : public std::streambuf {
public:
    using Pilot = std::function<std::optional<std::string>()>;
    explicit PilotSource(Pilot pilot)
        : pilot_(std::move(pilot))
    {
    }

protected:
    int underflow() override
    {
        std::optional<std::string> next = pilot_();
        if (!next)
            return traits_type::eof();
        buffer_ = *next + "\n";
        setg(buffer_.data(), buffer_.data(), buffer_.data() + buffer_.size());
        return traits_type::to_int_type(buffer_[0]);
    }

private:
    Pilot pilot_;
    std::string buffer_;
};

constexpr int rows = 8;
constexpr int columns = 16;
// The snake's headings, as the dump gives them, and the keys that steer
// there: a digit for up and down, the pad's arm for left and right.
constexpr std::array<std::array<int, 2>, 4> headingStep { { { 1, 0 }, { -1, 0 }, { 0, -1 }, { 0, 1 } } };
constexpr std::array<int, 4> headingKey { 2, 8, -3, -4 };

struct GameView {
    bool running = false;
    bool gameOver = false;
    int score = 0;
    int foodCount = 0;
    int level = 0;
    std::optional<std::array<int, 2>> food;
    std::optional<std::array<int, 2>> bonus;
    std::array<int, 2> head {};
    int direction = 0;
    int pendingTurn = -1;
    std::vector<std::string> field;
};

inline std::optional<GameView> readGame(const std::string& line)
{
    rapidjson::Document dump;
    dump.Parse(line.c_str());
    if (dump.HasParseError() || !dump.HasMember("game"))
        return std::nullopt;
    const auto& game = dump["game"];
    GameView view;
    view.running = game["running"].GetBool();
    view.gameOver = game["gameOver"].GetBool();
    view.score = game["score"].GetInt();
    view.foodCount = game["foodCount"].GetInt();
    view.level = game["level"].GetInt();
    if (game["food"].IsArray())
        view.food = std::array<int, 2> { game["food"][0].GetInt(), game["food"][1].GetInt() };
    if (game["bonus"].IsObject())
        view.bonus = std::array<int, 2> { game["bonus"]["row"].GetInt(), game["bonus"]["col"].GetInt() };
    const auto& snake = game["snake"];
    view.head = { snake["points"][0][0].GetInt(), snake["points"][0][1].GetInt() };
    view.direction = snake["direction"].GetInt();
    view.pendingTurn = snake["pendingTurn"].GetInt();
    for (const auto& row : game["field"].GetArray())
        view.field.emplace_back(row.GetString());
    return view;
}

inline int wrap(int value, int size)
{
    return ((value % size) + size) % size;
}

// What the field shows at (row, column): the dump lists the top row first.
inline char cellAt(const GameView& game, int row, int column)
{
    return game
        .field[static_cast<std::size_t>(rows - 1 - wrap(row, rows))][static_cast<std::size_t>(wrap(column, columns))];
}

// The nose is drawn in the cell ahead of the head: that cell is still free.
inline bool isFree(char cell)
{
    return cell == '.' || cell == 'f' || cell == 'B' || cell == 'n';
}

inline bool inBonus(const GameView& game, int row, int column)
{
    if (!game.bonus)
        return false;
    int dr = wrap(row - (*game.bonus)[0], rows);
    int dc = wrap(column - (*game.bonus)[1], columns);
    return dr <= 1 && dc <= 1;
}

enum class Seek { Food, Bonus, FoodAvoidingBonus };
// Many: a turn toward the target whenever one brings it nearer, a staircase
// of turns. Few: on along one axis until the target is straight ahead or
// behind, then one turn, as a player steers.
enum class Turns { Many, Few };

// The heading toward the target, on the field that wraps; then the first
// of it, the way on and the other turns whose next cell is free.
inline int chooseHeading(const GameView& game, Seek seek, Turns turns = Turns::Many)
{
    std::optional<std::array<int, 2>> target = game.food;
    if (seek == Seek::Bonus && game.bonus)
        target = game.bonus;
    int current = game.direction;
    bool vertical = current <= 1;
    std::vector<int> wanted;
    if (target) {
        int dr = wrap((*target)[0] - game.head[0], rows);
        int dc = wrap((*target)[1] - game.head[1], columns);
        bool few = turns == Turns::Few;
        if (vertical && dc != 0 && (!few || dr == 0))
            wanted.push_back(dc <= columns / 2 ? 3 : 2);
        if (!vertical && dr != 0 && (!few || dc == 0))
            wanted.push_back(dr <= rows / 2 ? 0 : 1);
    }
    wanted.push_back(current);
    for (int side : vertical ? std::array<int, 2> { 2, 3 } : std::array<int, 2> { 0, 1 })
        wanted.push_back(side);
    for (int heading : wanted) {
        int row = game.head[0] + headingStep[static_cast<std::size_t>(heading)][0];
        int column = game.head[1] + headingStep[static_cast<std::size_t>(heading)][1];
        bool avoided = seek == Seek::FoodAvoidingBonus && inBonus(game, row, column);
        if (isFree(cellAt(game, row, column)) && !avoided)
            return heading;
    }
    return current;
}

} // namespace pilot
