/*
 * Checks node behaviour through the public calls: child order, coordinate conversion, opacity and
 * colour cascade, life-cycle hooks and cleanup. The order, geometry and cascade tests use detached
 * nodes, while the hook and cleanup tests call runScene first, because joining a running scene is
 * what fires the hooks and lets schedules tick.
 */
#include "support/EngineFixture.h"

#include <string>
#include <vector>

using namespace eng;

namespace {
// Records its life-cycle hooks into a shared journal as "<name>.<hook>".
class HookNode : public Node {
public:
    // The node is autoreleased, so it must join a parent or be retained before the frame ends. The
    // journal is borrowed and has to outlive the last hook call.
    static HookNode* make(std::vector<std::string>* journal, const std::string& name) {
        auto* n = new HookNode();
        n->_journal = journal;
        n->setName(name);
        n->autorelease();
        return n;
    }
    void onEnter() override {
        // The base call comes first and reaches the children, so a child's entry lands in the
        // journal ahead of its parent's.
        Node::onEnter();
        _journal->push_back(getName() + ".enter");
    }
    void onEnterTransitionDidFinish() override {
        Node::onEnterTransitionDidFinish();
        _journal->push_back(getName() + ".enterDone");
    }
    void onExitTransitionDidStart() override {
        Node::onExitTransitionDidStart();
        _journal->push_back(getName() + ".exitStart");
    }
    void onExit() override {
        Node::onExit();
        _journal->push_back(getName() + ".exit");
    }
    void cleanup() override {
        Node::cleanup();
        _journal->push_back(getName() + ".cleanup");
    }

private:
    std::vector<std::string>* _journal = nullptr;
};
} // namespace

using NodeTest = test::EngineFixture;

TEST_F(NodeTest, ChildrenOrderByZThenArrival) {
    Node* root = Node::create();
    // The loop index becomes the tag: z -1 holds tags 1 and 4, z 0 holds 2, z 2 holds 0 and 3, and
    // equal z keeps the order of adding.
    const int zs[] = {2, -1, 0, 2, -1};
    for (int i = 0; i < 5; ++i) {
        Node* c = Node::create();
        root->addChild(c, zs[i], i);
    }
    std::vector<int> tags;
    for (Node* c : root->getChildren())
        tags.push_back(c->getTag());
    EXPECT_EQ(tags, (std::vector<int>{1, 4, 2, 0, 3}));

    // Reordering makes the child the latest arrival of its new z.
    root->reorderChild(root->getChildByTag(1), 2);
    tags.clear();
    for (Node* c : root->getChildren())
        tags.push_back(c->getTag());
    EXPECT_EQ(tags, (std::vector<int>{4, 2, 0, 3, 1}));
}

TEST_F(NodeTest, TransformsRoundTripThroughParents) {
    Node* parent = Node::create();
    parent->setPosition(100, 50);
    // With y pointing up, a clockwise quarter turn takes (x, y) to (y, -x): (10, 0) scales to (20,
    // 0), turns to (0, -20) and shifts to (100, 30).
    parent->setRotation(90); // clockwise
    parent->setScale(2);
    Node* child = Node::create();
    child->setContentSize(Size(10, 20));
    child->setAnchorPoint(Vec2(0.5f, 0.5f));
    child->setPosition(10, 0);
    parent->addChild(child);

    // (10, 0) in the parent, scaled by 2 and turned 90° clockwise, lands 20 below the parent's origin.
    Vec2 world = parent->convertToWorldSpace(Vec2(10, 0));
    EXPECT_NEAR(world.x, 100, 1e-3);
    EXPECT_NEAR(world.y, 30, 1e-3);
    Vec2 back = parent->convertToNodeSpace(world);
    EXPECT_NEAR(back.x, 10, 1e-3);
    EXPECT_NEAR(back.y, 0, 1e-3);

    // The child's anchor (its centre) sits at its position.
    Vec2 centre = child->convertToWorldSpace(Vec2(5, 10));
    EXPECT_NEAR(centre.x, world.x, 1e-3);
    EXPECT_NEAR(centre.y, world.y, 1e-3);

    // The box is in the parent's space, before the parent's scale and turn: 10 - 0.5 * 10 = 5 and
    // 0 - 0.5 * 20 = -10.
    Rect box = child->getBoundingBox();
    EXPECT_NEAR(box.getMinX(), 5, 1e-4);
    EXPECT_NEAR(box.getMinY(), -10, 1e-4);
    EXPECT_NEAR(box.size.width, 10, 1e-4);
}

TEST_F(NodeTest, LayerIsPlacedByItsCornerWhateverItsAnchor) {
    Layer* layer = Layer::create();
    layer->setPosition(30, 40);
    EXPECT_NEAR(layer->convertToWorldSpace(Vec2::ZERO).x, 30, 1e-4);
    EXPECT_NEAR(layer->convertToWorldSpace(Vec2::ZERO).y, 40, 1e-4);
}

TEST_F(NodeTest, OpacityAndColourCascadeOnlyWhenEnabled) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    child->setOpacity(200);
    parent->setOpacity(128);
    EXPECT_EQ(child->getDisplayedOpacity(), 200) << "no cascade by default";
    // Both opacities were set earlier, so switching the flag on has to refresh the child by
    // itself; 200 * 128 / 255 is 100 in integer division.
    parent->setCascadeOpacityEnabled(true);
    EXPECT_EQ(child->getDisplayedOpacity(), 200 * 128 / 255);
    parent->setCascadeColorEnabled(true);
    parent->setColor(Color3B(255, 0, 128));
    child->setColor(Color3B(255, 255, 255));
    EXPECT_EQ(child->getDisplayedColor(), Color3B(255, 0, 128));
}

TEST_F(NodeTest, HooksRunInOrderWhenJoiningAndLeavingARunningScene) {
    std::vector<std::string> j;
    Scene* scene = runScene();
    HookNode* a = HookNode::make(&j, "a");
    a->addChild(HookNode::make(&j, "b"));
    scene->addChild(a);
    EXPECT_EQ(j, (std::vector<std::string>{"b.enter", "a.enter", "b.enterDone", "a.enterDone"}));
    EXPECT_TRUE(a->isRunning());
    j.clear();
    a->removeFromParent();
    // Leaving makes three full passes over the subtree, child before parent in each, and cleanup
    // starts only after both nodes have exited.
    EXPECT_EQ(j, (std::vector<std::string>{"b.exitStart", "a.exitStart", "b.exit", "a.exit", "b.cleanup",
                                           "a.cleanup"}));
}

TEST_F(NodeTest, CleanupStopsActionsAndSchedulesOfTheWholeSubtree) {
    Scene* scene = runScene();
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    scene->addChild(parent);
    int ticks = 0;
    child->schedule([&](float) { ++ticks; }, "tick");
    child->runAction(MoveBy::create(1, Vec2(100, 0)));
    step(0.1f);
    EXPECT_EQ(ticks, 1);
    // The first step drained the pool, leaving the scene with the last reference to parent;
    // without this retain, the check on child below would read a freed node.
    parent->retain();
    parent->removeFromParent();
    step(0.1f, 3);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(child->getNumberOfRunningActions(), 0u);
    parent->release();
}
