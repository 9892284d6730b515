// Told when a touch button is pressed.
#pragma once

namespace engine {
class Node;
}

class OnClickListener {
public:
    virtual ~OnClickListener() = default;
    // At touch-down, with the button that was pressed.
    virtual void onClick(engine::Node* node) = 0;
    // No control of the game reports long presses.
    virtual void onLongClick(engine::Node*) { }
};
