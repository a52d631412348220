/*
 * Moves an inner container behind a clipped window and reports the movement to a listener. Touches
 * on the view, touches passed up from child controls, the wheel and the scrollTo and jumpTo calls
 * all change the position through moveInner(), which fires the scrolling and edge events. A press
 * stops any motion, moves collect samples, and the release turns them into a glide or a
 * spring-back. stepScroll() then advances one motion per frame, an animated move before a glide
 * before a spring-back, and also runs the clock that dates the samples.
 */
#include "engine/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

namespace eng::ui {

namespace {
const char* const kScrollSchedule = "ui.scroll";
// Glide: speed falls to 1/e in 1/kFriction seconds; much faster past the bounds.
constexpr float kFriction = 3.0f;
constexpr float kOverscrollFriction = 25.0f;
// In points per second. A glide ends below this speed, but a release needs five times as much to
// start one.
constexpr float kStopSpeed = 10.0f;
constexpr float kMaxSpeed = 4000.0f;
// Spring-back: the distance left shrinks by this rate per second.
constexpr float kSpringRate = 12.0f;
// Only the last moves before release count towards the flick speed.
constexpr double kVelocityWindow = 0.1;
constexpr double kFrame = 1.0 / 60;
} // namespace

ScrollView* ScrollView::create() {
    return createRef<ScrollView>();
}

bool ScrollView::init() {
    if (!Layout::init()) return false;
    _inner = Layout::create();
    _inner->setAnchorPoint(Vec2::ZERO);
    addProtectedChild(_inner, kContainerZ);
    setClippingEnabled(true);
    setTouchEnabled(true);
    return true;
}

ScrollView::~ScrollView() = default;

void ScrollView::onEnter() {
    Layout::onEnter();
    if (!isScheduled(kScrollSchedule)) schedule([this](float dt) { stepScroll(dt); }, kScrollSchedule);
}

void ScrollView::setDirection(Direction direction) {
    _direction = direction;
    // The position is clamped again at once, which also drops any overshoot. It needs the
    // container, so init() must have run.
    moveInner(clampToBounds(_inner->getPosition()));
}

void ScrollView::onExit() {
    // A drag cannot outlive the screen; a finger still down is forgotten.
    if (_touching) _springing = isOutOfBounds();
    _touching = false;
    _activeTouch = nullptr;
    Layout::onExit();
}

// ---------------------------------------------------------------- children

void ScrollView::addChild(Node* child, int localZOrder, int tag) {
    _inner->addChild(child, localZOrder, tag);
}

void ScrollView::addChild(Node* child, int localZOrder, const std::string& name) {
    _inner->addChild(child, localZOrder, name);
}

void ScrollView::removeChild(Node* child, bool cleanup) {
    // Content lives in the container while other children belong to the view itself, so the parent
    // decides who removes it.
    if (child && child->getParent() == _inner)
        _inner->removeChild(child, cleanup);
    else
        Layout::removeChild(child, cleanup);
}

void ScrollView::removeAllChildrenWithCleanup(bool cleanup) {
    _inner->removeAllChildrenWithCleanup(cleanup);
    Layout::removeAllChildrenWithCleanup(cleanup);
}

// ---------------------------------------------------------------- size and bounds

void ScrollView::onSizeChanged() {
    Layout::onSizeChanged();
    // Starts from the size that was asked for, not the enlarged one. If 300 was requested, a view
    // grown to 500 stretches the container to 500, and shrinking the view to 200 brings it back to
    // 300.
    if (_inner) setInnerContainerSize(_requestedInnerSize);
}

void ScrollView::setInnerContainerSize(const Size& size) {
    _requestedInnerSize = size;
    const Size old = _inner->getContentSize();
    const Size fresh(std::max(size.width, _contentSize.width), std::max(size.height, _contentSize.height));
    Vec2 pos = _inner->getPosition();
    // Positions refer to the lower left corner, so growth is taken off y to hold the top edge
    // still. With a view height of 400, a container of 1000 at y = -600 that grows to 1200 goes to
    // -800, and its top stays at 400.
    pos.y -= fresh.height - old.height;
    // The new size must be set before clamping, because the bounds are computed from it.
    _inner->setContentSize(fresh);
    moveInner(clampToBounds(pos));
}

const Size& ScrollView::getInnerContainerSize() const {
    return _inner->getContentSize();
}

void ScrollView::setInnerContainerPosition(const Vec2& position) {
    moveInner(clampToBounds(position));
}

const Vec2& ScrollView::getInnerContainerPosition() const {
    return _inner->getPosition();
}

Vec2 ScrollView::minPosition() const {
    const Size inner = _inner->getContentSize();
    // The cap at 0 leaves no range on an axis where the content fits. A view of 400 over content
    // of 1000 gives -600.
    return Vec2(std::min(0.f, _contentSize.width - inner.width),
                std::min(0.f, _contentSize.height - inner.height));
}

Vec2 ScrollView::clampToBounds(const Vec2& p) const {
    const Vec2 lo = minPosition(), hi = maxPosition();
    return Vec2(clampf(p.x, lo.x, hi.x), clampf(p.y, lo.y, hi.y));
}

bool ScrollView::isOutOfBounds() const {
    const Vec2 p = _inner->getPosition();
    // The tolerance keeps rounding errors from starting a spring-back.
    return !clampToBounds(p).fuzzyEquals(p, 0.01f);
}

void ScrollView::moveInner(const Vec2& to) {
    // An unchanged position fires nothing, so a clamped move that is already at the bound is
    // silent.
    if (to == _inner->getPosition()) return;
    _inner->setPosition(to);
    onInnerMoved();
    fireEvent(EventType::SCROLLING);
    updateEdgeEvents();
}

void ScrollView::fireEvent(EventType type) {
    // Calls a copy, so a listener may replace itself while it runs.
    EventCallback cb = _eventCallback;
    if (cb) cb(this, type);
}

void ScrollView::updateEdgeEvents() {
    const Vec2 p = _inner->getPosition(), lo = minPosition(), hi = maxPosition();
    // Each flag stays set while the container is at or beyond its edge, and leaving the edge arms
    // the event again. Content that fits has both ends of its range at 0, so it counts as being at
    // both edges at once.
    auto edge = [&](bool& flag, bool now, EventType type) {
        if (now && !flag) {
            flag = true;
            fireEvent(type);
        } else if (!now) {
            flag = false;
        }
    };
    constexpr float eps = 0.01f;
    if (movesY()) {
        edge(_atTop, p.y <= lo.y + eps, EventType::SCROLL_TO_TOP);
        edge(_atBottom, p.y >= hi.y - eps, EventType::SCROLL_TO_BOTTOM);
    }
    if (movesX()) {
        edge(_atLeft, p.x >= hi.x - eps, EventType::SCROLL_TO_LEFT);
        edge(_atRight, p.x <= lo.x + eps, EventType::SCROLL_TO_RIGHT);
    }
}

// ---------------------------------------------------------------- programmatic moves

void ScrollView::startAutoScroll(const Vec2& target, float time, bool attenuated) {
    _gliding = _springing = false;
    // The target is clamped when the move starts, so an animated move never aims past the bounds,
    // even with bounce on.
    const Vec2 to = clampToBounds(target);
    if (time <= 0) {
        _autoScrolling = false;
        moveInner(to);
        // Fires even if the container was already there, so a listener waiting for the end is told
        // for zero times as well.
        fireEvent(EventType::AUTOSCROLL_ENDED);
        return;
    }
    _autoScrolling = true;
    _autoStart = _inner->getPosition();
    _autoTarget = to;
    _autoTime = time;
    _autoElapsed = 0;
    _autoAttenuated = attenuated;
}

void ScrollView::scrollToTop(float time, bool attenuated) {
    startAutoScroll(Vec2(_inner->getPositionX(), minPosition().y), time, attenuated);
}
void ScrollView::scrollToBottom(float time, bool attenuated) {
    startAutoScroll(Vec2(_inner->getPositionX(), maxPosition().y), time, attenuated);
}
void ScrollView::scrollToLeft(float time, bool attenuated) {
    startAutoScroll(Vec2(maxPosition().x, _inner->getPositionY()), time, attenuated);
}
void ScrollView::scrollToRight(float time, bool attenuated) {
    startAutoScroll(Vec2(minPosition().x, _inner->getPositionY()), time, attenuated);
}
void ScrollView::scrollToPercentVertical(float percent, float time, bool attenuated) {
    const float k = clampf(percent, 0, 100) / 100;
    // The scale runs from the lowest y up: with a minimum of -600, 0 percent gives -600, 25 gives
    // -450 and 100 gives 0.
    startAutoScroll(Vec2(_inner->getPositionX(), minPosition().y * (1 - k)), time, attenuated);
}
void ScrollView::scrollToPercentHorizontal(float percent, float time, bool attenuated) {
    const float k = clampf(percent, 0, 100) / 100;
    // Horizontally the start is at 0, so with a minimum of -600, 25 percent gives -150.
    startAutoScroll(Vec2(minPosition().x * k, _inner->getPositionY()), time, attenuated);
}
void ScrollView::jumpToTop() {
    // A time of 0 takes the immediate branch of startAutoScroll(), so the jumps also cancel a
    // glide and fire the end event.
    scrollToTop(0, false);
}
void ScrollView::jumpToBottom() {
    scrollToBottom(0, false);
}
void ScrollView::jumpToLeft() {
    scrollToLeft(0, false);
}
void ScrollView::jumpToRight() {
    scrollToRight(0, false);
}
void ScrollView::jumpToPercentVertical(float percent) {
    scrollToPercentVertical(percent, 0, false);
}
void ScrollView::jumpToPercentHorizontal(float percent) {
    scrollToPercentHorizontal(percent, 0, false);
}

void ScrollView::stopAutoScroll() {
    // Halts glides and spring-backs too, without an end event and without pulling an overshoot
    // back. A press leaves that to its release, and the wheel clamps right after.
    _autoScrolling = _gliding = _springing = false;
    _velocity = Vec2();
}

bool ScrollView::scrollByWheel(float notches) {
    // Away from the player shows what lies above (or to the left): the container goes down (or right).
    Vec2 to = _inner->getPosition();
    // Views that scroll both ways take this branch, so the wheel moves them vertically only. At y
    // = -300 one notch away from the player leads to -360, nearer the top.
    if (movesY())
        to.y -= kWheelStep * notches;
    else if (movesX())
        to.x += kWheelStep * notches;
    if (_touching) return true; // a finger holds it
    // A motion left running would overwrite the wheel's step on the next frame.
    stopAutoScroll();
    moveInner(clampToBounds(to));
    return true;
}

bool ScrollView::isScrolling() const {
    return _touching || _gliding || _springing || _autoScrolling;
}

// ---------------------------------------------------------------- touches

bool ScrollView::onTouchBegan(Touch* touch, Event* event) {
    if (!Layout::onTouchBegan(touch, event)) return false;
    handlePressLogic(touch);
    return true;
}

void ScrollView::onTouchMoved(Touch* touch, Event* event) {
    Layout::onTouchMoved(touch, event);
    handleMoveLogic(touch);
}

void ScrollView::onTouchEnded(Touch* touch, Event* event) {
    Layout::onTouchEnded(touch, event);
    handleReleaseLogic(touch);
}

void ScrollView::onTouchCancelled(Touch* touch, Event* event) {
    Layout::onTouchCancelled(touch, event);
    handleReleaseLogic(touch);
}

void ScrollView::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    if (!touch || !_touchEnabled || !_enabled) return;
    switch (type) {
    case TouchEventType::BEGAN:
        handlePressLogic(touch);
        break;
    case TouchEventType::MOVED:
        handleMoveLogic(touch);
        // Distance counts in every direction here, even across the scroll axis. The sender is left
        // alone when it is the view itself or when another finger owns the drag.
        if (sender && sender != this && _touching && touch == _activeTouch &&
            touch->getLocation().distance(_pressPoint) > kDragThreshold)
            sender->cancelPressByParent();
        break;
    case TouchEventType::ENDED:
    case TouchEventType::CANCELED:
        handleReleaseLogic(touch);
        break;
    }
}

