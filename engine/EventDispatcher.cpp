/*
 * Routes raw touches and key presses to registered listeners. An input event asks for a ranking of
 * the listeners whose nodes are running in the current scene, then walks a copy of it and calls
 * the handlers until the event is stopped or, for touches, none are left. The ranking is cached,
 * one for touches and one for keys, and is rebuilt when the scene, the tree version or the
 * listener version differs. Because handlers may change listeners and nodes, each listener is
 * checked again just before its turn.
 */
#include "engine/EventDispatcher.h"

#include "engine/Director.h"
#include "engine/Node.h"
#include "engine/Scene.h"

#include <algorithm>

namespace engine {

// A listener belongs to one node at a time and must be removed before it is added again. Raising
// the version makes both cached rankings stale.
void EventDispatcher::addListenerWithSceneGraphPriority(const RefPtr<EventListener>& listener, Node* node)
{
    assert(listener && node && !listener->isRegistered());
    listener->node_ = node;
    listeners_.push_back(listener);
    ++listenerVersion_;
    node->setHasListeners(true);
}

void EventDispatcher::removeListener(EventListener* listener)
{
    if (!listener || !listener->isRegistered())
        return;
    Node* node = listener->node_;
    // A dispatch under way walks its own copy of the ranking; the null node is how it learns to
    // skip this listener.
    listener->node_ = nullptr;
    // The list may hold the last reference, so this one keeps the listener alive until the
    // function is done.
    auto keep = RefPtr<EventListener>(listener);
    ++listenerVersion_;
    std::erase_if(listeners_, [&](const RefPtr<EventListener>& l) { return l.get() == listener; });
    // The node's flag may only drop when no other listener is registered on it.
    bool nodeHasMore = std::any_of(listeners_.begin(), listeners_.end(), [&](auto& l) { return l->node_ == node; });
    node->setHasListeners(nodeHasMore);
}

void EventDispatcher::removeListenersForNode(Node* node)
{
    // Takes over the references, so that no listener is destroyed while the list is being
    // compacted; they are released on return.
    std::vector<RefPtr<EventListener>> removed;
    ++listenerVersion_;
    std::erase_if(listeners_, [&](RefPtr<EventListener>& l) {
        if (l->node_ != node)
            return false;
        l->node_ = nullptr;
        removed.push_back(std::move(l));
        return true;
    });
    node->setHasListeners(false);
}

void EventDispatcher::clear()
{
    // Nodes are told and unlinked while the list still holds the listeners; after this loop a
    // running dispatch sees them as unregistered.
    for (auto& listener : listeners_) {
        listener->node_->setHasListeners(false);
        listener->node_ = nullptr;
    }
    listeners_.clear();
    activeTouches_.clear();
    ++listenerVersion_;
    // The cached rankings hold references too. Their version goes back to 0, which never equals
    // listenerVersion_, so the next event ranks afresh.
    for (Order& order : orders_)
        order = Order {};
}

namespace {

// Where a node comes in drawing order, as a sequence to compare
// lexicographically: for each node on the way down from the scene, whether it
// is drawn before its parent (negative z-order) or after it, and its place
// among its siblings; then the node itself, which comes after its
// negative-z children and before the others. Empty when the node is not in
// `scene`'s tree.
using DrawingPlace = std::vector<std::uint32_t>;
// The marker sits in the top two bits and the sibling index is or-ed in below it, so an index must
// stay under 1 << 30. Any negative-z child then compares below itself, and any other child above
// it.
constexpr std::uint32_t beforeParent = 0;
constexpr std::uint32_t itself = 1u << 30;
constexpr std::uint32_t afterParent = 2u << 30;

// Walks up from the node to the scene, then reverses the steps. For a child of the scene at index
// 0 with z -1 the place is {0, itself}; the scene is {itself}; a child at index 1 with z 3 is
// {afterParent | 1, itself}. Compared in turn, they come in exactly that drawing order.
DrawingPlace drawingPlace(const Node& node, const Node& scene)
{
    DrawingPlace place { itself };
    const Node* current = &node;
    while (current != &scene) {
        const Node* parent = current->parent();
        if (!parent)
            return {};
        const auto& siblings = parent->children();
        auto index = static_cast<std::uint32_t>(
            std::find_if(siblings.begin(), siblings.end(), [&](const RefPtr<Node>& c) { return c.get() == current; })
            - siblings.begin());
        place.push_back((current->zOrder() < 0 ? beforeParent : afterParent) | index);
        current = parent;
    }
    std::reverse(place.begin(), place.end());
    return place;
}

} // namespace

// The result refers to the cache, which a later call may overwrite, so callers that run handlers
// take a copy. The scene pointer is only compared here, never followed.
const std::vector<RefPtr<EventListener>>& EventDispatcher::listenersInPriorityOrder(Interest interest)
{
    Order& order = orders_[interest == Interest::Keys ? 1 : 0];
    const void* scene = Director::instance().runningScene();
    if (order.scene != scene || order.treeVersion != detail::treeVersion || order.listenerVersion != listenerVersion_) {
        order.listeners = rankListeners(interest);
        order.scene = scene;
        order.treeVersion = detail::treeVersion;
        order.listenerVersion = listenerVersion_;
    }
    return order.listeners;
}

std::vector<RefPtr<EventListener>> EventDispatcher::rankListeners(Interest interest) const
{
    std::vector<RefPtr<EventListener>> result;
    Scene* scene = Director::instance().runningScene();
    if (!scene)
        return result;
    std::vector<std::pair<DrawingPlace, RefPtr<EventListener>>> ranked;
    for (auto& listener : listeners_) {
        bool isKeyboard = listener->kind() == EventListener::Kind::Keyboard;
        // Splitting by kind here is what makes the static_casts in the dispatch functions valid:
        // the keys ranking holds keyboard listeners alone, the touches ranking holds none.
        if (isKeyboard != (interest == Interest::Keys) || !listener->node_->isRunning())
            continue;
        DrawingPlace place = drawingPlace(*listener->node_, *scene);
        if (!place.empty())
            ranked.emplace_back(std::move(place), listener);
    }
    // Front-most first; listeners of one node keep the order they were added in.
    std::stable_sort(ranked.begin(), ranked.end(), [](auto& a, auto& b) { return a.first > b.first; });
    for (auto& [place, listener] : ranked)
        result.push_back(listener);
    return result;
}

// Works on the caller's list: a touch that is handled and swallowed is erased from it, so later
// listeners do not see it. With touches 1 and 2, a swallowing listener that claims 1 leaves only 2
// for the next.
void EventDispatcher::deliverOneByOne(TouchOneByOneListener& listener, Phase phase, TouchList& touches, Event& event)
{
    auto& claimed = listener.claimedTouchIds_;
    for (auto it = touches.begin(); it != touches.end();) {
        Touch* touch = *it;
        bool isClaimed = std::find(claimed.begin(), claimed.end(), touch->id()) != claimed.end();
        bool handled = false;
        if (phase == Phase::Began) {
            if (!isClaimed && listener.onTouchBegan && listener.onTouchBegan(touch, event)) {
                claimed.push_back(touch->id());
                handled = true;
            }
        } else if (isClaimed) {
            // A claimed touch counts as handled even when no callback is set for this phase, so it
            // is still swallowed.
            handled = true;
            if (phase == Phase::Moved && listener.onTouchMoved)
                listener.onTouchMoved(touch, event);
            if (phase == Phase::Ended && listener.onTouchEnded)
                listener.onTouchEnded(touch, event);
            if (phase == Phase::Cancelled && listener.onTouchCancelled)
                listener.onTouchCancelled(touch, event);
            if (phase == Phase::Ended || phase == Phase::Cancelled)
                std::erase(claimed, touch->id());
        }
        if (handled && listener.swallowTouches)
            it = touches.erase(it);
        else
            ++it;
        // Checked after the erase, so a swallowed touch is gone from the list even if its handler
        // stopped the event or removed the listener.
        if (event.isStopped() || !listener.isRegistered())
            return;
    }
}

// Passes whatever touches earlier listeners left over; the list is const, as this kind of listener
// cannot swallow.
void EventDispatcher::deliverAllAtOnce(
    TouchAllAtOnceListener& listener, Phase phase, const TouchList& touches, Event& event)
{
    const auto& handler = phase == Phase::Began ? listener.onTouchesBegan
        : phase == Phase::Moved                 ? listener.onTouchesMoved
        : phase == Phase::Ended                 ? listener.onTouchesEnded
                                                : listener.onTouchesCancelled;
    if (handler) {
        auto copy = handler; // the handler may unregister its own listener
        copy(touches, event);
    }
}

void EventDispatcher::dispatchTouches(Phase phase, const std::vector<TouchPoint>& points)
{
    // Owns the touches during the dispatch: TouchList holds bare pointers, and ended touches leave
    // activeTouches_ before the handlers run.
    std::vector<RefPtr<Touch>> held;
    for (auto& point : points) {
        auto found = activeTouches_.find(point.id);
        // A touch that began always gets a new object, replacing one still held under its id. An
        // unknown id in another phase gets one as well, with its start at the present location.
        if (phase == Phase::Began || found == activeTouches_.end()) {
            auto touch = Touch::create(point.id, point.location);
            activeTouches_[point.id] = touch;
            held.push_back(touch);
        } else {
            // The same object is reused, so its start location survives the move.
            found->second->setLocation(point.location);
            held.push_back(found->second);
        }
    }
    if (phase == Phase::Ended || phase == Phase::Cancelled) {
        for (auto& point : points)
            activeTouches_.erase(point.id);
    }

    TouchList touches;
    for (auto& touch : held)
        touches.push_back(touch.get());

    // Both kinds of touch listener share one order: the front-most node first.
    Event event;
    // A copy: the handlers may add or remove listeners and nodes.
    auto ordered = listenersInPriorityOrder(Interest::Touches);
    for (auto& listener : ordered) {
        if (touches.empty() || event.isStopped())
            break;
        if (!listener->isRegistered() || !listener->node()->isRunning())
            continue;
        // A handler may take the node out of the scene; this reference keeps it alive until the
        // call returns.
        RefPtr<Node> keepNode(listener->node());
        if (listener->kind() == EventListener::Kind::TouchOneByOne)
            deliverOneByOne(static_cast<TouchOneByOneListener&>(*listener), phase, touches, event);
        else
            deliverAllAtOnce(static_cast<TouchAllAtOnceListener&>(*listener), phase, touches, event);
    }
}

void EventDispatcher::handleTouchesBegan(const std::vector<TouchPoint>& points)
{
    dispatchTouches(Phase::Began, points);
}
void EventDispatcher::handleTouchesMoved(const std::vector<TouchPoint>& points)
{
    dispatchTouches(Phase::Moved, points);
}
void EventDispatcher::handleTouchesEnded(const std::vector<TouchPoint>& points)
{
    dispatchTouches(Phase::Ended, points);
}
void EventDispatcher::handleTouchesCancelled(const std::vector<TouchPoint>& points)
{
    dispatchTouches(Phase::Cancelled, points);
}

// The member pointer picks the pressed or the released callback, so both kinds of event share one
// loop.
void EventDispatcher::dispatchKey(KeyCode key, std::function<void(KeyCode, Event&)> KeyboardListener::*handler)
{
    Event event;
    auto ordered = listenersInPriorityOrder(Interest::Keys); // a copy, as for touches
    for (auto& listener : ordered) {
        if (event.isStopped())
            break;
        auto& keyboard = static_cast<KeyboardListener&>(*listener);
        // A handler before this one may have taken the node out of the scene.
        if (!keyboard.isRegistered() || !keyboard.node()->isRunning() || !(keyboard.*handler))
            continue;
        RefPtr<Node> keepNode(keyboard.node());
        auto call = keyboard.*handler; // the handler may unregister its own listener
        call(key, event);
    }
}

void EventDispatcher::handleKeyPressed(KeyCode key)
{
    dispatchKey(key, &KeyboardListener::onKeyPressed);
}
void EventDispatcher::handleKeyReleased(KeyCode key)
{
    dispatchKey(key, &KeyboardListener::onKeyReleased);
}

} // namespace engine
