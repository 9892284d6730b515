// Input events and their listeners. Listeners are registered with the
// priority of a node in the scene graph: the node drawn front-most is asked
// first. A listener may stop the propagation of an event, so that listeners
// asked later do not receive it; a one-by-one touch listener that claims a
// touch and swallows takes that touch away from every later listener.
#pragma once

#include "engine/Geometry.h"
#include "engine/Ref.h"

#include <functional>
#include <vector>

namespace engine {

class Node;

// One finger. Locations are in points of the visible area, origin at the
// lower left (the scene's space).
class Touch final : public Ref {
public:
    static RefPtr<Touch> create(int id, Vec2 location) { return adopt(new Touch(id, location)); }
    int id() const { return id_; }
    Vec2 location() const { return location_; }
    Vec2 startLocation() const { return startLocation_; }
    void setLocation(Vec2 location) { location_ = location; }

private:
    Touch(int id, Vec2 location)
        : id_(id)
        , location_(location)
        , startLocation_(location)
    {
    }
    int id_;
    Vec2 location_;
    Vec2 startLocation_;
};

class Event {
public:
    void stopPropagation() { stopped_ = true; }
    bool isStopped() const { return stopped_; }

private:
    bool stopped_ = false;
};

// The hardware keys the engine reports. Back is Escape on a desktop and the
// back button on a phone.
enum class KeyCode {
    Unknown,
    Back,
    Enter,
    Backspace,
    Up,
    Down,
    Left,
    Right,
    Digit0,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    F1,
    F2,
    F3,
    F4,
    // Keys a watcher of a recorded game uses; the game itself has no use for them.
    Space,
    Period,
    Plus,
    Minus,
};

class EventListener : public Ref {
public:
    enum class Kind { TouchOneByOne, TouchAllAtOnce, Keyboard };
    Kind kind() const { return kind_; }
    Node* node() const { return node_; }
    bool isRegistered() const { return node_ != nullptr; }

protected:
    explicit EventListener(Kind kind)
        : kind_(kind)
    {
    }

private:
    friend class EventDispatcher;
    Kind kind_;
    Node* node_ = nullptr; // set while registered
};

using TouchList = std::vector<Touch*>;

// Asked touch by touch. A touch it claims at began (onTouchBegan answers
// true) is reported to it again when it moves and ends.
class TouchOneByOneListener final : public EventListener {
public:
    static RefPtr<TouchOneByOneListener> create() { return adopt(new TouchOneByOneListener); }
    std::function<bool(Touch*, Event&)> onTouchBegan;
    std::function<void(Touch*, Event&)> onTouchMoved;
    std::function<void(Touch*, Event&)> onTouchEnded;
    std::function<void(Touch*, Event&)> onTouchCancelled;
    bool swallowTouches = false;

private:
    friend class EventDispatcher;
    TouchOneByOneListener()
        : EventListener(Kind::TouchOneByOne)
    {
    }
    std::vector<int> claimedTouchIds_;
};

// Receives every touch of an event at once.
class TouchAllAtOnceListener final : public EventListener {
public:
    static RefPtr<TouchAllAtOnceListener> create() { return adopt(new TouchAllAtOnceListener); }
    std::function<void(const TouchList&, Event&)> onTouchesBegan;
    std::function<void(const TouchList&, Event&)> onTouchesMoved;
    std::function<void(const TouchList&, Event&)> onTouchesEnded;
    std::function<void(const TouchList&, Event&)> onTouchesCancelled;

private:
    TouchAllAtOnceListener()
        : EventListener(Kind::TouchAllAtOnce)
    {
    }
};

class KeyboardListener final : public EventListener {
public:
    static RefPtr<KeyboardListener> create() { return adopt(new KeyboardListener); }
    std::function<void(KeyCode, Event&)> onKeyPressed;
    std::function<void(KeyCode, Event&)> onKeyReleased;

private:
    KeyboardListener()
        : EventListener(Kind::Keyboard)
    {
    }
};

} // namespace engine