void ScrollView::handlePressLogic(Touch* touch) {
    // The first finger keeps the drag until it is released; later ones are ignored.
    if (_touching) return;
    _touching = true;
    _activeTouch = touch;
    _pressPoint = _lastPoint = touch->getLocation();
    _samples.clear();
    stopAutoScroll();
}

void ScrollView::handleMoveLogic(Touch* touch) {
    if (!_touching || touch != _activeTouch) return;
    const Vec2 point = touch->getLocation();
    Vec2 delta = point - _lastPoint;
    _lastPoint = point;
    if (!movesX()) delta.x = 0;
    if (!movesY()) delta.y = 0;
    if (delta == Vec2()) return;
    // The sample holds the finger's full movement, before any halving past the bounds, so the
    // flick speed follows the finger and not the container.
    _samples.push_back({delta, _clock});
    Vec2 pos = _inner->getPosition();
    const Vec2 lo = minPosition(), hi = maxPosition();
    // Only steps leading outward are halved: with an upper bound of 0, from 5 a move of 20 gives
    // 15, while a move of -3 comes back at full speed to 2. A step that crosses the bound is
    // halved as a whole.
    auto axis = [&](float p, float d, float mn, float mx) {
        if (!_bounce) return clampf(p + d, mn, mx);
        // Past the bounds the content follows the finger at half speed.
        const bool outward = (p + d < mn && d < 0) || (p + d > mx && d > 0);
        return outward ? p + d * 0.5f : p + d;
    };
    pos.x = axis(pos.x, delta.x, lo.x, hi.x);
    pos.y = axis(pos.y, delta.y, lo.y, hi.y);
    moveInner(pos);
}

