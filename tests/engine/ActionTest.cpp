/*
 * Runs actions on one node of a running scene and reads the node back after frames of a chosen
 * length. The fixture puts the node in the scene, a test starts its actions, and step moves time
 * on by the given seconds. The expected values are where each action must stand at the total time
 * so far, whether that time came in short frames or one long one. The node belongs to its parent,
 * so tests that remove it take care of the pointer themselves.
 */
#include "support/EngineFixture.h"

#include <cmath>
#include <vector>

using namespace eng;

class ActionTest : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The scene runs before the node joins it, so actions started in a test move from the
        // first step.
        scene = runScene();
        node = Node::create();
        scene->addChild(node);
    }
    Scene* scene = nullptr;
    Node* node = nullptr;
};

// Three actions of different length share the node and each keeps its own time: after 0.25 s the
// turn stands at 90 * 0.25 / 2 = 11.25 degrees.
TEST_F(ActionTest, IntervalActionsFollowSteppedTime) {
    node->runAction(MoveTo::create(1.0f, Vec2(100, 0)));
    node->runAction(RotateBy::create(2.0f, 90));
    node->runAction(FadeTo::create(0.5f, 0));
    step(0.25f);
    EXPECT_NEAR(node->getPositionX(), 25, 1e-3);
    EXPECT_NEAR(node->getRotation(), 11.25f, 1e-3);
    step(0.25f);
    EXPECT_EQ(node->getOpacity(), 0);
    step(0.5f);
    EXPECT_NEAR(node->getPositionX(), 100, 1e-4);
    // At 1 s the move and the fade are over and only the two-second turn is left.
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u) << "finished actions are removed";
    step(1.0f);
    EXPECT_NEAR(node->getRotation(), 90, 1e-4);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, SequenceFiresCallbacksOnceEvenWhenAFrameSpansSeveralSteps) {
    std::vector<int> calls;
    node->runAction(Sequence::create(CallFunc::create([&] { calls.push_back(1); }), DelayTime::create(0.5f),
                                     CallFunc::create([&] { calls.push_back(2); }),
                                     MoveBy::create(0.5f, Vec2(10, 0)),
                                     CallFunc::create([&] { calls.push_back(3); })));
    step(0.1f);
    EXPECT_EQ(calls, (std::vector<int>{1}));
    // 0.9 s remained, so this frame ends the delay, runs the whole move and fires both callbacks,
    // in order and once each.
    step(2.0f); // one long frame covers everything left
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
    EXPECT_NEAR(node->getPositionX(), 10, 1e-4);
}

TEST_F(ActionTest, RepeatForeverCarriesOvershootIntoTheNextRound) {
    node->runAction(RepeatForever::create(
        Sequence::create(MoveBy::create(0.5f, Vec2(10, 0)), MoveBy::create(0.5f, Vec2(-10, 0)))));
    step(0.25f);
    EXPECT_NEAR(node->getPositionX(), 5, 1e-3);
    // Starting the second round at zero would lose the 0.25 s overshoot and leave the node at 0
    // instead of 5.
    step(1.0f); // 1.25 s in total: a quarter into the second round
    EXPECT_NEAR(node->getPositionX(), 5, 1e-3);
}

TEST_F(ActionTest, RepeatRunsItsActionTheGivenNumberOfTimes) {
    int n = 0;
    node->runAction(
        Repeat::create(Sequence::create(DelayTime::create(0.1f), CallFunc::create([&] { ++n; })), 3));
    // Twenty frames make 1 s, while three rounds need about 0.3 s, so a fourth round would have
    // time to show.
    for (int i = 0; i < 20; ++i)
        step(0.05f);
    EXPECT_EQ(n, 3);
}

