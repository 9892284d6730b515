// The columns of the leaderboard box, local and online alike: figures
// right-aligned in a number of digits' room, padded with figure spaces
// (U+2007), which are as wide as a digit in the proportional fonts of
// dialogs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace figure_columns {

inline std::string padded(const std::string& text, std::size_t width)
{
    std::string out;
    for (std::size_t i = text.size(); i < width; ++i)
        out += "\xE2\x80\x87";
    return out + text;
}

inline std::string padded(std::int64_t value, std::size_t width)
{
    return padded(std::to_string(value), width);
}

// Figure spaces between the columns too: the box's wrapping makes one space
// of a run of plain ones.
inline std::string gap(std::size_t width)
{
    return padded("", width);
}

} // namespace figure_columns
