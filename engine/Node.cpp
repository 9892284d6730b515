/*
 * Keeps the node tree: placement, child order, entering and leaving, and the stamps that tell what
 * changed. Setters ignore an equal value and otherwise call markChanged, which stamps this node
 * and its ancestors with the current epoch. Adding or removing children also advances the tree
 * version, and runs onEnter or onExit when the parent or child is running.
 */
#include "engine/Node.h"

#include "engine/Action.h"
#include "engine/Director.h"

#include <algorithm>

namespace engine {

Node::Node() = default;

Node::~Node()
{
    // A child still referenced elsewhere outlives this node and must not keep a dangling parent.
    for (auto& child : children_)
        child->parent_ = nullptr;
    if (flags_ & HasActions)
        Director::instance().actionManager().removeAllActionsFromTarget(this);
    if (flags_ & HasListeners)
        Director::instance().eventDispatcher().removeListenersForNode(this);
}

void Node::markChanged()
{
    markSceneChanged();
    std::uint64_t now = detail::changeEpoch;
    changedAt_ = now;
    // Ancestors already stamped now were stamped with everything above them.
    for (Node* node = this; node && node->subtreeChangedAt_ != now; node = node->parent_)
        node->subtreeChangedAt_ = now;
}

void Node::setPosition(Vec2 position)
{
    if (position_ == position)
        return;
    position_ = position;
    markChanged();
}

void Node::setAnchorPoint(Vec2 anchor)
{
    if (anchor_ == anchor)
        return;
    anchor_ = anchor;
    markChanged();
}

void Node::setAnchorAffectsPosition(bool affects)
{
    if (anchorAffectsPosition() == affects)
        return;
    setFlag(AnchorAffectsPosition, affects);
    markChanged();
}

void Node::setScale(float scale)
{
    if (scale_ == scale)
        return;
    scale_ = scale;
    markChanged();
}

void Node::setContentSize(Size size)
{
    if (contentSize_ == size)
        return;
    contentSize_ = size;
    markChanged();
}

Transform Node::localTransform() const
{
    Transform transform { scale_, position_ };
    if (anchorAffectsPosition()) {
        // With anchor (0.5, 0.5), size 100 x 40, scale 2 and position (200, 100), the offset
        // becomes (100, 60).
        transform.offset.x -= anchor_.x * contentSize_.width * scale_;
        transform.offset.y -= anchor_.y * contentSize_.height * scale_;
    }
    return transform;
}

Transform Node::worldTransform() const
{
    Transform transform = localTransform();
    // Goes from the parent up to the root, applying each ancestor after what is gathered so far:
    // offset (5, 0) under a parent of scale 2 and offset (10, 0) gives (20, 0).
    for (const Node* ancestor = parent_; ancestor; ancestor = ancestor->parent_)
        transform = ancestor->localTransform().after(transform);
    return transform;
}

Rect Node::boundingBox() const
{
    Transform transform = localTransform();
    return { transform.offset, { contentSize_.width * scale_, contentSize_.height * scale_ } };
}

void Node::addChild(const RefPtr<Node>& child, int zOrder)
{
    assert(child && !child->parent_ && child.get() != this);
    child->zOrder_ = zOrder;
    // Equal orders keep their order of adding: a new 1 among 0, 1, 1, 2 goes just before the 2.
    auto place = std::upper_bound(children_.begin(), children_.end(), zOrder,
        [](int z, const RefPtr<Node>& sibling) { return z < sibling->zOrder_; });
    children_.insert(place, child);
    child->parent_ = this;
    // Whatever a renderer kept of it was kept under another parent.
    child->drawn_.renderer = 0;
    ++detail::treeVersion;
    if (isRunning())
        child->onEnter();
    markChanged();
}

void Node::addChild(const RefPtr<Node>& child, int zOrder, int tag)
{
    // Set first, so that onEnter already sees the tag.
    child->setTag(tag);
    addChild(child, zOrder);
}

void Node::detachChild(Node* child)
{
    // Runs before the parent link is cut, so onExit can still reach the parent.
    if (child->isRunning())
        child->onExit();
    child->parent_ = nullptr;
}

void Node::removeChild(Node* child)
{
    if (!child || child->parent_ != this)
        return;
    auto found
        = std::find_if(children_.begin(), children_.end(), [&](const RefPtr<Node>& c) { return c.get() == child; });
    assert(found != children_.end());
    // Keep the child alive until the list is consistent again: its destructor
    // may run arbitrary code.
    RefPtr<Node> removed = std::move(*found);
    children_.erase(found);
    ++detail::treeVersion;
    detachChild(child);
    markChanged();
}

void Node::removeFromParent()
{
    // The parent may hold the last reference, so this node can be gone once removeChild returns;
    // nothing touches it afterwards.
    if (parent_)
        parent_->removeChild(this);
}

void Node::removeAllChildren()
{
    std::vector<RefPtr<Node>> removed;
    // Emptying the list first means that a child added by some onExit below lands in the new list
    // and stays.
    removed.swap(children_);
    if (!removed.empty())
        ++detail::treeVersion;
    for (auto& child : removed)
        detachChild(child.get());
    if (!removed.empty())
        markChanged();
}

Node* Node::childByTag(int tag) const
{
    // Searches direct children only; of equal tags, the first in z order wins.
    for (auto& child : children_) {
        if (child->tag_ == tag)
            return child.get();
    }
    return nullptr;
}

void Node::onEnter()
{
    // Set before the walk, so that a child added during it is entered by addChild.
    setFlag(Running, true);
    // A child's onEnter may change the list; walk a copy.
    auto snapshot = children_;
    for (auto& child : snapshot) {
        // Skips a child removed meanwhile, and one removed and added back, which addChild has
        // already entered.
        if (child->parent_ == this && !child->isRunning())
            child->onEnter();
    }
}

void Node::onExit()
{
    // Cleared first, so that a child added while leaving is not entered.
    setFlag(Running, false);
    auto snapshot = children_;
    for (auto& child : snapshot) {
        if (child->isRunning())
            child->onExit();
    }
}

void Node::runAction(const RefPtr<Action>& action)
{
    assert(action);
    Director::instance().actionManager().addAction(action, this);
}

void Node::stopAllActions()
{
    if (flags_ & HasActions)
        Director::instance().actionManager().removeAllActionsFromTarget(this);
}

std::size_t Node::runningActionCount() const
{
    if (!(flags_ & HasActions))
        return 0;
    return Director::instance().actionManager().actionCountForTarget(this);
}

} // namespace engine
