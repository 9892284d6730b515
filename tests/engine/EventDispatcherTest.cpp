/*
 * Feeds touches and key events straight into the Director's dispatcher and compares the order in
 * which listeners answer. Each pad is a node with a touch listener whose handlers append a line to
 * a shared log, so one comparison of the log checks both who was asked and in which order. The
 * listeners are tied to nodes, and so the order comes from the scene tree: z-order, order of
 * adding, and parent against child. Several tests change the tree or drop references from inside a
 * handler, while the dispatcher is still delivering the event.
 */
#include "EngineFixture.h"
#include "engine/Layer.h"

using namespace engine;

namespace {

// A square node at (x, y) of size 100 with a touch listener that records.
struct Pad {
    // The pad holds a reference to both, so taking the node out of the scene destroys neither of
    // them while the pad exists.
    RefPtr<Node> node;
    RefPtr<TouchAllAtOnceListener> listener;
};

// The handlers keep a reference to log, which must outlive the listener, but their own copy of
// name. No position is set, so pads under one parent share the same place and only their order
// tells them apart.
Pad makePad(Node& parent, std::vector<std::string>& log, const std::string& name, int zOrder = 0)
{
    Pad pad { Node::create(), TouchAllAtOnceListener::create() };
    pad.node->setContentSize({ 100, 100 });
    parent.addChild(pad.node, zOrder);
    pad.listener->onTouchesBegan = [&log, name](const TouchList&, Event&) { log.push_back(name + " began"); };
    pad.listener->onTouchesEnded = [&log, name](const TouchList&, Event&) { log.push_back(name + " ended"); };
    Director::instance().eventDispatcher().addListenerWithSceneGraphPriority(pad.listener, pad.node.get());
    return pad;
}

} // namespace

class EventDispatcherTest : public EngineFixture {
protected:
    void SetUp() override
    {
        // The base must go first: it resets the director, which would undo a scene that was
        // already running.
        EngineFixture::SetUp();
        scene_ = runScene();
    }
    // Down and up both use touch id 0, so the two calls describe one finger.
    void touchDown(Vec2 p) { Director::instance().eventDispatcher().handleTouchesBegan({ { 0, p } }); }
    void touchUp(Vec2 p) { Director::instance().eventDispatcher().handleTouchesEnded({ { 0, p } }); }
    RefPtr<Scene> scene_;
    std::vector<std::string> log_;
};

// The z-order decides first, 5 before 0 before -1. Among equals the node added later is in front,
// and a child with z-order 0 is in front of its parent, so it is asked before it.
TEST_F(EventDispatcherTest, FrontMostNodeIsAskedFirst)
{
    auto back = makePad(*scene_, log_, "back");
    auto front = makePad(*scene_, log_, "front");
    auto behindByZ = makePad(*scene_, log_, "low", -1);
    auto aboveByZ = makePad(*scene_, log_, "high", 5);
    auto child = makePad(*front.node, log_, "child of front");
    touchDown({ 10, 10 });
    EXPECT_EQ(log_,
        (std::vector<std::string> { "high began", "child of front began", "front began", "back began", "low began" }));
}

TEST_F(EventDispatcherTest, StoppingPropagationKeepsTheTouchFromListenersBehind)
{
    auto back = makePad(*scene_, log_, "back");
    auto front = makePad(*scene_, log_, "front");
    // Replaces only the began handler from makePad; the ended handler still logs.
    front.listener->onTouchesBegan = [&](const TouchList&, Event& event) {
        log_.push_back("front began");
        event.stopPropagation();
    };
    touchDown({ 10, 10 });
    touchUp({ 10, 10 });
    // The stop holds for that one event. The release is a new event, so the back pad hears an end
    // without having heard the beginning.
    EXPECT_EQ(log_, (std::vector<std::string> { "front began", "front ended", "back ended" }));
}

