// Formatting and reading the saved game's texts.
#include "rules/SavedRecord.h"

#include <climits>
#include <cstdio>

std::string SavedRecord::formatNumbers(std::initializer_list<int> values)
{
    std::string text;
    for (int value : values) {
        char piece[16];
        // The precision sets a minimum of two digits, so 7 becomes "07" but 100 stays "100". Only
        // values from 0 to 99 fill exactly the two characters that parseSnake counts on for each
        // number.
        std::snprintf(piece, sizeof piece, "%.2d", value);
        text += piece;
    }
    return text;
}

std::string SavedRecord::formatSnake(const Snake& snake)
{
    std::string text;
    for (const engine::RefPtr<MPoint>& point : snake.points)
        text += formatNumbers({ point->row, point->column });
    // These two go last, because parseSnake finds them by counting four characters back from the
    // end, whatever the number of points.
    text += formatNumbers({ snake.stepParity, directionNumber(snake.direction) });
    return text;
}

static bool isNumberCharacter(char character)
{
    // Only the character set is checked, not where a sign stands: "1-" passes here, and numberAt
    // then reads it as 1.
    return (character >= '0' && character <= '9') || character == '-' || character == '+';
}

engine::Result<SavedRecord::SnakeRecord> SavedRecord::parseSnake(std::string_view text)
{
    // One point and the parity and direction: the shortest record saving writes.
    constexpr std::size_t shortest = 8;
    if (text.size() < shortest)
        return engine::makeError("saved game: the snake record \"" + std::string(text) + "\" is shorter than "
            + std::to_string(shortest) + " characters");
    // A point for every cell of the field and one more (a new snake starts
    // with its last point twice), and the parity and direction.
    constexpr std::size_t longest = (MPoint::rowCount * MPoint::columnCount + 1) * 4 + 4;
    if (text.size() > longest)
        return engine::makeError("saved game: the snake record is " + std::to_string(text.size())
            + " characters long, longer than any snake on the field");
    if (text.size() % 4 != 0)
        return engine::makeError(
            "saved game: the snake record is " + std::to_string(text.size()) + " characters long, not a multiple of 4");
    for (std::size_t at = 0; at < text.size(); ++at)
        if (!isNumberCharacter(text[at]))
            return engine::makeError(
                "saved game: character " + std::to_string(at + 1) + " of the snake record is not a digit or a sign");
    SnakeRecord record;
    // The last four characters are the parity and the direction. In a record of 12 characters end
    // is 8, so the points start at 0 and 4, the parity at 8 and the direction at 10.
    std::size_t end = text.size() - 4;
    record.stepParity = numberAt(text, end, 2);
    int directionText = numberAt(text, end + 2, 2);
    if (record.stepParity != 0 && record.stepParity != 1)
        return engine::makeError(
            "saved game: the snake's step parity " + std::to_string(record.stepParity) + " is not 0 or 1");
    std::optional<Direction> direction = directionFromNumber(directionText);
    if (!direction)
        return engine::makeError(
            "saved game: the snake's direction " + std::to_string(directionText) + " is not from 0 to 3");
    record.direction = *direction;
    for (std::size_t at = 0; at < end; at += 4)
        record.points.push_back(MPoint::create(numberAt(text, at, 2), numberAt(text, at + 2, 2)));
    return record;
}

int SavedRecord::numberAt(std::string_view text, std::size_t offset, std::size_t count)
{
    // substr throws when the offset is beyond the end, so that case is answered first. A count
    // that runs past the end needs no test, since substr shortens it.
    if (offset >= text.size())
        return 0;
    std::string_view part = text.substr(offset, count);
    std::size_t at = 0;
    bool negative = false;
    if (at < part.size() && (part[at] == '-' || part[at] == '+')) {
        negative = part[at] == '-';
        ++at;
    }
    long long value = 0;
    // Reading stops at the first character that is not a digit: "12a" gives 12, while "a12" and a
    // lone "-" give 0.
    for (; at < part.size() && part[at] >= '0' && part[at] <= '9'; ++at) {
        value = value * 10 + (part[at] - '0');
        // Testing after every digit keeps value far below the range of long long, however many
        // digits follow. The text "-2147483648" also leaves here, and INT_MIN is its exact value.
        if (value > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}
