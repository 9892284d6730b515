// The fixed wall layouts that the stored game type selects for the play field.
#pragma once

#include <utility>
#include <vector>

// The wall cells of maze `gameType` as (row, column), row 0 at the bottom and
// column 0 at the left, in row order from row 0 upward and, within a row, from
// column 0 rightward. Game types 1 to 5 are the box, the tunnel, the mill, the
// rails and the apartment; 0 and every other number give an open field.
std::vector<std::pair<int, int>> mazeWalls(int gameType);
