/*
 * Keeps a tree of nodes and turns it into placement, colour, callbacks and drawing. Adding a child
 * ends in insertChild and removing one ends in detachChild; both keep the reference count, the
 * parent link and the tree generation in step, and run the life cycle hooks when the parent is
 * running. Sorting and local transforms are lazy: changes set a dirty flag, and the next visit or
 * getter does the work. Opacity and colour instead go down the tree at once. Actions and schedules
 * live in managers reached through the Director, and stay paused until the node has entered.
 */
#include "engine/2d/Node.h"

#include <algorithm>

#include "engine/2d/Scene.h"
#include "engine/actions/ActionManager.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"

namespace eng {

namespace {

// Runs `fn` on a copy of `children`, each child held meanwhile: a child's callback may add or remove
// its siblings, or drop the last other reference to one of them.
template <typename F> void forEachHeld(std::vector<Node*> children, F&& fn) {
    // The list is taken by value because adding or removing a child changes the parent's own
    // vector, which would invalidate a loop over it. All children are retained before the first
    // call, so an early callback cannot destroy a later entry.
    for (Node* c : children)
        c->retain();
    for (Node* c : children) {
        // The copy can hold a child that an earlier callback has already detached, so the callers'
        // functions test the parent again where that matters.
        fn(c);
        c->release();
    }
}

} // namespace

// Shared by all trees, so a change in one also moves the number for the others.
uint64_t Node::s_treeGeneration = 0;
// Raised before each use. One counter serves all parents, and it breaks ties between siblings of
// equal z.
uint32_t Node::s_globalOrderOfArrival = 0;

Node::Node() = default;

Node* Node::create() {
    return createRef<Node>();
}

Node::~Node() {
    // The scheduled update captures this node's raw address, so the entries must be gone before
    // the memory is. The Director has to be usable whenever a node is destroyed.
    Director* d = Director::getInstance();
    d->getActionManager()->removeAllActionsFromTarget(this);
    d->getScheduler()->unscheduleAllForTarget(this);
    d->getEventDispatcher()->removeEventListenersForTarget(this);
    for (Node* child : _children) {
        // Someone else may still hold the child, so its parent pointer is cleared before the
        // reference is given up.
        child->_parent = nullptr;
        child->release();
    }
    if (_userObject) _userObject->release();
}

// ---------------------------------------------------------------- tree

void Node::addChild(Node* child) {
    // The null tests are needed here because the arguments read the child before the full overload
    // can reject null.
    addChild(child, child ? child->_localZOrder : 0, child ? child->_tag : INVALID_TAG);
}
void Node::addChild(Node* child, int localZOrder) {
    addChild(child, localZOrder, child ? child->_tag : INVALID_TAG);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    if (!child) return;
    // A node has one parent at most. To move it, remove it from the old parent first; a rejected
    // child keeps its tag, z-order and parent.
    if (child->_parent) {
        log(Warn, "Node", "addChild: child already has a parent; ignored");
        return;
    }
    child->_tag = tag;
    insertChild(child, localZOrder);
}

// Sets the name and leaves the tag as it was, while the overload with a tag leaves the name.
void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    if (!child) return;
    if (child->_parent) {
        log(Warn, "Node", "addChild: child already has a parent; ignored");
        return;
    }
    child->_name = name;
    insertChild(child, localZOrder);
}

// Shared end of the addChild overloads, which have checked that the child is not null and has no
// parent. Links, order and colours are set before the hooks run, so onEnter already sees its
// parent, its scene and its displayed colour.
void Node::insertChild(Node* child, int z) {
    child->retain();
    child->_localZOrder = z;
    child->_orderOfArrival = ++s_globalOrderOfArrival;
    child->_parent = this;
    child->_transformDirty = true;
    _children.push_back(child);
    _reorderChildDirty = true;
    ++s_treeGeneration;
    if (_cascadeOpacity) child->updateDisplayedOpacity(_displayedOpacity);
    if (_cascadeColor) child->updateDisplayedColor(_displayedColor);
    if (_running) {
        child->onEnter();
        // A child added after the entering transition is over sees it as over too.
        Scene* scene = getScene();
        // A running tree whose root is not a scene has no transition to wait for, so it counts as
        // finished.
        if (!scene || scene->isTransitionFinished()) child->onEnterTransitionDidFinish();
    }
}