TEST_F(EventDispatcherTest, SwallowedTouchReachesOnlyItsClaimer)
{
    auto back = makePad(*scene_, log_, "back");
    // Added after the back pad, so its listener is asked first. It has no content size, and the
    // test still expects it to be asked: the answer of onTouchBegan alone decides the claim.
    auto overlay = Node::create();
    scene_->addChild(overlay);
    auto claimer = TouchOneByOneListener::create();
    claimer->swallowTouches = true;
    claimer->onTouchBegan = [&](Touch* touch, Event&) {
        log_.push_back("claim " + std::to_string(touch->id()));
        // Claims touch 1 and declines touch 0. With swallowing on, the claimed touch is taken out
        // of what the listeners behind receive.
        return touch->id() == 1;
    };
    claimer->onTouchEnded = [&](Touch* touch, Event&) { log_.push_back("end " + std::to_string(touch->id())); };
    Director::instance().eventDispatcher().addListenerWithSceneGraphPriority(claimer, overlay.get());
    std::vector<Touch*> seenByBack;
    back.listener->onTouchesBegan = [&](const TouchList& touches, Event&) {
        for (auto* touch : touches)
            log_.push_back("back got " + std::to_string(touch->id()));
    };
    auto& dispatcher = Director::instance().eventDispatcher();
    dispatcher.handleTouchesBegan({ { 0, { 5, 5 } }, { 1, { 6, 6 } } });
    dispatcher.handleTouchesEnded({ { 0, { 5, 5 } }, { 1, { 6, 6 } } });
    // The claimer hears the end of touch 1 only, since it never claimed 0. The back pad logs its
    // end once for the whole list, not once per touch.
    EXPECT_EQ(log_, (std::vector<std::string> { "claim 0", "claim 1", "back got 0", "end 1", "back ended" }));
}

TEST_F(EventDispatcherTest, ListenersOfNodesOutsideTheSceneAreNotAsked)
{
    auto pad = makePad(*scene_, log_, "pad");
    // The pad still holds node and listener, and the listener was not removed, so only the node's
    // absence from the scene can keep it silent.
    pad.node->removeFromParent();
    touchDown({ 1, 1 });
    EXPECT_TRUE(log_.empty());
}

TEST_F(EventDispatcherTest, HandlerMayRemoveItsNodeAndTheNodeBehind)
{
    auto back = makePad(*scene_, log_, "back");
    auto front = makePad(*scene_, log_, "front");
    Node* frontNode = front.node.get();
    front.listener->onTouchesBegan = [&, frontNode](const TouchList&, Event&) {
        log_.push_back("front began");
        frontNode->removeFromParent();
        back.node->removeFromParent();
        // This drops the test's references to the listener whose handler is running. The next line
        // still reads the handler's captures, so the dispatcher has to keep the listener alive
        // until the call returns.
        front = {};
        back = {};
    };
    touchDown({ 1, 1 });
    touchUp({ 1, 1 });
    EXPECT_EQ(log_, (std::vector<std::string> { "front began" }));
    EXPECT_EQ(scene_->childCount(), 0u);
}

TEST_F(EventDispatcherTest, KeyReleaseReachesKeyboardListeners)
{
    auto node = Node::create();
    scene_->addChild(node);
    auto keys = KeyboardListener::create();
    std::vector<KeyCode> released;
    keys->onKeyReleased = [&](KeyCode key, Event&) { released.push_back(key); };
    Director::instance().eventDispatcher().addListenerWithSceneGraphPriority(keys, node.get());
    // No press handler is set, so the press must pass without effect and leave released empty.
    Director::instance().eventDispatcher().handleKeyPressed(KeyCode::Back);
    Director::instance().eventDispatcher().handleKeyReleased(KeyCode::Back);
    EXPECT_EQ(released, std::vector<KeyCode> { KeyCode::Back });
    // The test gives up its reference before the scene gives up its own, so neither keeps the
    // node. The listener lives on in keys, yet must not be called for a node that is gone.
    node = nullptr;
    scene_->removeAllChildren();
    Director::instance().eventDispatcher().handleKeyReleased(KeyCode::Back);
    EXPECT_EQ(released.size(), 1u);
}

