// The base of every touchable control. A widget with touches on registers a one-by-one listener with
// scene-graph priority (front-most first) that swallows by default and claims a touch only when it
// lands inside the content rectangle, while the widget and all its ancestors are visible and enabled,
// and inside the viewport of every clipping ancestor (a scroll, list or page view), so a control that
// is scrolled out of view cannot be hit.
//
// A touch that ends over the widget reports ENDED (then the click callback); one that ends elsewhere,
// or that a scrolling parent took over as a drag, reports CANCELED. The touch handlers are public so
// that a layer holding its own listener (a modal popup) can forward touches to its buttons:
//
//   if (button->onTouchBegan(touch, event)) target = button;   // then onTouchMoved/Ended/Cancelled
//
// Pictures and labels the widget draws itself are internal children at very low z-orders; they are
// kept by removeAllChildren(), so game children can be cleared without breaking the control.
#pragma once

#include <functional>
#include <vector>

#include "engine/2d/Node.h"
#include "engine/events/Event.h"

namespace eng::ui {

// Where a picture name points: a file through the search paths, or a frame of the sprite-frame cache.
enum class TextureResType { LOCAL, PLIST };

class Widget : public Node {
public:
    enum class TouchEventType { BEGAN, MOVED, ENDED, CANCELED, CANCELLED = CANCELED };
    using TouchCallback = std::function<void(Ref* sender, TouchEventType type)>;
    using ClickCallback = std::function<void(Ref* sender)>;

    static Widget* create();
    bool init() override;
    ~Widget() override;

    // --- input ---
    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchEnabled; }
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const { return _swallowTouches; }
    // On (the default), touch phases are also told to the nearest widget ancestor, so that a scroll
    // container can turn a press on a child into a drag.
    void setPropagateTouchEvents(bool on) { _propagateTouchEvents = on; }
    bool isPropagateTouchEvents() const { return _propagateTouchEvents; }

    // A disabled widget ignores touches and shows its disabled look.
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    // Dim (false) shows the disabled look but still takes touches.
    void setBright(bool bright);
    bool isBright() const { return _bright; }
    // Pressed look.
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return _highlight; }

    void addTouchEventListener(TouchCallback callback) { _touchCallback = std::move(callback); }
    void addClickEventListener(ClickCallback callback) { _clickCallback = std::move(callback); }

    // Whether a world point lies in the content rectangle.
    virtual bool hitTest(const Vec2& worldPoint) const;
    // Whether a world point lies inside the viewport of every clipping ancestor.
    bool isClippingParentContainsPoint(const Vec2& worldPoint) const;
    bool isAncestorsVisible() const;
    bool isAncestorsEnabled() const;

    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    // The mouse wheel over a world point: a widget that would take a touch there hands the turn to
    // the nearest of itself and its widget ancestors that scrolls (as a control inside a list hands
    // it a drag); true when it stands there (see EventListenerTouchOneByOne::onMouseScroll).
    virtual bool onMouseScroll(const Vec2& worldPoint, float notches);
    // Scrolls by `notches` wheel steps; false for a widget that does not scroll.
    virtual bool scrollByWheel(float notches) {
        (void)notches;
        return false;
    }

    const Vec2& getTouchBeganPosition() const { return _touchBeganPosition; }
    const Vec2& getTouchMovePosition() const { return _touchMovePosition; }
    const Vec2& getTouchEndPosition() const { return _touchEndPosition; }

    // A child widget's touch phase; the default passes it on to this widget's own widget ancestor.
    virtual void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch);
    // The nearest ancestor that is a widget, or nullptr.
    Widget* getWidgetParent() const;
    // A scrolling ancestor took the touch over as a drag: the rest of it cannot press this widget.
    void cancelPressByParent();

    // --- size ---
    // Sets the size and stops the widget from following its picture's size.
    void setContentSize(const Size& size) override;
    void setSize(const Size& size) { setContentSize(size); }
    const Size& getSize() const { return getContentSize(); }
    // True: the size follows the picture / text. Setting a size turns it off.
    virtual void ignoreContentAdaptWithSize(bool ignore);
    bool isIgnoreContentAdaptWithSize() const { return _ignoreSize; }
    // The natural size of what the widget shows (its picture or text).
    virtual Size getVirtualRendererSize() const { return _contentSize; }
    virtual Node* getVirtualRenderer() { return this; }

    // Clipping containers (scroll, list and page views; panels with clipping on) override these.
    virtual bool isClippingEnabled() const { return false; }
    // The clipping viewport in this widget's own space.
    virtual Rect getClippingRect() const { return Rect(Vec2(), _contentSize); }

    // Keeps the internal pictures and labels.
    void removeAllChildrenWithCleanup(bool cleanup) override;

    void onEnter() override;
    void onExit() override;

protected:
    // Look changes; subclasses swap or scale their pictures.
    virtual void onPressStateChangedToNormal() {}
    virtual void onPressStateChangedToPressed() {}
    virtual void onPressStateChangedToDisabled() {}
    // The content size changed; lay the internal children out again.
    virtual void onSizeChanged() {}

    // The touch phases as the widget reports them (override to add behaviour, call the base).
    virtual void pushDownEvent();
    virtual void moveEvent();
    virtual void releaseUpEvent();
    virtual void cancelUpEvent();

    void propagateTouchEvent(TouchEventType type, Touch* touch);
    void updateBrightState();
    // Size change that keeps following the picture (for picture loads).
    void setContentSizeFromRenderer(const Size& size);
    // The size to use now: the picture's when following it, else the one set.
    Size effectiveSize(const Size& rendererSize) const { return _ignoreSize ? rendererSize : _customSize; }
    // Adds a picture or label drawn by the widget itself.
    void addProtectedChild(Node* child, int localZOrder);
    bool isProtectedChild(const Node* child) const;
    void removeProtectedChild(Node* child);
    // Puts `fresh` where `old` was (same z-order); returns fresh. Either may be null.
    Node* replaceProtectedChild(Node* old, Node* fresh);
    void reportTouch(TouchEventType type);

    bool _touchEnabled = false;
    bool _swallowTouches = true;
    bool _propagateTouchEvents = true;
    bool _enabled = true;
    bool _bright = true;
    bool _highlight = false;
    bool _hitted = false;
    bool _pressCancelled = false;
    bool _ignoreSize = false;
    Size _customSize;
    Vec2 _touchBeganPosition, _touchMovePosition, _touchEndPosition;
    EventListenerTouchOneByOne* _touchListener = nullptr;
    TouchCallback _touchCallback;
    ClickCallback _clickCallback;
    std::vector<Node*> _protectedChildren;

    // z-orders of internal children, below anything a screen adds.
    static constexpr int kBackgroundZ = -100000;
    static constexpr int kRendererZ = -99990;
    static constexpr int kLabelZ = -99980;
    // Containers of touchable children must be at z >= 0: touches go to what is drawn after (in front
    // of) the parent, and a container behind its parent would lose them to the parent's own listener.
    static constexpr int kContainerZ = 0;
};

} // namespace eng::ui