// Expects `child` to be at `index`. The exit hooks and cleanup run while the parent link still
// stands, so they can reach the parent and scene. The release comes last because it may destroy
// the child. Without cleanup, actions and schedules stay registered, and onExit has paused them if
// the node was running.
void Node::detachChild(Node* child, size_t index, bool doCleanup) {
    if (_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (doCleanup) child->cleanup();
    child->_parent = nullptr;
    _children.erase(_children.begin() + static_cast<std::ptrdiff_t>(index));
    ++s_treeGeneration;
    child->release();
}

void Node::removeChild(Node* child, bool doCleanup) {
    if (!child) return;
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it == _children.end()) return;
    detachChild(child, static_cast<size_t>(it - _children.begin()), doCleanup);
}

void Node::removeChildByTag(int tag, bool doCleanup) {
    if (Node* c = getChildByTag(tag)) removeChild(c, doCleanup);
}

void Node::removeChildByName(const std::string& name, bool doCleanup) {
    if (Node* c = getChildByName(name)) removeChild(c, doCleanup);
}

void Node::removeAllChildrenWithCleanup(bool doCleanup) {
    // Takes children from the back, so that erasing shifts no others, and tests the list afresh
    // each round.
    while (!_children.empty())
        detachChild(_children.back(), _children.size() - 1, doCleanup);
}

void Node::removeFromParentAndCleanup(bool doCleanup) {
    // This may drop the last reference, so a caller without its own must not use the node
    // afterwards.
    if (_parent) _parent->removeChild(this, doCleanup);
}

// Looks at direct children only and does not sort first. With duplicate tags it returns the first
// in the current storage order, which can differ from drawing order while a sort is pending.
Node* Node::getChildByTag(int tag) const {
    for (Node* c : _children)
        if (c->_tag == tag) return c;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* c : _children)
        if (c->_name == name) return c;
    return nullptr;
}

// Sorts first, so callers get drawing order. The reference is to the live list, which changes when
// children are added, removed or reordered.
const std::vector<Node*>& Node::getChildren() const {
    sortAllChildren();
    return _children;
}

