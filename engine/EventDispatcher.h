// Delivers touches and keys to the listeners of running nodes, front-most
// node first (the reverse of drawing order, Node.h). The backends feed it raw
// input; listeners may add or remove listeners and nodes while they run.
#pragma once

#include "engine/Event.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace engine {

class EventDispatcher {
public:
    // The listener lives while it is registered; it goes when the node does.
    void addListenerWithSceneGraphPriority(const RefPtr<EventListener>& listener, Node* node);
    void removeListener(EventListener* listener);
    void removeListenersForNode(Node* node);

    struct TouchPoint {
        int id;
        Vec2 location;
    };
    void handleTouchesBegan(const std::vector<TouchPoint>& points);
    void handleTouchesMoved(const std::vector<TouchPoint>& points);
    void handleTouchesEnded(const std::vector<TouchPoint>& points);
    void handleTouchesCancelled(const std::vector<TouchPoint>& points);
    void handleKeyPressed(KeyCode key);
    void handleKeyReleased(KeyCode key);

    // Touches that began and have not ended, by id.
    std::size_t activeTouchCount() const { return activeTouches_.size(); }
    void clear();

private:
    enum class Phase { Began, Moved, Ended, Cancelled };
    void dispatchTouches(Phase phase, const std::vector<TouchPoint>& points);
    void dispatchKey(KeyCode key, std::function<void(KeyCode, Event&)> KeyboardListener::*handler);
    enum class Interest { Touches, Keys };
    // The listeners of running nodes, front-most node first. Kept between
    // events and worked out again only when the tree or the listeners changed.
    const std::vector<RefPtr<EventListener>>& listenersInPriorityOrder(Interest interest);
    std::vector<RefPtr<EventListener>> rankListeners(Interest interest) const;
    static void deliverOneByOne(TouchOneByOneListener& listener, Phase phase, TouchList& touches, Event& event);
    static void deliverAllAtOnce(TouchAllAtOnceListener& listener, Phase phase, const TouchList& touches, Event& event);

    std::vector<RefPtr<EventListener>> listeners_;
    struct Order {
        std::vector<RefPtr<EventListener>> listeners;
        const void* scene = nullptr;
        std::uint64_t treeVersion = 0;
        std::uint64_t listenerVersion = 0; // 0: never worked out
    };
    Order orders_[2];
    // Bumped whenever a listener is added or removed.
    std::uint64_t listenerVersion_ = 1;
    std::map<int, RefPtr<Touch>> activeTouches_;
};

} // namespace engine
