// What the desktop loop reports beyond touches and the back key: the keys of
// a keyboard and the buttons of a game controller, which a game may turn into
// presses of its own controls.
#pragma once

#include "engine/Event.h"

namespace engine {

enum class ControllerButton { Up, Down, Left, Right, A, B };

class HardwareInputListener {
public:
    virtual ~HardwareInputListener() = default;
    // Once when the key goes down (never repeated while it is held), once
    // when it comes up. The back key is not reported here: it goes to the
    // event dispatcher, on release.
    virtual void keyPressed(KeyCode key) = 0;
    virtual void keyReleased(KeyCode key) = 0;
    // The controller's Back button is the back key, as Escape is.
    virtual void controllerButtonPressed(ControllerButton button) = 0;
    virtual void controllerButtonReleased(ControllerButton button) = 0;
};

} // namespace engine
