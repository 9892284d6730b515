/*
 * Checks the rules of the node tree: child order, coordinate conversion, running state and
 * reference counts. Each test builds a small tree of its own, and only the one about running puts
 * it under a running scene.
 */
#include "EngineFixture.h"
#include "engine/Layer.h"

using namespace engine;

class NodeTest : public EngineFixture { };

TEST_F(NodeTest, ChildrenKeepZOrderThenInsertionOrder)
{
    auto parent = Node::create();
    // Expected order is by z, then by time of adding: tags 2 and 5 at z -1, 1 and 3 at z 0, 4 at z
    // 2.
    std::vector<std::pair<int, int>> added { { 0, 1 }, { -1, 2 }, { 0, 3 }, { 2, 4 }, { -1, 5 } };
    for (auto [z, tag] : added)
        parent->addChild(Node::create(), z, tag);
    std::vector<int> tags;
    for (auto& child : parent->children())
        tags.push_back(child->tag());
    EXPECT_EQ(tags, (std::vector<int> { 2, 5, 1, 3, 4 }));
}

TEST_F(NodeTest, TransformsAndBoundingBoxFollowAnchorAndScale)
{
    auto parent = Node::create();
    parent->setPosition(100, 200);
    parent->setScale(2);
    auto child = Node::create();
    child->setContentSize({ 10, 20 });
    child->setAnchorPoint({ 0.5f, 0.5f });
    child->setPosition(10, 10);
    parent->addChild(child);
    // The anchor does not count until asked to.
    EXPECT_EQ(child->boundingBox(), (Rect { { 10, 10 }, { 10, 20 } }));
    child->setAnchorAffectsPosition(true);
    EXPECT_EQ(child->boundingBox(), (Rect { { 5, 0 }, { 10, 20 } }));
    // Half of 10 by 20 puts the child's corner at (5, 0) in its parent; scaled by 2 and moved,
    // that is (100 + 10, 200 + 0).
    EXPECT_EQ(child->convertToWorldSpace({ 0, 0 }), (Vec2 { 110, 200 }));
    EXPECT_EQ(child->convertToNodeSpace({ 120, 220 }), (Vec2 { 5, 10 }));
}

TEST_F(NodeTest, RunningFollowsMembershipOfTheRunningScene)
{
    auto scene = runScene();
    auto parent = Node::create();
    auto child = Node::create();
    parent->addChild(child);
    EXPECT_FALSE(child->isRunning());
    scene->addChild(parent);
    EXPECT_TRUE(child->isRunning());
    parent->removeFromParent();
    EXPECT_FALSE(child->isRunning());
}

TEST_F(NodeTest, RemovingChildrenReleasesThem)
{
    auto parent = Node::create();
    Node* raw;
    {
        auto child = Node::create();
        raw = child.get();
        parent->addChild(child);
        EXPECT_EQ(child->referenceCount(), 2);
    }
    EXPECT_EQ(raw->referenceCount(), 1);
    // Takes the count to 2, so that removing the children leaves one reference and the node can
    // still be inspected.
    RefPtr<Node> held(raw);
    parent->removeAllChildren();
    EXPECT_EQ(held->referenceCount(), 1);
    EXPECT_EQ(held->parent(), nullptr);
}
