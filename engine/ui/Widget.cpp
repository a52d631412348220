/*
 * Turns touches, mouse wheel steps and size changes into the callbacks and look hooks that
 * concrete controls build on. A touch enters through the listener made by setTouchEnabled;
 * onTouchBegan decides whether to claim it and sets _hitted, and the later phases do nothing
 * unless that flag is still set. Each claimed phase goes first to the widget ancestors, which may
 * cancel the press, and then to the widget's own callbacks. Looks are chosen in one place,
 * updateBrightState, from the enabled, bright and highlight flags. Internal pictures are ordinary
 * node children that are also listed and retained in _protectedChildren.
 */
#include "engine/ui/Widget.h"

#include <algorithm>

#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"

namespace eng::ui {

Widget* Widget::create() {
    return createRef<Widget>();
}

bool Widget::init() {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    // Tints and fades of the control reach its pictures and title.
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

Widget::~Widget() {
    if (_touchListener) {
        Director::getInstance()->getEventDispatcher()->removeEventListener(_touchListener);
        _touchListener->release();
    }
    // Gives back the reference addProtectedChild took for each entry.
    for (Node* n : _protectedChildren)
        n->release();
}

// ---------------------------------------------------------------- input switches

void Widget::setTouchEnabled(bool enabled) {
    if (enabled == _touchEnabled) return;
    _touchEnabled = enabled;
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    if (enabled) {
        _touchListener = EventListenerTouchOneByOne::create();
        _touchListener->retain();
        _touchListener->setSwallowTouches(_swallowTouches);
        // The callbacks hold a bare this, so the listener must be removed before the widget dies;
        // the destructor does that. They call virtual methods, so a subclass's own touch handling
        // runs.
        _touchListener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
        _touchListener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
        _touchListener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
        _touchListener->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
        _touchListener->onMouseScroll = [this](const Vec2& p, float notches) {
            return onMouseScroll(p, notches);
        };
        dispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
    } else if (_touchListener) {
        dispatcher->removeEventListener(_touchListener);
        _touchListener->release();
        _touchListener = nullptr;
        // A press in progress ends without a click.
        if (_hitted) {
            // With _hitted cleared, a later move, end or cancel returns early, so neither ENDED
            // nor CANCELED is reported for this press.
            _hitted = false;
            setHighlighted(false);
        }
    }
}

void Widget::setSwallowTouches(bool swallow) {
    _swallowTouches = swallow;
    if (_touchListener) _touchListener->setSwallowTouches(swallow);
}

// Disabling during a press does not drop it: _hitted stays set and moves are still reported, but
// onTouchEnded checks _enabled and then reports CANCELED instead of a click.
void Widget::setEnabled(bool enabled) {
    _enabled = enabled;
    updateBrightState();
}

void Widget::setBright(bool bright) {
    _bright = bright;
    updateBrightState();
}

void Widget::setHighlighted(bool highlighted) {
    if (highlighted == _highlight) return;
    _highlight = highlighted;
    updateBrightState();
}

// The disabled look wins over the pressed one. _highlight is kept meanwhile, so a widget enabled
// again while still highlighted goes back to its pressed look.
void Widget::updateBrightState() {
    if (!_enabled || !_bright)
        onPressStateChangedToDisabled();
    else if (_highlight)
        onPressStateChangedToPressed();
    else
        onPressStateChangedToNormal();
}

// ---------------------------------------------------------------- hit tests

bool Widget::hitTest(const Vec2& worldPoint) const {
    Vec2 p = convertToNodeSpace(worldPoint);
    return Rect(Vec2(), _contentSize).containsPoint(p);
}

// Starts at the parent, so the widget's own clipping does not count. The point is converted afresh
// for each clipping ancestor because each rectangle is in that ancestor's own space; one miss is
// enough to refuse.
bool Widget::isClippingParentContainsPoint(const Vec2& worldPoint) const {
    for (Node* n = _parent; n; n = n->getParent()) {
        auto* w = dynamic_cast<Widget*>(n);
        if (!w || !w->isClippingEnabled()) continue;
        if (!w->getClippingRect().containsPoint(w->convertToNodeSpace(worldPoint))) return false;
    }
    return true;
}

// Starts at the widget itself, unlike isAncestorsEnabled, which starts at the parent and leaves
// _enabled to the caller.
bool Widget::isAncestorsVisible() const {
    for (const Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

bool Widget::isAncestorsEnabled() const {
    for (Node* n = _parent; n; n = n->getParent())
        if (auto* w = dynamic_cast<Widget*>(n); w && !w->isEnabled()) return false;
    return true;
}

Widget* Widget::getWidgetParent() const {
    for (Node* n = _parent; n; n = n->getParent())
        if (auto* w = dynamic_cast<Widget*>(n)) return w;
    return nullptr;
}

// ---------------------------------------------------------------- touch phases

bool Widget::onTouchBegan(Touch* touch, Event* event) {
    (void)event;
    // Both flags are reset before the checks, so a refused touch leaves nothing over from the
    // previous press.
    _hitted = false;
    _pressCancelled = false;
    if (!touch || !_touchEnabled || !_enabled || !isRunning() || !isAncestorsVisible() ||
        !isAncestorsEnabled())
        return false;
    _touchBeganPosition = touch->getLocation();
    _touchMovePosition = _touchBeganPosition;
    if (!hitTest(_touchBeganPosition) || !isClippingParentContainsPoint(_touchBeganPosition)) return false;
    _hitted = true;
    // The callbacks below may drop the last outside reference; this one keeps the widget alive
    // until the method returns.
    RefPtr<Widget> hold(this);
    setHighlighted(true);
    propagateTouchEvent(TouchEventType::BEGAN, touch);
    pushDownEvent();
    return true;
}

bool Widget::onMouseScroll(const Vec2& worldPoint, float notches) {
    if (!_touchEnabled || !_enabled || !isRunning() || !isAncestorsVisible() || !isAncestorsEnabled())
        return false;
    if (!hitTest(worldPoint) || !isClippingParentContainsPoint(worldPoint)) return false;
    RefPtr<Widget> hold(this);
    // The walk begins with this widget and stops at the first one that scrolls. If none does, a
    // swallowing widget still uses up the wheel step.
    for (Widget* w = this; w; w = w->getWidgetParent())
        if (w->scrollByWheel(notches)) return true;
    return _swallowTouches;
}

void Widget::onTouchMoved(Touch* touch, Event* event) {
    (void)event;
    if (!touch || !_hitted) return;
    RefPtr<Widget> hold(this);
    _touchMovePosition = touch->getLocation();
    // Sliding off the widget removes the pressed look and sliding back restores it, but after
    // cancelPressByParent it stays off until a new touch begins.
    setHighlighted(!_pressCancelled && hitTest(_touchMovePosition) &&
                   isClippingParentContainsPoint(_touchMovePosition));
    propagateTouchEvent(TouchEventType::MOVED, touch);
    moveEvent();
}

void Widget::onTouchEnded(Touch* touch, Event* event) {
    (void)event;
    if (!touch || !_hitted) return;
    RefPtr<Widget> hold(this);
    // Cleared before any callback, so one that switches touches off or takes the widget off the
    // screen does not find a press still in progress.
    _hitted = false;
    _touchEndPosition = touch->getLocation();
    // Must come before the decision below: an ancestor may call cancelPressByParent while handling
    // this phase, and that has to turn the click into a cancel.
    propagateTouchEvent(TouchEventType::ENDED, touch);
    // Decided by where the finger is now, not by the last move: an end may come without one.
    bool over = !_pressCancelled && _touchEnabled && _enabled && hitTest(_touchEndPosition) &&
                isClippingParentContainsPoint(_touchEndPosition);
    setHighlighted(false);
    if (over)
        releaseUpEvent();
    else
        cancelUpEvent();
}

void Widget::onTouchCancelled(Touch* touch, Event* event) {
    (void)event;
    if (!_hitted) return;
    RefPtr<Widget> hold(this);
    _hitted = false;
    if (touch) _touchEndPosition = touch->getLocation();
    propagateTouchEvent(TouchEventType::CANCELED, touch);
    setHighlighted(false);
    cancelUpEvent();
}

// Leaves _hitted set, so the remaining moves and the end still travel up to the ancestor that took
// over; the widget itself then finishes with CANCELED.
void Widget::cancelPressByParent() {
    _pressCancelled = true;
    setHighlighted(false);
}

void Widget::propagateTouchEvent(TouchEventType type, Touch* touch) {
    if (!_propagateTouchEvents) return;
    if (Widget* parent = getWidgetParent()) parent->interceptTouchEvent(type, this, touch);
}

// The sender stays the widget first touched, however far up the phase travels. A widget with
// propagation off still receives the phase but passes it no further.
void Widget::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    if (!_propagateTouchEvents) return;
    if (Widget* parent = getWidgetParent()) parent->interceptTouchEvent(type, sender, touch);
}

void Widget::reportTouch(TouchEventType type) {
    // A copy: the callback may replace itself or drop the last reference to the widget's owner.
    TouchCallback cb = _touchCallback;
    if (cb) cb(this, type);
}

void Widget::pushDownEvent() {
    reportTouch(TouchEventType::BEGAN);
}

void Widget::moveEvent() {
    reportTouch(TouchEventType::MOVED);
}

void Widget::releaseUpEvent() {
    RefPtr<Widget> hold(this);
    reportTouch(TouchEventType::ENDED);
    // Copied only after the touch callback has run, so a click callback set or cleared there
    // already counts for this click.
    ClickCallback cb = _clickCallback;
    if (cb) cb(this);
}

void Widget::cancelUpEvent() {
    reportTouch(TouchEventType::CANCELED);
}

// ---------------------------------------------------------------- size

void Widget::setContentSize(const Size& size) {
    _ignoreSize = false;
    _customSize = size;
    Node::setContentSize(size);
    onSizeChanged();
}

// For picture loads: does nothing once a size has been set by hand. It calls the Node version
// because the widget's own setContentSize would clear _ignoreSize.
void Widget::setContentSizeFromRenderer(const Size& size) {
    if (!_ignoreSize) return;
    Node::setContentSize(size);
    onSizeChanged();
}

// _customSize survives while the picture is followed: after setting 200 by 50, true gives a 120 by
// 40 picture's size and false brings 200 by 50 back.
void Widget::ignoreContentAdaptWithSize(bool ignore) {
    _ignoreSize = ignore;
    Node::setContentSize(ignore ? getVirtualRendererSize() : _customSize);
    onSizeChanged();
}

// ---------------------------------------------------------------- children

void Widget::addProtectedChild(Node* child, int localZOrder) {
    if (!child) return;
    child->retain();
    _protectedChildren.push_back(child);
    // The qualified call bypasses any addChild override in a subclass, so internal pictures land
    // on the widget itself.
    Node::addChild(child, localZOrder, child->getTag());
}

bool Widget::isProtectedChild(const Node* child) const {
    return std::find(_protectedChildren.begin(), _protectedChildren.end(), child) != _protectedChildren.end();
}

void Widget::removeProtectedChild(Node* child) {
    auto it = std::find(_protectedChildren.begin(), _protectedChildren.end(), child);
    if (it == _protectedChildren.end()) return;
    _protectedChildren.erase(it);
    Node::removeChild(child, true);
    // Released last, so the child stays alive while Node detaches it.
    child->release();
}

Node* Widget::replaceProtectedChild(Node* old, Node* fresh) {
    if (old == fresh) return fresh;
    // The z-order is read before the removal, which may destroy the old child. With no old child
    // the new one goes to the label layer.
    int z = old ? old->getLocalZOrder() : kLabelZ;
    if (old) removeProtectedChild(old);
    if (fresh) addProtectedChild(fresh, z);
    return fresh;
}

void Widget::removeAllChildrenWithCleanup(bool cleanup) {
    // Collected first, because removing children while looping over _children would change the
    // list being walked.
    std::vector<Node*> doomed;
    for (Node* c : _children)
        if (!isProtectedChild(c)) doomed.push_back(c);
    for (Node* c : doomed)
        removeChild(c, cleanup);
}

void Widget::onEnter() {
    Node::onEnter();
}

void Widget::onExit() {
    // A press cannot survive leaving the screen.
    if (_hitted) {
        // Only the look is reset; the callbacks hear nothing of the dropped press.
        _hitted = false;
        setHighlighted(false);
    }
    Node::onExit();
}

} // namespace eng::ui
