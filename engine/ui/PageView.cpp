/*
 * Shows one page at a time by moving a wide holder panel behind a clipped window: page i stands at
 * i times the view width, so the holder goes to minus that x. Touches on the view and touches on
 * controls inside a page both reach handlePress, handleMove and handleRelease, and the release
 * starts a slide that a scheduled step finishes. While a slide runs _current already names its
 * target, and _toldIndex keeps the index last reported; the turn event fires when they differ as
 * the slide settles. Page changes made without a slide set both, so they stay silent.
 */
#include "engine/ui/PageView.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/ScrollView.h"

namespace eng::ui {

namespace {
const char* const kSlideSchedule = "ui.pages";
// A whole page slides in this time; shorter distances take proportionally less.
constexpr float kPageSlideTime = 0.3f;
} // namespace

PageView* PageView::create() {
    return createRef<PageView>();
}

bool PageView::init() {
    if (!Layout::init()) return false;
    _holder = Layout::create();
    _holder->setAnchorPoint(Vec2::ZERO);
    addProtectedChild(_holder, kContainerZ);
    setClippingEnabled(true);
    setTouchEnabled(true);
    return true;
}

PageView::~PageView() {
    for (Widget* p : _pages)
        p->release();
}

void PageView::onEnter() {
    Layout::onEnter();
    // The check keeps a single step under this key however often the view enters the scene.
    if (!isScheduled(kSlideSchedule)) schedule([this](float dt) { stepSlide(dt); }, kSlideSchedule);
}

void PageView::onExit() {
    // A drag cannot outlive the screen; a finger still down is forgotten.
    if (_touching && _current >= 0) _holder->setPositionX(pageX(_current));
    _touching = false;
    _activeTouch = nullptr;
    Layout::onExit();
}

// ---------------------------------------------------------------- pages

void PageView::addPage(Widget* page) {
    insertPage(page, static_cast<ssize_t>(_pages.size()));
}

void PageView::insertPage(Widget* page, ssize_t index) {
    if (!page || page->getParent()) return;
    // Pruning comes before the clamp because it can shorten the list that the index is measured
    // against.
    pruneDetached();
    index = std::clamp<ssize_t>(index, 0, static_cast<ssize_t>(_pages.size()));
    // The list holds its own reference beside the holder's, so a page that other code takes out of
    // the holder stays valid until it is pruned.
    page->retain();
    _pages.insert(_pages.begin() + index, page);
    _holder->addChild(page);
    if (_current < 0) {
        _current = 0;
        _toldIndex = 0;
    } else if (index <= _current && _pages.size() > 1) {
        // The page shown stays shown.
        ++_current;
        // With two pages and index 1 shown, an insert at 0 makes both indices 2, so the shift is
        // not reported as a turn.
        ++_toldIndex;
    }
    layoutPages();
}

void PageView::removePage(Widget* page) {
    auto it = std::find(_pages.begin(), _pages.end(), page);
    if (it == _pages.end()) return;
    removePageAtIndex(it - _pages.begin());
}

void PageView::removePageAtIndex(ssize_t index) {
    if (index < 0 || index >= static_cast<ssize_t>(_pages.size())) return;
    Widget* page = _pages[static_cast<size_t>(index)];
    _pages.erase(_pages.begin() + index);
    if (page->getParent() == _holder) _holder->removeChild(page, true);
    page->release();
    // Removing a page before the shown one, or the shown one when it is last, steps back by one:
    // of three pages with index 2 shown, removing index 2 leaves index 1. Removing the shown page
    // elsewhere keeps the index, and the page after it moves into its place.
    if (index < _current || _current >= static_cast<ssize_t>(_pages.size())) --_current;
    if (_pages.empty()) _current = -1;
    _toldIndex = _current;
    layoutPages();
}

void PageView::removeAllPages() {
    std::vector<Widget*> pages;
    // Swapping first leaves _pages empty while the pages are detached, so anything that asks the
    // view meanwhile finds no half-removed list.
    pages.swap(_pages);
    for (Widget* p : pages) {
        if (p->getParent() == _holder) _holder->removeChild(p, true);
        p->release();
    }
    _current = _toldIndex = -1;
    _sliding = false;
    layoutPages();
}

void PageView::pruneDetached() {
    // Walks from the back because each removal shifts the later entries down; the indices still to
    // be visited stay right.
    for (size_t i = _pages.size(); i-- > 0;)
        if (_pages[i]->getParent() != _holder) removePageAtIndex(static_cast<ssize_t>(i));
}

Widget* PageView::getItem(ssize_t index) const {
    if (index < 0 || index >= static_cast<ssize_t>(_pages.size())) return nullptr;
    return _pages[static_cast<size_t>(index)];
}

void PageView::onSizeChanged() {
    Layout::onSizeChanged();
    layoutPages();
}

void PageView::layoutPages() {
    // The size can change before init() has made the holder.
    if (!_holder) return;
    const Size size = _contentSize;
    _holder->setContentSize(
        Size(size.width * static_cast<float>(std::max<size_t>(1, _pages.size())), size.height));
    for (size_t i = 0; i < _pages.size(); ++i) {
        Widget* page = _pages[i];
        // Panels take the view's size, but scroll views, though panels too, keep their own.
        if (dynamic_cast<Layout*>(page) && !dynamic_cast<ScrollView*>(page)) page->setContentSize(size);
        const Rect box = page->getBoundingBox();
        // Placing by the bounding box corner makes anchor and scale irrelevant. In a 400 wide
        // view, page 1 with its corner at (-200, -150) from its position is put at (600, 150), so
        // the corner lands on (400, 0).
        const Vec2 toCorner = box.origin - page->getPosition();
        page->setPosition(Vec2(size.width * static_cast<float>(i), 0) - toCorner);
    }
    // A drag or slide in progress owns the holder's position. With no pages _current is -1, which
    // is raised to 0 to keep the holder at the origin.
    if (!_touching && !_sliding) _holder->setPositionX(pageX(std::max<ssize_t>(0, _current)));
}

// ---------------------------------------------------------------- turning

void PageView::setCustomScrollThreshold(float threshold) {
    _customThreshold = std::max(0.f, threshold);
    _usingCustomThreshold = true;
}

float PageView::getScrollThreshold() const {
    return _usingCustomThreshold ? _customThreshold : _contentSize.width / 2;
}

void PageView::setCurrentPageIndex(ssize_t index) {
    if (_pages.empty()) return;
    index = std::clamp<ssize_t>(index, 0, static_cast<ssize_t>(_pages.size()) - 1);
    _sliding = false;
    _current = _toldIndex = index;
    _holder->setPositionX(pageX(index));
}

void PageView::scrollToPage(ssize_t index) {
    if (_pages.empty()) return;
    slideTo(std::clamp<ssize_t>(index, 0, static_cast<ssize_t>(_pages.size()) - 1));
}

bool PageView::scrollByWheel(float notches) {
    // One page a turn: the steps that come while a page slides (a touchpad's many) turn no further.
    if (_pages.empty() || _touching || _sliding) return true;
    const ssize_t next = _current + (notches > 0 ? -1 : 1);
    if (next >= 0 && next < static_cast<ssize_t>(_pages.size())) scrollToPage(next);
    return true;
}

void PageView::slideTo(ssize_t index) {
    _current = index;
    _slideFrom = _holder->getPositionX();
    _slideTo = pageX(index);
    const float width = std::max(1.f, _contentSize.width);
    // The time follows the distance: 100 points in a 400 wide view take 0.075 s, and anything from
    // a full width up takes 0.3 s.
    _slideTime = kPageSlideTime * std::min(1.f, std::fabs(_slideTo - _slideFrom) / width);
    _slideElapsed = 0;
    _sliding = true;
    // With no distance to cover, as after a plain tap, the slide settles here instead of waiting
    // for a frame.
    if (_slideTime <= 0) stepSlide(0);
}

void PageView::stepSlide(float dt) {
    if (!_sliding || _touching) return;
    _slideElapsed += dt;
    float t = _slideTime > 0 ? std::min(1.f, _slideElapsed / _slideTime) : 1.f;
    // Eases out: half the time covers 0.75 of the way, and t = 1 still gives exactly 1.
    t = 1 - (1 - t) * (1 - t);
    _holder->setPositionX(_slideFrom + (_slideTo - _slideFrom) * t);
    if (t >= 1) {
        _sliding = false;
        fireTurning();
    }
}

void PageView::fireTurning() {
    if (_current == _toldIndex) return;
    // Recorded before the callback, so a listener that turns pages again is compared with the new
    // index. The hold keeps the view alive through the call, and the copied callback survives
    // being replaced by the listener.
    _toldIndex = _current;
    RefPtr<PageView> hold(this);
    EventCallback cb = _eventCallback;
    if (cb) cb(this, EventType::TURNING);
}

// ---------------------------------------------------------------- touches

bool PageView::onTouchBegan(Touch* touch, Event* event) {
    if (!Layout::onTouchBegan(touch, event)) return false;
    handlePress(touch);
    return true;
}

void PageView::onTouchMoved(Touch* touch, Event* event) {
    Layout::onTouchMoved(touch, event);
    handleMove(touch);
}

void PageView::onTouchEnded(Touch* touch, Event* event) {
    Layout::onTouchEnded(touch, event);
    handleRelease(touch);
}

void PageView::onTouchCancelled(Touch* touch, Event* event) {
    Layout::onTouchCancelled(touch, event);
    handleRelease(touch);
}

void PageView::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    if (!touch || !_touchEnabled || !_enabled) return;
    switch (type) {
    case TouchEventType::BEGAN:
        handlePress(touch);
        break;
    case TouchEventType::MOVED:
        handleMove(touch);
        // Only sideways travel counts here, so a vertical movement leaves the control's press
        // alone.
        if (sender && sender != this && _touching && touch == _activeTouch &&
            std::fabs(touch->getLocation().x - _pressPoint.x) > ScrollView::kDragThreshold)
            sender->cancelPressByParent();
        break;
    case TouchEventType::ENDED:
    case TouchEventType::CANCELED:
        handleRelease(touch);
        break;
    }
}