// The node behind stays alive, and its listener registered, but it has left
// the scene: touches and keys alike no longer reach it.
TEST_F(EventDispatcherTest, ANodeTakenOutOfTheSceneDuringAnEventHearsNoMoreOfIt)
{
    auto& dispatcher = Director::instance().eventDispatcher();
    auto back = makePad(*scene_, log_, "back");
    auto front = makePad(*scene_, log_, "front");
    auto backKeys = KeyboardListener::create();
    backKeys->onKeyReleased = [&](KeyCode, Event&) { log_.push_back("back key"); };
    dispatcher.addListenerWithSceneGraphPriority(backKeys, back.node.get());
    auto frontKeys = KeyboardListener::create();
    frontKeys->onKeyReleased = [&](KeyCode, Event&) {
        log_.push_back("front key");
        back.node->removeFromParent();
    };
    dispatcher.addListenerWithSceneGraphPriority(frontKeys, front.node.get());
    front.listener->onTouchesBegan = [&](const TouchList&, Event&) {
        log_.push_back("front began");
        back.node->removeFromParent();
    };

    touchDown({ 1, 1 });
    EXPECT_EQ(log_, (std::vector<std::string> { "front began" }));
    // With the default z-order it would come back as the newest sibling, in front, and its key
    // handler would run before the front one could remove it.
    scene_->addChild(back.node, -1); // behind the front node again
    log_.clear();
    dispatcher.handleKeyReleased(KeyCode::Back);
    EXPECT_EQ(log_, (std::vector<std::string> { "front key" }));
    EXPECT_FALSE(back.node->isRunning());
}

// The order is kept from one event to the next: every change of the tree or
// of the listeners in between must show in the next event's order.
TEST_F(EventDispatcherTest, TheOrderFollowsEveryChangeOfTheTreeBetweenTouches)
{
    auto back = makePad(*scene_, log_, "back");
    auto front = makePad(*scene_, log_, "front");
    // Answers the names in the order their began handlers ran. The log is cleared first, so each
    // call sees one touch only, and the 6 characters cut off are the suffix " began".
    auto touch = [&] {
        log_.clear();
        touchDown({ 10, 10 });
        touchUp({ 10, 10 });
        std::vector<std::string> began;
        for (auto& line : log_)
            if (line.ends_with(" began"))
                began.push_back(line.substr(0, line.size() - 6));
        return began;
    };
    using Order = std::vector<std::string>;
    EXPECT_EQ(touch(), (Order { "front", "back" }));

    auto newcomer = makePad(*scene_, log_, "newcomer");
    EXPECT_EQ(touch(), (Order { "newcomer", "front", "back" })) << "added in front";
    // A negative z-order puts the child behind its parent but not behind the parent's siblings:
    // the whole subtree of front stays before back.
    auto under = makePad(*front.node, log_, "under front", -1);
    EXPECT_EQ(touch(), (Order { "newcomer", "front", "under front", "back" })) << "a negative z-order child";

    newcomer.node->removeFromParent();
    EXPECT_EQ(touch(), (Order { "front", "under front", "back" })) << "removed";
    // Moved under the back pad: now drawn before the front one.
    RefPtr<Node> moved = front.node;
    // The node leaves its old parent before it joins the new one; its own child moves along with
    // it.
    moved->removeFromParent();
    back.node->addChild(moved);
    EXPECT_EQ(touch(), (Order { "front", "under front", "back" })) << "a child of back, above it";
    back.node->removeChild(moved.get());
    // At -3 the subtree lies behind its new parent, so back is now asked first and the order
    // inside the subtree stays the same.
    back.node->addChild(moved, -3);
    EXPECT_EQ(touch(), (Order { "back", "front", "under front" })) << "a child of back, below it";

    // A second listener on the same node comes after the first; a removed one is not asked.
    auto second = TouchAllAtOnceListener::create();
    second->onTouchesBegan = [&](const TouchList&, Event&) { log_.push_back("back again began"); };
    Director::instance().eventDispatcher().addListenerWithSceneGraphPriority(second, back.node.get());
    EXPECT_EQ(touch(), (Order { "back", "back again", "front", "under front" }));
    // Only this listener goes. The node keeps its second one, which takes over the same place in
    // the order.
    Director::instance().eventDispatcher().removeListener(back.listener.get());
    EXPECT_EQ(touch(), (Order { "back again", "front", "under front" }));

    // A new running scene: only its nodes are asked.
    auto other = Scene::create();
    // The fixture still holds the old scene with its pads and listeners. No frame is stepped, so
    // the switch must already count for the next touch.
    Director::instance().runScene(other);
    auto alone = makePad(*other, log_, "alone");
    EXPECT_EQ(touch(), (Order { "alone" }));
}
