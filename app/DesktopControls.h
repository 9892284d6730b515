// The keyboard and a game controller on the desktop: a key presses the
// on-screen control that sends its key code by a touch at the control's
// centre, held while the key is held, so the key shows its pressed look and
// clicks exactly as under a finger. The controller's D-pad drives the board's
// game-pad operations, its A and B buttons press the two soft keys.
#pragma once

#include "app/StateSections.h"
#include "engine/Geometry.h"
#include "engine/sdl/HardwareInputListener.h"
#include "engine/sdl/SdlEventLoop.h"

#include <functional>
#include <map>
#include <optional>

class DesktopControls final : public engine::HardwareInputListener {
public:
    // The centre, in points, of the control that sends a key code.
    using ControlCentre = std::function<std::optional<engine::Vec2>(int code)>;

    // The touches made here take ids from this one up, one per key and
    // button, clear of every id the window gives to the mouse and fingers.
    static constexpr int firstTouchId = 1000;
    static_assert(firstTouchId > engine::SdlEventLoop::maximumFingerTouchId);

    explicit DesktopControls(ControlCentre centreOf = controlCentreForKeyCode);

    // The key code a keyboard key presses, if any.
    static std::optional<int> keyCodeForKey(engine::KeyCode key);
    static std::optional<int> keyCodeForButton(engine::ControllerButton button);
    static int touchIdForKey(engine::KeyCode key);
    static int touchIdForButton(engine::ControllerButton button);

    void keyPressed(engine::KeyCode key) override;
    void keyReleased(engine::KeyCode key) override;
    void controllerButtonPressed(engine::ControllerButton button) override;
    void controllerButtonReleased(engine::ControllerButton button) override;

private:
    void press(int touchId, int code);
    void release(int touchId);

    ControlCentre centreOf_;
    // Touches down, by id, at the place they went down: the release lands
    // there too, even if the board has moved on to another layout meanwhile.
    std::map<int, engine::Vec2> held_;
};
