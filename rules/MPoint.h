// One cell of the 8 x 16 play field: a piece of the snake's body, a meal it has
// yet to grow from, or a maze wall.
#pragma once

#include "engine/Ref.h"

class MPoint : public engine::Ref {
public:
    // Row 0 is the bottom row, column 0 the leftmost column.
    static constexpr int rowCount = 8;
    static constexpr int columnCount = 16;

    // The new point starts wrapped onto the field, as moveTo leaves it.
    static engine::RefPtr<MPoint> create(int row, int column);

    // Places the point at (row, column) wrapped by one step onto the field: a
    // coordinate past an edge lands on the opposite edge, whatever its distance,
    // so row 9 becomes 0 and row -3 becomes 7. Head moves only ever go one cell
    // past an edge, which is what the torus needs.
    void moveTo(int newRow, int newColumn);

    int row = 0;
    int column = 0;

private:
    MPoint() = default;
};
