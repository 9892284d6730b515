// The walls of the five mazes, checked against their descriptions cell by cell.
#include "rules/Mazes.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

namespace {

using Cell = std::pair<int, int>;
using CellSet = std::set<Cell>;

// Builders for a maze described in words: spans of rows and columns, and single cells.
void addRow(CellSet& cells, int row, int fromColumn, int toColumn)
{
    // Both ends are included, so columns 0 to 15 give 16 cells. The set drops a cell named twice,
    // which lets spans cross or touch without harm.
    for (int column = fromColumn; column <= toColumn; ++column)
        cells.insert({ row, column });
}

// The fixed coordinate comes first, as in addRow, so here the column precedes the rows; the stored
// pair is still (row, column).
void addColumn(CellSet& cells, int column, int fromRow, int toRow)
{
    for (int row = fromRow; row <= toRow; ++row)
        cells.insert({ row, column });
}

void addCells(CellSet& cells, std::initializer_list<Cell> list)
{
    cells.insert(list.begin(), list.end());
}

CellSet describedBox()
{
    CellSet cells;
    addRow(cells, 0, 0, 15);
    addRow(cells, 7, 0, 15);
    // The side columns run from 1 to 6 because the two rows already hold the corners: 16 + 16 + 6
    // + 6 = 44 cells.
    addColumn(cells, 0, 1, 6);
    addColumn(cells, 15, 1, 6);
    return cells;
}

CellSet describedTunnel()
{
    CellSet cells;
    // Each corner is an L of five cells; four of them and the two inner rows of eight make 20 + 16
    // = 36.
    addCells(cells, { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 1, 0 }, { 2, 0 } });
    addCells(cells, { { 0, 13 }, { 0, 14 }, { 0, 15 }, { 1, 15 }, { 2, 15 } });
    addCells(cells, { { 5, 0 }, { 6, 0 }, { 7, 0 }, { 7, 1 }, { 7, 2 } });
    addCells(cells, { { 7, 13 }, { 7, 14 }, { 7, 15 }, { 6, 15 }, { 5, 15 } });
    addRow(cells, 2, 4, 11);
    addRow(cells, 5, 4, 11);
    return cells;
}

CellSet describedMill()
{
    CellSet cells;
    // Four separate arms of 5, 5, 5 and 6 cells, 21 in all.
    addRow(cells, 1, 0, 4);
    addColumn(cells, 4, 3, 7);
    addColumn(cells, 10, 0, 4);
    addRow(cells, 6, 10, 15);
    return cells;
}

CellSet describedRails()
{
    CellSet cells;
    addRow(cells, 0, 0, 15);
    addRow(cells, 7, 0, 15);
    // Rows 3 and 4 are left out, so both side walls have a gap there and the total is 32 + 8 + 20
    // = 60.
    for (int row : { 1, 2, 5, 6 })
        addCells(cells, { { row, 0 }, { row, 15 } });
    addRow(cells, 2, 3, 12);
    addRow(cells, 5, 3, 12);
    return cells;
}

CellSet describedApartment()
{
    CellSet cells;
    addCells(cells, { { 0, 11 }, { 1, 11 } });
    addRow(cells, 2, 0, 15);
    // Row 4 is drawn in two spans that leave columns 8 and 9 open as a doorway.
    addRow(cells, 4, 0, 7);
    addRow(cells, 4, 10, 15);
    addCells(cells, { { 5, 7 }, { 6, 7 } });
    addCells(cells, { { 6, 0 }, { 7, 0 }, { 7, 1 } });
    addRow(cells, 7, 4, 12);
    return cells;
}

TEST(MazesTest, EachMazeHasItsWallCountInRowOrder)
{
    // The counts are written out rather than taken from the sets below, so a slip in a description
    // shows up as well.
    const std::size_t counts[] = { 44, 36, 21, 60, 46 };
    for (int gameType = 1; gameType <= 5; ++gameType) {
        const std::vector<Cell> walls = mazeWalls(gameType);
        EXPECT_EQ(walls.size(), counts[gameType - 1]) << "maze " << gameType;
        EXPECT_TRUE(std::is_sorted(walls.begin(), walls.end())) << "maze " << gameType;
        // adjacent_find sees only neighbouring duplicates, which is enough because the list has
        // just been checked to be sorted.
        EXPECT_TRUE(std::adjacent_find(walls.begin(), walls.end()) == walls.end()) << "maze " << gameType;
    }
}

TEST(MazesTest, EachMazeHoldsTheCellsItsDescriptionNames)
{
    const CellSet described[]
        = { describedBox(), describedTunnel(), describedMill(), describedRails(), describedApartment() };
    for (int gameType = 1; gameType <= 5; ++gameType) {
        const std::vector<Cell> walls = mazeWalls(gameType);
        // Turning the walls into a set hides order and duplicates; the test above covers those
        // two.
        EXPECT_EQ(CellSet(walls.begin(), walls.end()), described[gameType - 1]) << "maze " << gameType;
    }
}

TEST(MazesTest, OtherGameTypesGiveAnOpenField)
{
    // 0 and 6 sit just outside the range 1 to 5 at either end.
    for (int gameType : { 0, 6, -1, 100 })
        EXPECT_TRUE(mazeWalls(gameType).empty()) << "game type " << gameType;
}

// The snake starts at (2, 4) heading right and meets the wall on its sixth move.
TEST(MazesTest, MillLeavesTheSnakesStartRowOpenUpToColumnTen)
{
    const std::vector<Cell> walls = mazeWalls(3);
    const CellSet wallSet(walls.begin(), walls.end());
    for (int column = 4; column < 10; ++column)
        EXPECT_FALSE(wallSet.contains({ 2, column })) << "column " << column;
    // Column 10 is walled from row 0 to row 4, so the sixth move, 4 + 6 = 10, lands on it.
    EXPECT_TRUE(wallSet.contains({ 2, 10 }));
}

} // namespace
