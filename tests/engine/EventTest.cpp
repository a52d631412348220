/*
 * Sends touches, keys, custom events and notifications through the engine and checks who hears
 * them and in what order. Touch tests put probes into a running scene; each probe claims a touch
 * that begins inside its rectangle and writes what it hears into a journal shared by the test.
 * Moves and ends then go only to those that claimed the touch, so the journal shows both the order
 * of asking and the claims. Dispatch is immediate, so results are read right after the call.
 */
#include "support/EngineFixture.h"

#include <string>
#include <vector>

using namespace eng;

namespace {
// A node that listens for touches inside its content rectangle and records what it hears.
struct TouchProbe {
    // Owned by its parent; a test that takes it out of the scene must retain it first.
    Node* node;
    EventListenerTouchOneByOne* listener;
};

// The area is in the parent's coordinates. The listener goes with the node, so its place in the
// order follows from the node's place in the scene.
TouchProbe addProbe(Node* parent, const std::string& name, const Rect& area, int z, bool swallow,
                    std::vector<std::string>* journal) {
    Node* n = Node::create();
    n->setName(name);
    n->setPosition(area.origin);
    n->setContentSize(area.size);
    parent->addChild(n, z);
    auto* l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(swallow);
    l->onTouchBegan = [n, journal, name](Touch* t, Event*) {
        // Taken into the node's own space, where the rectangle starts at 0,0: a touch at 100,100
        // on a node at 50,50 becomes 50,50.
        Vec2 p = n->convertToNodeSpace(t->getLocation());
        bool inside = Rect(0, 0, n->getContentSize().width, n->getContentSize().height).containsPoint(p);
        journal->push_back(name + (inside ? ".began" : ".miss"));
        // The result is the claim. A miss is written down too, which shows that the probe was
        // asked before the touch went on.
        return inside;
    };
    l->onTouchMoved = [journal, name](Touch*, Event*) { journal->push_back(name + ".moved"); };
    l->onTouchEnded = [journal, name](Touch*, Event*) { journal->push_back(name + ".ended"); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, n);
    return {n, l};
}
} // namespace

using EventTest = test::EngineFixture;

TEST_F(EventTest, FrontMostNodeFirstAndSwallowingStopsTheTouch) {
    Scene* scene = runScene();
    std::vector<std::string> j;
    addProbe(scene, "back", Rect(0, 0, 200, 200), 0, true, &j);
    addProbe(scene, "front", Rect(50, 50, 100, 100), 1, true, &j);
    tap(Vec2(100, 100));
    EXPECT_EQ(j, (std::vector<std::string>{"front.began", "front.ended"}));
    j.clear();
    // Outside the front probe, which swallows only what it claims, so the touch goes on to the one
    // behind.
    tap(Vec2(10, 10));
    EXPECT_EQ(j, (std::vector<std::string>{"front.miss", "back.began", "back.ended"}));
}

TEST_F(EventTest, OnlyTheClaimantHearsMovesAndEnds) {
    Scene* scene = runScene();
    std::vector<std::string> j;
    addProbe(scene, "back", Rect(0, 0, 200, 200), 0, false, &j);
    addProbe(scene, "front", Rect(50, 50, 100, 100), 1, false, &j);
    touchDown(Vec2(10, 10));
    // The finger moves over the front probe, but claims are made only when a touch begins, so that
    // probe stays silent.
    touchMove(Vec2(100, 100));
    touchUp(Vec2(100, 100));
    EXPECT_EQ(j, (std::vector<std::string>{"front.miss", "back.began", "back.moved", "back.ended"}));
}

TEST_F(EventTest, FixedPriorityBelowZeroBeatsTheSceneGraphAndPositiveComesLast) {
    Scene* scene = runScene();
    std::vector<std::string> j;
    addProbe(scene, "node", Rect(0, 0, 500, 500), 0, false, &j);
    auto* d = Director::getInstance()->getEventDispatcher();
    // Added out of order, so the journal shows sorting by priority and not by time of adding.
    for (int prio : {5, -2, -7}) {
        auto* l = EventListenerTouchOneByOne::create();
        l->onTouchBegan = [&j, prio](Touch*, Event*) {
            j.push_back("fixed" + std::to_string(prio));
            // Without a claim these listeners hear no end and the touch goes on; the node's probe
            // does not swallow, so priority 5 is still asked.
            return false;
        };
        d->addEventListenerWithFixedPriority(l, prio);
    }
    tap(Vec2(1, 1));
    EXPECT_EQ(j, (std::vector<std::string>{"fixed-7", "fixed-2", "node.began", "fixed5", "node.ended"}));
}

