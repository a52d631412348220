// A clipped viewport onto a larger inner container that the player drags. Children added to the
// scroll view go into the inner container (placed by its lower left corner). The container's position
// is kept between its bounds: for a vertical view, y runs from (view height − inner height), where the
// top of the content is shown (the starting place), to 0, where its bottom is shown.
//
// Dragging moves the container; with bounce on it may be pulled past its bounds (at half speed) and
// springs back when released; with inertia on a flick keeps it gliding and slowing down. A press that
// starts on a child control and then moves further than a few points becomes a drag: the child's
// press is cancelled, so releasing does not click it. The mouse wheel over the view, or over a control
// inside it, scrolls it too.
#pragma once

#include <functional>
#include <vector>

#include "engine/ui/Layout.h"

namespace eng::ui {

class ScrollView : public Layout {
public:
    enum class Direction { NONE, VERTICAL, HORIZONTAL, BOTH };
    enum class EventType {
        SCROLL_TO_TOP,
        SCROLL_TO_BOTTOM,
        SCROLL_TO_LEFT,
        SCROLL_TO_RIGHT,
        SCROLLING,
        BOUNCE_TOP,
        BOUNCE_BOTTOM,
        BOUNCE_LEFT,
        BOUNCE_RIGHT,
        AUTOSCROLL_ENDED
    };
    using EventCallback = std::function<void(Ref* sender, EventType type)>;

    // Distance a press may move before it counts as a drag (design points).
    static constexpr float kDragThreshold = 10;

    static ScrollView* create();
    bool init() override;
    ~ScrollView() override;

    virtual void setDirection(Direction direction);
    Direction getDirection() const { return _direction; }

    Layout* getInnerContainer() const { return _inner; }
    // Never smaller than the view; the top edge of the content stays where it was.
    void setInnerContainerSize(const Size& size);
    const Size& getInnerContainerSize() const;
    // Clamped to the bounds.
    void setInnerContainerPosition(const Vec2& position);
    const Vec2& getInnerContainerPosition() const;

    void setBounceEnabled(bool on) { _bounce = on; }
    bool isBounceEnabled() const { return _bounce; }
    void setInertiaScrollEnabled(bool on) { _inertia = on; }
    bool isInertiaScrollEnabled() const { return _inertia; }

    // Animated moves over `time` seconds; attenuated ones slow down towards the end.
    void scrollToTop(float time, bool attenuated);
    void scrollToBottom(float time, bool attenuated);
    void scrollToLeft(float time, bool attenuated);
    void scrollToRight(float time, bool attenuated);
    // 0 = top, 100 = bottom.
    void scrollToPercentVertical(float percent, float time, bool attenuated);
    // 0 = left, 100 = right.
    void scrollToPercentHorizontal(float percent, float time, bool attenuated);
    void jumpToTop();
    void jumpToBottom();
    void jumpToLeft();
    void jumpToRight();
    void jumpToPercentVertical(float percent);
    void jumpToPercentHorizontal(float percent);
    void stopAutoScroll();
    // A finger on it, a glide, a spring-back or an animated move in progress.
    bool isScrolling() const;
    bool isAutoScrolling() const { return _autoScrolling; }

    void addEventListener(EventCallback callback) { _eventCallback = std::move(callback); }

    // Children go into the inner container.
    using Layout::addChild;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;
    void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) override;
    // A wheel step moves the content by kWheelStep points, kept between its bounds: vertical views
    // (and those of both directions) up and down, horizontal ones left and right.
    static constexpr float kWheelStep = 60;
    bool scrollByWheel(float notches) override;

    void onEnter() override;
    void onExit() override;

protected:
    void onSizeChanged() override;

    virtual void handlePressLogic(Touch* touch);
    virtual void handleMoveLogic(Touch* touch);
    virtual void handleReleaseLogic(Touch* touch);
    // Per frame: animated moves, glides and spring-backs.
    virtual void stepScroll(float dt);
    // The inner container's position was changed by this view.
    virtual void onInnerMoved() {}

    bool movesX() const { return _direction == Direction::HORIZONTAL || _direction == Direction::BOTH; }
    bool movesY() const { return _direction == Direction::VERTICAL || _direction == Direction::BOTH; }
    Vec2 minPosition() const;
    Vec2 maxPosition() const { return Vec2(0, 0); }
    Vec2 clampToBounds(const Vec2& p) const;
    bool isOutOfBounds() const;
    void moveInner(const Vec2& to);
    void startAutoScroll(const Vec2& target, float time, bool attenuated);
    void fireEvent(EventType type);
    void updateEdgeEvents();

    Layout* _inner = nullptr;
    Size _requestedInnerSize;
    Direction _direction = Direction::VERTICAL;
    bool _bounce = false;
    bool _inertia = true;
    EventCallback _eventCallback;

    // Drag state.
    bool _touching = false;
    Touch* _activeTouch = nullptr;
    Vec2 _pressPoint, _lastPoint;
    struct Sample {
        Vec2 delta;
        double time;
    };
    std::vector<Sample> _samples;
    double _clock = 0;

    // Glide and spring-back.
    Vec2 _velocity;
    bool _gliding = false;
    bool _springing = false;

    // Animated move.
    bool _autoScrolling = false;
    Vec2 _autoStart, _autoTarget;
    float _autoTime = 0, _autoElapsed = 0;
    bool _autoAttenuated = false;

    // Edges reached, so each reach is told once.
    bool _atTop = false, _atBottom = false, _atLeft = false, _atRight = false;
};

} // namespace eng::ui
