// The mazes, kept as they are drawn: row 7 at the top, 'o' a wall.
#include "rules/Mazes.h"

#include "rules/MPoint.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace {

using MazePicture = std::array<std::string_view, MPoint::rowCount>;

// Reached only while a maze's text is being checked at compile time, where a
// call to a function that is not constexpr stops the build with this name in
// the message.
void mazeTextIsMalformed() { }

consteval MazePicture checkedMaze(const MazePicture& picture)
{
    for (std::string_view line : picture) {
        if (line.size() != MPoint::columnCount)
            mazeTextIsMalformed();
        for (char cell : line)
            if (cell != 'o' && cell != '.')
                mazeTextIsMalformed();
    }
    return picture;
}

// clang-format off
constexpr MazePicture box = checkedMaze({
    "oooooooooooooooo",
    "o..............o",
    "o..............o",
    "o..............o",
    "o..............o",
    "o..............o",
    "o..............o",
    "oooooooooooooooo",
});

constexpr MazePicture tunnel = checkedMaze({
    "ooo..........ooo",
    "o..............o",
    "o...oooooooo...o",
    "................",
    "................",
    "o...oooooooo...o",
    "o..............o",
    "ooo..........ooo",
});

// A new game starts the snake at (2, 4) here, clear of the arms.
constexpr MazePicture mill = checkedMaze({
    "....o...........",
    "....o.....oooooo",
    "....o...........",
    "....o.....o.....",
    "....o.....o.....",
    "..........o.....",
    "ooooo.....o.....",
    "..........o.....",
});

constexpr MazePicture rails = checkedMaze({
    "oooooooooooooooo",
    "o..............o",
    "o..oooooooooo..o",
    "................",
    "................",
    "o..oooooooooo..o",
    "o..............o",
    "oooooooooooooooo",
});

constexpr MazePicture apartment = checkedMaze({
    "oo..ooooooooo...",
    "o......o........",
    ".......o........",
    "oooooooo..oooooo",
    "................",
    "oooooooooooooooo",
    "...........o....",
    "...........o....",
});
// clang-format on

// Game types 1 to 5, in order.
constexpr const MazePicture* mazes[] = { &box, &tunnel, &mill, &rails, &apartment };

} // namespace

std::vector<std::pair<int, int>> mazeWalls(int gameType)
{
    std::vector<std::pair<int, int>> walls;
    if (gameType < 1 || gameType > static_cast<int>(std::size(mazes)))
        return walls;
    const MazePicture& picture = *mazes[gameType - 1];
    for (int row = 0; row < MPoint::rowCount; ++row) {
        // The picture's first line is the top row.
        const std::string_view line = picture[static_cast<std::size_t>(MPoint::rowCount - 1 - row)];
        for (int column = 0; column < MPoint::columnCount; ++column)
            if (line[static_cast<std::size_t>(column)] == 'o')
                walls.emplace_back(row, column);
    }
    return walls;
}