// Climbs to the topmost ancestor, which may be the node itself, and gives null when that is not a
// Scene.
Scene* Node::getScene() const {
    const Node* n = this;
    while (n->_parent)
        n = n->_parent;
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

void Node::setLocalZOrder(int z) {
    if (_parent) {
        _parent->reorderChild(this, z);
    } else {
        // Without a parent there are no siblings to order against; insertChild gives the arrival
        // number later.
        _localZOrder = z;
    }
}

void Node::reorderChild(Node* child, int localZOrder) {
    if (!child || child->_parent != this) return;
    child->_localZOrder = localZOrder;
    // A fresh arrival number puts the child last among siblings of the same z, even if its z did
    // not change, so it is drawn over them.
    child->_orderOfArrival = ++s_globalOrderOfArrival;
    _reorderChildDirty = true;
    ++s_treeGeneration;
}

// Const because getters and visit call it; the list and flag are mutable. For example, children (z
// 1, arrival 5), (z 0, arrival 7), (z 1, arrival 3) become arrivals 7, 3, 5.
void Node::sortAllChildren() const {
    if (!_reorderChildDirty) return;
    std::stable_sort(_children.begin(), _children.end(), [](const Node* a, const Node* b) {
        return a->_localZOrder < b->_localZOrder ||
               (a->_localZOrder == b->_localZOrder && a->_orderOfArrival < b->_orderOfArrival);
    });
    _reorderChildDirty = false;
}

void Node::setUserObject(Ref* object) {
    // Retained before the old one is released, so that setting the same object again cannot
    // destroy it.
    if (object) object->retain();
    if (_userObject) _userObject->release();
    _userObject = object;
}

// ---------------------------------------------------------------- geometry

void Node::setPosition(const Vec2& p) {
    _position = p;
    _transformDirty = true;
}

// Converted once with the parent's present size: (0.5, 0.5) in a 200 x 100 parent gives (100, 50).
// A later resize of the parent does not move the node. Without a parent the value is taken as
// points.
void Node::setNormalizedPosition(const Vec2& p) {
    if (!_parent) return setPosition(p);
    const Size& s = _parent->getContentSize();
    setPosition(Vec2(p.x * s.width, p.y * s.height));
}

void Node::setAnchorPoint(const Vec2& a) {
    _anchorPoint = a;
    _transformDirty = true;
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    _ignoreAnchorPointForPosition = ignore;
    _transformDirty = true;
}

void Node::setContentSize(const Size& s) {
    _contentSize = s;
    // The anchor is a fraction of the size, so a new size changes the offset in the transform.
    _transformDirty = true;
}

void Node::setScaleX(float s) {
    _scaleX = s;
    _transformDirty = true;
}

void Node::setScaleY(float s) {
    _scaleY = s;
    _transformDirty = true;
}

void Node::setRotation(float degrees) {
    _rotation = degrees;
    _transformDirty = true;
}

// Cached until a setter marks it dirty. Only the node's own values enter it, so moving a parent
// does not invalidate its children.
const AffineTransform& Node::getNodeToParentTransform() const {
    if (!_transformDirty) return _transform;
    float rad = degreesToRadians(_rotation);
    float cr = 1, sr = 0;
    if (_rotation != 0) {
        cr = std::cos(rad);
        sr = std::sin(rad);
    }
    AffineTransform t;
    // Clockwise rotation in a y-up space.
    t.a = _scaleX * cr;
    // The minus sign here makes the turn clockwise: at 90 degrees and scale 1, the point (1, 0)
    // goes to (0, -1).
    t.b = -_scaleX * sr;
    t.c = _scaleY * sr;
    t.d = _scaleY * cr;
    Vec2 ap = getAnchorPointInPoints();
    Vec2 pos = _position;
    // Shifting by the anchor puts the lower left corner at the position when unscaled and
    // unrotated; scaling and rotation still pivot on the anchor.
    if (_ignoreAnchorPointForPosition) pos += ap;
    // Chosen so that the anchor lands on `pos`. With scale 2, anchor 50 points in and position
    // 100, tx is 100 - 2 * 50 = 0, and the anchor maps to 2 * 50 + 0 = 100.
    t.tx = pos.x - (t.a * ap.x + t.c * ap.y);
    t.ty = pos.y - (t.b * ap.x + t.d * ap.y);
    _transform = t;
    _transformDirty = false;
    return _transform;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // Each parent multiplies from the left, so the node's own transform is applied to a point
    // first and the root's last.
    for (const Node* p = _parent; p; p = p->_parent)
        t = p->getNodeToParentTransform() * t;
    return t;
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    // Inverts the whole chain, so it has no meaningful result if the node or an ancestor has a
    // scale of 0.
    return getWorldToNodeTransform().apply(worldPoint);
}
Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

// Covers the node's own content size only; children reaching outside it are not counted.
Rect Node::getBoundingBox() const {
    return getNodeToParentTransform().applyToRect(Rect(0, 0, _contentSize.width, _contentSize.height));
}

// ---------------------------------------------------------------- colour

void Node::setOpacity(uint8_t opacity) {
    _realOpacity = opacity;
    // A parent that does not cascade counts as fully opaque, whatever its own opacity.
    uint8_t parentOpacity = (_parent && _parent->_cascadeOpacity) ? _parent->_displayedOpacity : 255;
    updateDisplayedOpacity(parentOpacity);
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity) {
    // The product is computed as int, so it cannot overflow, and the division rounds down: 128
    // under 128 gives 16384 / 255 = 64.
    _displayedOpacity = static_cast<uint8_t>(_realOpacity * parentOpacity / 255);
    if (_cascadeOpacity)
        for (Node* c : _children)
            c->updateDisplayedOpacity(_displayedOpacity);
}

void Node::setColor(const Color3B& color) {
    _realColor = color;
    Color3B parentColor = (_parent && _parent->_cascadeColor) ? _parent->_displayedColor : Color3B::WHITE;
    updateDisplayedColor(parentColor);
}

void Node::updateDisplayedColor(const Color3B& p) {
    _displayedColor = Color3B(static_cast<uint8_t>(_realColor.r * p.r / 255),
                              static_cast<uint8_t>(_realColor.g * p.g / 255),
                              static_cast<uint8_t>(_realColor.b * p.b / 255));
    if (_cascadeColor)
        for (Node* c : _children)
            c->updateDisplayedColor(_displayedColor);
}

void Node::setCascadeOpacityEnabled(bool on) {
    _cascadeOpacity = on;
    // Switching off passes 255, which brings each child back to its own opacity.
    for (Node* c : _children)
        c->updateDisplayedOpacity(on ? _displayedOpacity : 255);
}

void Node::setCascadeColorEnabled(bool on) {
    _cascadeColor = on;
    for (Node* c : _children)
        c->updateDisplayedColor(on ? _displayedColor : Color3B::WHITE);
}

// ---------------------------------------------------------------- life cycle

void Node::onEnter() {
    // Set before the children are visited, so that a child added by a callback enters through
    // insertChild. The running test below then keeps a child that was removed and added again from
    // entering twice.
    _running = true;
    forEachHeld(getChildren(), [this](Node* c) {
        if (c->_parent == this && !c->_running) c->onEnter();
    });
    // Starts what was added before entering, and also clears an earlier pause.
    resume();
}

void Node::onEnterTransitionDidFinish() {
    forEachHeld(getChildren(), [this](Node* c) {
        if (c->_parent == this) c->onEnterTransitionDidFinish();
    });
}

void Node::onExitTransitionDidStart() {
    forEachHeld(getChildren(), [this](Node* c) {
        if (c->_parent == this) c->onExitTransitionDidStart();
    });
}

void Node::onExit() {
    pause();
    // Cleared before the children leave, so a child added by an exit callback is not entered.
    _running = false;
    forEachHeld(getChildren(), [this](Node* c) {
        if (c->_parent == this && c->_running) c->onExit();
    });
}

void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    forEachHeld(_children, [](Node* c) { c->cleanup(); });
}

