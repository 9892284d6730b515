/*
 * Turns a script line into words, numbers and points, and builds the errors for lines that do not
 * fit. A ScriptLine must hold at least one word, since the command is words[0] and the argument
 * count is the size less one.
 */
#include "app/ScriptLine.h"

#include <charconv>
#include <cmath>
#include <sstream>

std::string ScriptLine::restOfLine() const
{
    std::string rest = text.substr(text.find(words[0]) + words[0].size());
    rest.erase(0, rest.find_first_not_of(" \t"));
    // For a line with nothing after the command the search finds no character, and its result plus
    // one wraps to 0, which leaves an empty string. The "\r" covers lines with Windows endings.
    rest.erase(rest.find_last_not_of(" \t\r") + 1);
    return rest;
}

std::vector<std::string> splitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream stream(line);
    std::string word;
    while (stream >> word)
        words.push_back(word);
    return words;
}

engine::Error badLine(std::string message)
{
    return engine::makeError(std::move(message));
}

std::optional<engine::Error> wrongArguments(const ScriptLine& line, std::size_t count, const char* usage)
{
    if (line.arguments() != count)
        return badLine(std::string("expected \"") + usage + "\"");
    return std::nullopt;
}

bool parseInt(const std::string& text, int& value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Checking the end rejects "12x", though value is then already 12, so callers should use it
    // only on true. A leading "+" or space is refused too.
    return error == std::errc() && end == text.data() + text.size();
}

bool parseNumber(const std::string& text, double& value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", hence the last test.
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

engine::Result<std::vector<engine::Vec2>> parsePoints(const std::vector<std::string>& words, const std::string& usage)
{
    // The command plus whole pairs: 3 or 5 words pass, 4 do not. Testing the size first keeps the
    // subtraction from wrapping on an empty list.
    if (words.size() < 3 || (words.size() - 1) % 2 != 0)
        return badLine("expected \"" + usage + "\"");
    std::vector<engine::Vec2> points;
    for (std::size_t i = 1; i + 1 < words.size(); i += 2) {
        double x = 0;
        double y = 0;
        if (!parseNumber(words[i], x) || !parseNumber(words[i + 1], y))
            return badLine("expected \"" + usage + "\" with numbers");
        points.push_back({ static_cast<float>(x), static_cast<float>(y) });
    }
    return points;
}
