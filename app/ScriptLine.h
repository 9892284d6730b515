// One line of a driver script, and the readings of its words: a line that
// cannot be read is an error that names what was expected.
#pragma once

#include "engine/Geometry.h"
#include "engine/Result.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct ScriptLine {
    const std::vector<std::string>& words;
    const std::string& text;

    std::size_t arguments() const { return words.size() - 1; }
    // The rest of the line after the command: a file name, spaces and all.
    std::string restOfLine() const;
};

// The words of a line, split at white space.
std::vector<std::string> splitWords(const std::string& line);

// A bad line: what was expected, for the message that stops the run.
engine::Error badLine(std::string message);
// An error unless the line has exactly `count` arguments.
std::optional<engine::Error> wrongArguments(const ScriptLine& line, std::size_t count, const char* usage);

// The whole word as a number, or false.
bool parseInt(const std::string& text, int& value);
// Finite numbers only.
bool parseNumber(const std::string& text, double& value);
// The pairs of numbers after the command, as points.
engine::Result<std::vector<engine::Vec2>> parsePoints(const std::vector<std::string>& words, const std::string& usage);
