/*
 * Turns keyboard and controller events into touches on the on-screen controls. A press is mapped
 * to a key code, then to the centre of the control that sends it, and begins a touch there under
 * an id derived from the key or button. The release finds that id in held_ and ends the touch at
 * the stored place. Controller buttons without a key code go to the board's pad operations
 * instead.
 */
#include "app/DesktopControls.h"

#include "engine/Director.h"
#include "rules/KeyCodes.h"
#include "shell/Board.h"

using engine::ControllerButton;
using engine::KeyCode;

namespace {

// Buttons take their touch ids after every key's.
constexpr int keyTouchIdCount = static_cast<int>(KeyCode::F4) + 1;

} // namespace

DesktopControls::DesktopControls(ControlCentre centreOf)
    : centreOf_(std::move(centreOf))
{
}

std::optional<int> DesktopControls::keyCodeForKey(KeyCode key)
{
    // Relies on the digits being consecutive in KeyCode: Digit5 gives 1 + 4 = 5.
    if (key >= KeyCode::Digit1 && key <= KeyCode::Digit9)
        return 1 + static_cast<int>(key) - static_cast<int>(KeyCode::Digit1);
    switch (key) {
    case KeyCode::Up:
        return KeyCodes::up;
    case KeyCode::Down:
        return KeyCodes::down;
    case KeyCode::Left:
        return KeyCodes::left;
    case KeyCode::Right:
        return KeyCodes::right;
    case KeyCode::Enter:
    case KeyCode::F1:
        return KeyCodes::leftSoftKey;
    case KeyCode::Backspace:
    case KeyCode::F2:
        return KeyCodes::rightSoftKey;
    case KeyCode::F3:
        return KeyCodes::settingsKey;
    case KeyCode::F4:
        return KeyCodes::leaderboardKey;
    default:
        return std::nullopt;
    }
}

std::optional<int> DesktopControls::keyCodeForButton(ControllerButton button)
{
    switch (button) {
    case ControllerButton::A:
        return KeyCodes::leftSoftKey;
    case ControllerButton::B:
        return KeyCodes::rightSoftKey;
    default:
        return std::nullopt;
    }
}

int DesktopControls::touchIdForKey(KeyCode key)
{
    return firstTouchId + static_cast<int>(key);
}

int DesktopControls::touchIdForButton(ControllerButton button)
{
    // Skipping keyTouchIdCount ids puts the buttons past F4's id, so a key and a button held
    // together stay two separate touches.
    return firstTouchId + keyTouchIdCount + static_cast<int>(button);
}

void DesktopControls::press(int touchId, int code)
{
    // A repeated press under an id still down is dropped, so one release always matches one begun
    // touch.
    if (held_.count(touchId))
        return;
    auto centre = centreOf_(code);
    // With no control for the code nothing is stored, and the later release then sends nothing
    // either.
    if (!centre)
        return;
    held_[touchId] = *centre;
    engine::Director::instance().eventDispatcher().handleTouchesBegan({ { touchId, *centre } });
}

void DesktopControls::release(int touchId)
{
    auto found = held_.find(touchId);
    if (found == held_.end())
        return;
    // Copied out first, because erasing the entry invalidates the iterator.
    engine::Vec2 where = found->second;
    held_.erase(found);
    engine::Director::instance().eventDispatcher().handleTouchesEnded({ { touchId, where } });
}

void DesktopControls::keyPressed(KeyCode key)
{
    if (auto code = keyCodeForKey(key))
        press(touchIdForKey(key), *code);
}

void DesktopControls::keyReleased(KeyCode key)
{
    // Needs no mapping check: a key without a code never got into held_.
    release(touchIdForKey(key));
}

void DesktopControls::controllerButtonPressed(ControllerButton button)
{
    if (auto code = keyCodeForButton(button)) {
        press(touchIdForButton(button), *code);
        return;
    }
    Board* board = Board::getInstance();
    if (!board)
        return;
    switch (button) {
    case ControllerButton::Up:
        board->onPadUp();
        break;
    case ControllerButton::Down:
        board->onPadDown();
        break;
    case ControllerButton::Left:
        board->onPadLeft();
        break;
    case ControllerButton::Right:
        board->onPadRight();
        break;
    default:
        break;
    }
}

void DesktopControls::controllerButtonReleased(ControllerButton button)
{
    // D-pad buttons never enter held_, so their release does nothing here.
    release(touchIdForButton(button));
}
