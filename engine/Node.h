// The scene graph's node: a position in its parent's space, an anchor, a
// uniform scale, visibility, a tag, a z-order and children.
//
// Order. Children are kept sorted by z-order; equal z-orders keep the order in
// which they were added. A node is drawn after its children of negative
// z-order and before the others, so later children draw above earlier ones.
// Touches are offered in the reverse of drawing order: the front-most first.
//
// Lifetime. A parent owns its children (RefPtr). Removing a child releases it
// at once, unless somebody else still holds it: the action manager and the
// event dispatcher hold the node whose call-back is running, so a node may
// remove itself, or its parent, from inside its own action or touch handler.
// Destroying a node cancels its actions and unregisters its listeners.
//
// Running. A node is running while it is part of the scene the director runs.
// Only running nodes have their actions advanced and their listeners asked.
#pragma once

#include "engine/Geometry.h"
#include "engine/Ref.h"

#include <cstdint>
#include <vector>

namespace engine {

class Action;
class Renderer;

namespace detail {
// Set by every change that can alter the picture; the desktop backend draws a
// frame only when it is set, then clears it.
inline bool sceneChanged = true;
// Counts the changes of the tree's shape (a child added or removed, a new
// running scene), so that what depends only on the shape is kept until it
// moves.
inline std::uint64_t treeVersion = 0;
// The renderer's clock: every change is stamped with it, and each recording
// of a picture moves it on, so that a renderer tells what changed since it
// last recorded by the stamps alone.
inline std::uint64_t changeEpoch = 1;
} // namespace detail
inline void markSceneChanged()
{
    detail::sceneChanged = true;
}
inline bool takeSceneChanged()
{
    bool changed = detail::sceneChanged;
    detail::sceneChanged = false;
    return changed;
}

class Node : public Ref {
public:
    static RefPtr<Node> create() { return createInitialized<Node>(); }
    virtual bool init() { return true; }

    Vec2 position() const { return position_; }
    void setPosition(Vec2 position);
    void setPosition(float x, float y) { setPosition(Vec2 { x, y }); }
    float positionX() const { return position_.x; }
    float positionY() const { return position_.y; }
    void setPositionX(float x) { setPosition(x, position_.y); }
    void setPositionY(float y) { setPosition(position_.x, y); }

    // The anchor is a fraction of the content size: (0, 0) lower left, (1, 1) upper right.
    Vec2 anchorPoint() const { return anchor_; }
    void setAnchorPoint(Vec2 anchor);
    // When false, the node's lower-left corner sits at its position and it
    // scales about that corner (layers); when true the anchor does (sprites).
    bool anchorAffectsPosition() const { return flags_ & AnchorAffectsPosition; }
    void setAnchorAffectsPosition(bool affects);

    float scale() const { return scale_; }
    virtual void setScale(float scale);

    bool isVisible() const { return flags_ & Visible; }
    void setVisible(bool visible)
    {
        if (isVisible() == visible)
            return;
        flags_ ^= Visible;
        markChanged();
    }

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    int zOrder() const { return zOrder_; }

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);

    // This node's transform into its parent's space, and into the scene's.
    Transform localTransform() const;
    Transform worldTransform() const;
    // The content rectangle in the parent's space.
    Rect boundingBox() const;
    Vec2 convertToNodeSpace(Vec2 worldPoint) const { return worldTransform().applyInverse(worldPoint); }
    Vec2 convertToWorldSpace(Vec2 nodePoint) const { return worldTransform().apply(nodePoint); }

    // The child joins among its z-order equals after them.
    void addChild(const RefPtr<Node>& child, int zOrder = 0);
    void addChild(const RefPtr<Node>& child, int zOrder, int tag);
    void removeChild(Node* child);
    void removeFromParent();
    virtual void removeAllChildren();
    const std::vector<RefPtr<Node>>& children() const { return children_; }
    std::size_t childCount() const { return children_.size(); }
    Node* childByTag(int tag) const;
    Node* parent() const { return parent_; }

    bool isRunning() const { return flags_ & Running; }
    // Called when the node joins (leaves) the running scene, parents before children.
    virtual void onEnter();
    virtual void onExit();

    // The action starts on the next action update.
    void runAction(const RefPtr<Action>& action);
    void stopAllActions();
    std::size_t runningActionCount() const;

    // Draws this node alone (not its children), given its transform into picture pixels.
    virtual void draw(Renderer&, const Transform&) const { }

    // Constructed only by create functions; destroyed only by the last release.
    Node();

protected:
    ~Node() override;
    // This node looks different now: its own drawing, its place or its
    // children changed. Marks the scene changed, and the node and its
    // ancestors for the renderer.
    void markChanged();

private:
    enum Flag : std::uint8_t {
        Visible = 1,
        AnchorAffectsPosition = 2,
        Running = 4,
        HasActions = 8,
        HasListeners = 16,
    };
    void setFlag(Flag flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
    // Flags kept by the action manager and the event dispatcher so that the
    // common node, which has neither, is destroyed without looking them up.
    // The destructor trusts them, so only those two set them.
    friend class ActionManager;
    friend class EventDispatcher;
    void setHasActions(bool has) { setFlag(HasActions, has); }
    void setHasListeners(bool has) { setFlag(HasListeners, has); }
    void detachChild(Node* child);

    // What the renderer that last drew this node recorded for it: its draws
    // are `count` items from `offset` after its parent's first, under the
    // parent transform `under`. Only that renderer reads it, and only while
    // the node and everything under it are unchanged since that renderer's
    // last frame.
    friend class Renderer;
    struct Drawn {
        std::uint32_t renderer = 0; // 0: none
        std::uint32_t offset = 0;
        std::uint32_t count = 0;
        bool childrenKnown = false; // the children were drawn with it
        Transform under;
    };
    mutable Drawn drawn_;
    // When this node itself last changed, and when it or anything under it did.
    std::uint64_t changedAt_ = detail::changeEpoch;
    std::uint64_t subtreeChangedAt_ = detail::changeEpoch;

    Node* parent_ = nullptr;
    std::vector<RefPtr<Node>> children_;
    Vec2 position_;
    Vec2 anchor_;
    Size contentSize_;
    float scale_ = 1;
    int tag_ = -1;
    int zOrder_ = 0;
    std::uint8_t flags_ = Visible;
};

} // namespace engine