TEST_F(ActionTest, SpawnEndsWithItsLongestAction) {
    node->runAction(Spawn::create(MoveBy::create(0.2f, Vec2(10, 0)), ScaleTo::create(1.0f, 3)));
    step(0.5f);
    EXPECT_NEAR(node->getPositionX(), 10, 1e-4);
    // Half way from 1 to 3. The move ended at 0.2 s, but the spawn still counts as one running
    // action.
    EXPECT_NEAR(node->getScale(), 2, 1e-3);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    step(0.5f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, BezierPassesThroughItsEndPoints) {
    // Two control points and the end, relative to the start. At half time x is 0.375 * 100 + 0.125
    // * 100 = 50 and y is 2 * 0.375 * 100 = 75.
    BezierConfig c{Vec2(0, 100), Vec2(100, 100), Vec2(100, 0)};
    node->runAction(BezierBy::create(1, c));
    step(0.5f);
    EXPECT_NEAR(node->getPositionX(), 50, 1e-3);
    EXPECT_NEAR(node->getPositionY(), 75, 1e-3);
    step(0.5f);
    EXPECT_TRUE(node->getPosition().fuzzyEquals(Vec2(100, 0), 1e-3f));
}

TEST_F(ActionTest, EasesAndReversesMapProgress) {
    node->runAction(EaseSineOut::create(MoveBy::create(1, Vec2(100, 0))));
    step(0.5f);
    // The sine ease turns half the time into sin(45°) = 0.7071 of the way.
    EXPECT_NEAR(node->getPositionX(), 70.71f, 0.05f);
    // The ease is only half done; it is stopped and the position reset so the reversed move starts
    // from the origin.
    node->stopAllActions();
    node->setPosition(0, 0);
    node->runAction(MoveBy::create(1, Vec2(100, 40))->reverse());
    step(1);
    EXPECT_TRUE(node->getPosition().fuzzyEquals(Vec2(-100, -40), 1e-3f));
}

TEST_F(ActionTest, RotateToTurnsTheShortWay) {
    node->setRotation(350);
    node->runAction(RotateTo::create(1, 10));
    step(0.5f);
    // Half way from 350° to 10° through 0° is 360° (≡ 0°), not 180°.
    float r = std::fmod(node->getRotation() + 360, 360.0f);
    // Rounding can leave the angle just below 360 or just above 0, so both ends are accepted.
    EXPECT_TRUE(r < 1e-3f || r > 360 - 1e-3f) << node->getRotation();
}

TEST_F(ActionTest, RemoveSelfInsideASequenceStopsEverythingAfterIt) {
    // Leaving the parent would free the node, and the checks below still read it.
    node->retain();
    bool after = false;
    node->runAction(Sequence::create(DelayTime::create(0.1f), RemoveSelf::create(),
                                     CallFunc::create([&] { after = true; })));
    step(0.2f);
    EXPECT_EQ(node->getParent(), nullptr);
    EXPECT_FALSE(after) << "a removed and cleaned-up node runs nothing more";
    node->release();
    node = nullptr;
    step(0.2f);
}

TEST_F(ActionTest, ActionThatFreesItsNodeMidStepIsSafe) {
    // The node's only owner is its parent; removing it frees it inside the action's own step.
    bool done = false;
    node->runAction(Sequence::create(CallFuncN::create([&](Node* n) { n->removeFromParent(); }),
                                     CallFunc::create([&] { done = true; })));
    // The pointer dangles once the callback has run, so it is dropped before the first step.
    node = nullptr;
    step(0.1f);
    // The second frame shows that nothing of the freed node's sequence is left to run.
    step(0.1f);
    EXPECT_FALSE(done);
}

TEST_F(ActionTest, TintAndTaggedActions) {
    Action* a = node->runAction(TintTo::create(1, 0, 0, 0));
    a->setTag(7);
    EXPECT_EQ(node->getActionByTag(7), a);
    step(0.5f);
    // Half way from white to black is 127.5, rounded up to 128.
    EXPECT_EQ(node->getColor(), Color3B(128, 128, 128));
    node->stopActionByTag(7);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, ActionsOfANodeOutsideTheSceneWaitUntilItEnters) {
    RefPtr<Node> loose(Node::create()); // nothing else owns it across frames
    loose->runAction(MoveBy::create(1, Vec2(10, 0)));
    step(0.5f);
    EXPECT_EQ(loose->getPositionX(), 0);
    scene->addChild(loose.get());
    step(0.5f);
    // Only the half second spent in the scene counts; with the earlier one the move would be
    // finished at 10.
    EXPECT_NEAR(loose->getPositionX(), 5, 1e-3);
}