TEST_F(EventTest, ListenersOfHiddenFromTheGraphOrPausedNodesAreSkipped) {
    Scene* scene = runScene();
    std::vector<std::string> j;
    TouchProbe p = addProbe(scene, "p", Rect(0, 0, 100, 100), 0, true, &j);
    p.node->retain();
    // Taken out without cleanup, the node keeps its listener, which is silent outside the scene
    // and works again once the node is back.
    p.node->removeFromParentAndCleanup(false);
    tap(Vec2(10, 10));
    EXPECT_TRUE(j.empty());
    scene->addChild(p.node);
    p.node->release();
    p.node->pause();
    tap(Vec2(10, 10));
    EXPECT_TRUE(j.empty());
    p.node->resume();
    tap(Vec2(10, 10));
    // One began and one ended: the listener was not added twice on the way.
    EXPECT_EQ(j.size(), 2u);
}

TEST_F(EventTest, AddingAndRemovingListenersDuringADispatchIsSafe) {
    Scene* scene = runScene();
    auto* d = Director::getInstance()->getEventDispatcher();
    std::vector<std::string> j;
    // Declared before the first listener, whose callback refers to it, and filled in later, before
    // the dispatch.
    EventListenerCustom* second = nullptr;
    auto* first = EventListenerCustom::create("ev", [&](EventCustom*) {
        j.push_back("first");
        d->removeEventListener(second); // removed before its turn: not called
        // Added in the middle of a dispatch, it has to wait for the next one: the journal holds
        // only "first".
        d->addCustomEventListener("ev", [&](EventCustom*) { j.push_back("late"); });
    });
    d->addEventListenerWithFixedPriority(first, 1);
    second = EventListenerCustom::create("ev", [&](EventCustom*) { j.push_back("second"); });
    d->addEventListenerWithFixedPriority(second, 2);
    d->dispatchCustomEvent("ev");
    EXPECT_EQ(j, (std::vector<std::string>{"first"}));
    j.clear();
    // Otherwise the second dispatch would run the callback again and add one more "late" listener.
    d->removeEventListener(first);
    d->dispatchCustomEvent("ev");
    EXPECT_EQ(j, (std::vector<std::string>{"late"}));
    (void)scene;
}

TEST_F(EventTest, CustomEventCarriesUserDataAndKeysReachKeyboardListeners) {
    Scene* scene = runScene();
    auto* d = Director::getInstance()->getEventDispatcher();
    int got = 0;
    d->addCustomEventListener("qvEvent_User_Data_Change",
                              [&](EventCustom* e) { got = *static_cast<int*>(e->getUserData()); });
    int kind = 3;
    // The event carries only a pointer. The local it points to is still alive because the listener
    // runs inside this call.
    d->dispatchCustomEvent("qvEvent_User_Data_Change", &kind);
    EXPECT_EQ(got, 3);

    std::vector<EventKeyboard::KeyCode> released;
    auto* kl = EventListenerKeyboard::create();
    kl->onKeyReleased = [&](EventKeyboard::KeyCode k, Event*) { released.push_back(k); };
    d->addEventListenerWithSceneGraphPriority(kl, scene);
    // Both a press and a release are of interest to a keyboard listener; this one sets only the
    // release callback, so the key is noted once.
    pressKey(EventKeyboard::KeyCode::KEY_BACK);
    EXPECT_EQ(released, (std::vector<EventKeyboard::KeyCode>{EventKeyboard::KeyCode::KEY_BACK}));
}

TEST_F(EventTest, NotificationsReachObserversByNameAndSender) {
    auto* nc = NotificationCenter::getInstance();
    Node* observer = Node::create();
    int seen = -1;
    nc->addObserver(
        observer, [&](Ref* obj) { seen = static_cast<Integer*>(obj)->getValue(); }, "qvEvent_Desk_Status");
    nc->postNotification("qvEvent_Desk_Status", Integer::create(12));
    EXPECT_EQ(seen, 12);
    // Another name leaves the value at 12, so the observer is picked by name.
    nc->postNotification("other", Integer::create(1));
    EXPECT_EQ(seen, 12);
    nc->removeAllObservers(observer);
    // With the observer removed, the same name no longer reaches it and the value stays.
    nc->postNotification("qvEvent_Desk_Status", Integer::create(4));
    EXPECT_EQ(seen, 12);
}
