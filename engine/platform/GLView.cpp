/*
 * Fits a design space into a window and converts between the two. The size setters store their
 * value and then run updateDesignResolution(), which derives the scales and the viewport that the
 * visible-area getters and windowToDesign() read. While a stored size is zero or negative, the
 * derived values stay as they were.
 */
#include "engine/platform/GLView.h"

#include <algorithm>

namespace eng {

GLContextAttrs GLView::s_attrs;

GLView* GLView::create(const std::string& title, const Size& frameSize) {
    auto* v = new GLView();
    v->_title = title;
    v->setFrameSize(frameSize.width, frameSize.height);
    v->setDesignResolutionSize(frameSize.width, frameSize.height, ResolutionPolicy::NO_BORDER);
    v->autorelease();
    return v;
}

void GLView::setFrameSize(float width, float height) {
    _frameSize = Size(width, height);
    updateDesignResolution();
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    if (width <= 0 || height <= 0) return;
    _designSize = Size(width, height);
    _policy = policy;
    updateDesignResolution();
}

void GLView::updateDesignResolution() {
    if (_designSize.width <= 0 || _designSize.height <= 0 || _frameSize.width <= 0 || _frameSize.height <= 0)
        return;
    _scaleX = _frameSize.width / _designSize.width;
    _scaleY = _frameSize.height / _designSize.height;
    switch (_policy) {
    case ResolutionPolicy::NO_BORDER:
        // The larger scale fills the window and lets the other axis overflow: a 1024 x 768 design
        // in a 1152 x 648 frame gets max(1.125, 0.84375) = 1.125.
        _scaleX = _scaleY = std::max(_scaleX, _scaleY);
        break;
    case ResolutionPolicy::SHOW_ALL:
        _scaleX = _scaleY = std::min(_scaleX, _scaleY);
        break;
    case ResolutionPolicy::FIXED_HEIGHT:
        _scaleX = _scaleY;
        // Replaces the stored design width, so later reads see the one that fits; rounding up
        // leaves no uncovered strip.
        _designSize.width = std::ceil(_frameSize.width / _scaleX);
        break;
    case ResolutionPolicy::FIXED_WIDTH:
        _scaleY = _scaleX;
        _designSize.height = std::ceil(_frameSize.height / _scaleY);
        break;
    case ResolutionPolicy::EXACT_FIT:
        break;
    }
    float vw = _designSize.width * _scaleX, vh = _designSize.height * _scaleY;
    // Centres the rectangle; an overflowing axis starts below zero: 864 pixels in a 648 pixel
    // frame start at -108.
    _viewport = Rect((_frameSize.width - vw) / 2, (_frameSize.height - vh) / 2, vw, vh);
}

Size GLView::getVisibleSize() const {
    if (_policy == ResolutionPolicy::NO_BORDER)
        return Size(_frameSize.width / _scaleX, _frameSize.height / _scaleY);
    return _designSize;
}

Vec2 GLView::getVisibleOrigin() const {
    if (_policy == ResolutionPolicy::NO_BORDER) {
        Size v = getVisibleSize();
        // Centres the visible part: with 576 of 768 design points visible, it starts at 96.
        return Vec2((_designSize.width - v.width) / 2, (_designSize.height - v.height) / 2);
    }
    return Vec2::ZERO;
}

Vec2 GLView::windowToDesign(float px, float py) const {
    float x = (px - _viewport.origin.x) / _scaleX;
    float y = (_frameSize.height - py - _viewport.origin.y) / _scaleY;
    return Vec2(x, y);
}

} // namespace eng