void PageView::handlePress(Touch* touch) {
    // The first finger owns the drag and others are ignored. A running slide is not ended, but
    // stepSlide() waits while _touching is set and the release starts a new one.
    if (_touching || _pages.empty()) return;
    _touching = true;
    _activeTouch = touch;
    _pressPoint = _lastPoint = touch->getLocation();
}

void PageView::handleMove(Touch* touch) {
    if (!_touching || touch != _activeTouch) return;
    const Vec2 point = touch->getLocation();
    const float dx = point.x - _lastPoint.x;
    _lastPoint = point;
    if (dx == 0) return;
    const float x = _holder->getPositionX();
    const float lo = pageX(static_cast<ssize_t>(_pages.size()) - 1), hi = 0;
    float next = x + dx;
    // Past either end the whole step is halved, also on the way back while still outside: at x =
    // 30 a move of -10 gives 25. Without bounce the holder stops at the end.
    if (next > hi || next < lo) next = _bounce ? x + dx * 0.5f : clampf(next, lo, hi);
    _holder->setPositionX(next);
}

void PageView::handleRelease(Touch* touch) {
    if (!_touching || touch != _activeTouch) return;
    // Must be cleared before slideTo(), since stepSlide() does nothing while a touch is held.
    _touching = false;
    _activeTouch = nullptr;
    const float dragged = _holder->getPositionX() - pageX(_current);
    const float threshold = getScrollThreshold();
    ssize_t target = _current;
    // A release turns one page at most. In a 400 wide view with the default threshold, -200 turns
    // to the next page and -199 slides back; at the last page there is no next one, so it slides
    // back too.
    if (dragged < 0 && -dragged >= threshold && _current + 1 < static_cast<ssize_t>(_pages.size()))
        ++target;
    else if (dragged > 0 && dragged >= threshold && _current > 0)
        --target;
    slideTo(target);
}

} // namespace eng::ui
