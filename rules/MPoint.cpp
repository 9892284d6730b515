// Creation and the field's wrap for play-field cells.
#include "rules/MPoint.h"

// Each axis wraps by itself: with a count of 16, -1 gives 15 and 16 gives 0, while 0 to 15 come
// back unchanged.
static int wrap(int value, int count)
{
    if (value < 0)
        return count - 1;
    if (value > count - 1)
        return 0;
    return value;
}

engine::RefPtr<MPoint> MPoint::create(int row, int column)
{
    engine::RefPtr<MPoint> point = engine::adopt(new MPoint());
    point->moveTo(row, column);
    return point;
}

void MPoint::moveTo(int newRow, int newColumn)
{
    row = wrap(newRow, rowCount);
    column = wrap(newColumn, columnCount);
}
