// Told when an arm of the direction pad is pressed.
#pragma once

class ArrowButtonListener {
public:
    virtual ~ArrowButtonListener() = default;
    // direction: 1 left, 2 right, 3 up, 4 down.
    virtual void onClickArrow(int direction) = 0;
};