// ---------------------------------------------------------------- actions

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    // Before the node enters, or while it is paused, the action is added paused; resume() lets it
    // go on.
    Director::getInstance()->getActionManager()->addAction(action, this, !_running || _paused);
    return action;
}

void Node::stopAllActions() {
    Director::getInstance()->getActionManager()->removeAllActionsFromTarget(this);
}
void Node::stopAction(Action* action) {
    Director::getInstance()->getActionManager()->removeAction(action);
}
void Node::stopActionByTag(int tag) {
    Director::getInstance()->getActionManager()->removeActionByTag(tag, this);
}
Action* Node::getActionByTag(int tag) const {
    return Director::getInstance()->getActionManager()->getActionByTag(tag, this);
}
size_t Node::getNumberOfRunningActions() const {
    return Director::getInstance()->getActionManager()->getNumberOfRunningActionsInTarget(this);
}

// ---------------------------------------------------------------- schedules

void Node::scheduleUpdateWithPriority(int priority) {
    Director::getInstance()->getScheduler()->scheduleUpdate([this](float dt) { update(dt); }, this, priority,
                                                            !_running || _paused);
}

void Node::unscheduleUpdate() {
    Director::getInstance()->getScheduler()->unscheduleUpdate(this);
}

void Node::schedule(const ScheduleCallback& callback, float interval, unsigned int repeat, float delay,
                    const std::string& key) {
    Director::getInstance()->getScheduler()->schedule(callback, this, interval, repeat, delay,
                                                      !_running || _paused, key);
}

void Node::scheduleOnce(const ScheduleCallback& callback, float delay, const std::string& key) {
    schedule(callback, 0, 0, delay, key);
}

void Node::unschedule(const std::string& key) {
    Director::getInstance()->getScheduler()->unschedule(key, this);
}
bool Node::isScheduled(const std::string& key) const {
    return Director::getInstance()->getScheduler()->isScheduled(key, this);
}
void Node::unscheduleAllCallbacks() {
    Director::getInstance()->getScheduler()->unscheduleAllForTarget(this);
}

void Node::pause() {
    _paused = true;
    Director* d = Director::getInstance();
    d->getScheduler()->pauseTarget(this);
    d->getActionManager()->pauseTarget(this);
}

void Node::resume() {
    _paused = false;
    Director* d = Director::getInstance();
    d->getScheduler()->resumeTarget(this);
    d->getActionManager()->resumeTarget(this);
}

// ---------------------------------------------------------------- drawing

void Node::visit(Renderer* renderer, const AffineTransform& parentTransform, bool parentDirty) {
    if (!_visible) return;
    (void)parentDirty;
    // Built anew on each visit, which is why parentDirty is not needed; only the local part is
    // cached.
    AffineTransform world = parentTransform * getNodeToParentTransform();
    sortAllChildren();
    size_t i = 0;
    // Sorting has put the negative z values first, so one index serves both loops. With z -1, 0
    // and 2, the order is -1, this node, 0, 2. A hidden node returned earlier, which hides its
    // whole subtree.
    for (; i < _children.size() && _children[i]->_localZOrder < 0; ++i)
        _children[i]->visit(renderer, world, true);
    draw(renderer, world);
    for (; i < _children.size(); ++i)
        _children[i]->visit(renderer, world, true);
}

} // namespace eng
