// Pages side by side, one shown at a time; the player drags them left and right. On release the view
// turns to the neighbouring page when the drag went at least the scroll threshold (half the page width
// unless a custom threshold is set), else it slides back. When a turn has settled the page-turn event
// is told once. Pages that are panels are sized to the view. Clipped like a scroll view; a press on a
// control inside a page that turns into a drag does not click it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <vector>

#include "engine/ui/Layout.h"

namespace eng::ui {

class PageView : public Layout {
public:
    enum class EventType { TURNING };
    using EventCallback = std::function<void(Ref* sender, EventType type)>;

    static PageView* create();
    bool init() override;
    ~PageView() override;

    void addPage(Widget* page);
    void insertPage(Widget* page, ssize_t index);
    void removePage(Widget* page);
    void removePageAtIndex(ssize_t index);
    void removeAllPages();
    const std::vector<Widget*>& getPages() const { return _pages; }
    Widget* getItem(ssize_t index) const;
    Widget* getPage(ssize_t index) const { return getItem(index); }

    // The page shown, or being turned to; -1 with no pages.
    ssize_t getCurrentPageIndex() const { return _current; }
    ssize_t getCurPageIndex() const { return _current; }
    // Shows the page at once (no event).
    void setCurrentPageIndex(ssize_t index);
    // Slides to the page; the page-turn event follows when it has settled there.
    void scrollToPage(ssize_t index);
    void scrollToItem(ssize_t index) { scrollToPage(index); }

    void setCustomScrollThreshold(float threshold);
    float getCustomScrollThreshold() const { return _customThreshold; }
    void setUsingCustomScrollThreshold(bool on) { _usingCustomThreshold = on; }
    bool isUsingCustomScrollThreshold() const { return _usingCustomThreshold; }
    // The drag distance that turns a page now.
    float getScrollThreshold() const;

    void addEventListener(EventCallback callback) { _eventCallback = std::move(callback); }

    // Pulled past the first or last page, the pages follow the finger at half speed.
    void setBounceEnabled(bool on) { _bounce = on; }
    bool isBounceEnabled() const { return _bounce; }
    bool isScrolling() const { return _touching || _sliding; }

    // A wheel step turns to the page before (away from the player) or after.
    bool scrollByWheel(float notches) override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;
    void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) override;

    void onEnter() override;
    void onExit() override;

protected:
    void onSizeChanged() override;
    void layoutPages();
    float pageX(ssize_t index) const { return -static_cast<float>(index) * _contentSize.width; }
    void handlePress(Touch* touch);
    void handleMove(Touch* touch);
    void handleRelease(Touch* touch);
    void slideTo(ssize_t index);
    void stepSlide(float dt);
    void fireTurning();
    void pruneDetached();

    Layout* _holder = nullptr;
    std::vector<Widget*> _pages; // each retained
    ssize_t _current = -1;
    ssize_t _toldIndex = -1;
    float _customThreshold = 0;
    bool _usingCustomThreshold = false;
    bool _bounce = true;
    EventCallback _eventCallback;

    bool _touching = false;
    Touch* _activeTouch = nullptr;
    Vec2 _pressPoint, _lastPoint;
    bool _sliding = false;
    float _slideFrom = 0, _slideTo = 0, _slideTime = 0, _slideElapsed = 0;
};

} // namespace eng::ui