void ScrollView::handleReleaseLogic(Touch* touch) {
    if (!_touching || touch != _activeTouch) return;
    _touching = false;
    _activeTouch = nullptr;
    Vec2 sum;
    double first = _clock;
    for (const Sample& s : _samples)
        if (s.time >= _clock - kVelocityWindow) {
            sum += s.delta;
            first = std::min(first, s.time);
        }
    _samples.clear();
    // Moves within one frame still took about a frame.
    const double span = std::max(_clock - first, kFrame);
    // Three moves of 8 points at 1.00, 1.02 and 1.04 s, released at 1.05 s, give 24 / 0.05 = 480
    // points per second. A finger held still for longer than the window leaves no sample, so the
    // speed is 0.
    _velocity = sum / static_cast<float>(span);
    const float speed = _velocity.length();
    // Scales both axes alike, which keeps the direction of the flick.
    if (speed > kMaxSpeed) _velocity = _velocity * (kMaxSpeed / speed);
    _gliding = _inertia && _velocity.length() > kStopSpeed * 5;
    // A glide that starts or runs past the bounds gets its spring-back when it ends.
    _springing = !_gliding && isOutOfBounds();
}

// ---------------------------------------------------------------- per frame

void ScrollView::stepScroll(float dt) {
    // The clock must advance before the early return, since samples taken during a drag are dated
    // by it.
    _clock += dt;
    if (_touching || dt <= 0) return;
    if (_autoScrolling) {
        _autoElapsed += dt;
        float t = std::min(1.f, _autoElapsed / _autoTime);
        // Cubic ease-out: half the time covers 0.875 of the way.
        if (_autoAttenuated) t = 1 - (1 - t) * (1 - t) * (1 - t);
        moveInner(_autoStart + (_autoTarget - _autoStart) * t);
        if (_autoElapsed >= _autoTime) {
            // Cleared before the event, so a listener can start the next move from inside it.
            _autoScrolling = false;
            fireEvent(EventType::AUTOSCROLL_ENDED);
        }
        return;
    }
    if (_gliding) {
        Vec2 pos = _inner->getPosition() + _velocity * dt;
        const Vec2 lo = minPosition(), hi = maxPosition();
        auto axis = [&](float& p, float& v, float mn, float mx) {
            const bool out = p < mn || p > mx;
            if (out && !_bounce) {
                p = clampf(p, mn, mx);
                v = 0;
                return;
            }
            // The exponential makes the slowing independent of the frame rate. At 600 points per
            // second a frame of 1/60 s leaves about 571 inside the bounds and about 396 outside.
            v *= std::exp(-dt * (out ? kOverscrollFriction : kFriction));
        };
        axis(pos.x, _velocity.x, lo.x, hi.x);
        axis(pos.y, _velocity.y, lo.y, hi.y);
        moveInner(pos);
        if (_velocity.length() < kStopSpeed) {
            _gliding = false;
            _velocity = Vec2();
            _springing = isOutOfBounds();
        }
        return;
    }
    if (_springing) {
        const Vec2 pos = _inner->getPosition();
        const Vec2 target = clampToBounds(pos);
        // At 1/60 s a fifth of the distance goes each frame, so 50 points become 40. The cap at 1
        // stops a long frame from overshooting.
        Vec2 next = pos + (target - pos) * std::min(1.f, dt * kSpringRate);
        // Shrinking by a fraction would not reach the target by itself, so the last half point is
        // skipped.
        if (next.fuzzyEquals(target, 0.5f)) next = target;
        moveInner(next);
        if (next == target) {
            _springing = false;
            const Vec2 lo = minPosition();
            // pos is still the place before the final step, and that tells which side the
            // container came back from.
            if (pos.y < lo.y) fireEvent(EventType::BOUNCE_TOP);
            if (pos.y > 0) fireEvent(EventType::BOUNCE_BOTTOM);
            if (pos.x > 0) fireEvent(EventType::BOUNCE_LEFT);
            if (pos.x < lo.x) fireEvent(EventType::BOUNCE_RIGHT);
        }
    }
}

} // namespace eng::ui
