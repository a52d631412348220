/*
 * Draws a picture as up to nine textured quads laid out to the node's content size. The create
 * functions that name a picture go through one factory and an init method into
 * updateWithSpriteFrame, which stores the retained frame, its size and the cap insets together.
 * Those insets are kept raw; resolvedInsets turns them into a usable centre rectangle whenever a
 * side is read or changed or the sprite is drawn. Nothing built for drawing is cached, so setters
 * need no rebuild.
 */
#include "engine/2d/Scale9Sprite.h"

#include <algorithm>

#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/Log.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace eng {

namespace {
// A failed object has not reached the autorelease pool yet, so it is deleted directly; a good one
// must be retained by whoever keeps it.
template <typename F> Scale9Sprite* make(F&& init) {
    auto* s = new Scale9Sprite();
    if (!init(s)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

// For "#name" the rectangle is ignored, as the cached frame brings its own. For a file, a
// rectangle with either side zero or negative, such as 0 x 20 at (5, 5), selects the whole texture
// and its origin is dropped too.
SpriteFrame* frameFor(const std::string& file, const Rect& rect) {
    if (!file.empty() && file[0] == '#')
        return SpriteFrameCache::getInstance()->getSpriteFrameByName(file.substr(1));
    Texture2D* t = TextureCache::getInstance()->addImage(file);
    if (!t) return nullptr;
    Rect r = rect.size.width > 0 && rect.size.height > 0 ? rect : Rect(Vec2(), t->getContentSize());
    return SpriteFrame::createWithTexture(t, r);
}
} // namespace

Scale9Sprite* Scale9Sprite::create() {
    return make([](Scale9Sprite* s) { return s->init(); });
}
Scale9Sprite* Scale9Sprite::create(const std::string& file) {
    return make([&](Scale9Sprite* s) { return s->initWithFile(file, Rect::ZERO, Rect::ZERO); });
}
Scale9Sprite* Scale9Sprite::create(const std::string& file, const Rect& rect, const Rect& capInsets) {
    return make([&](Scale9Sprite* s) { return s->initWithFile(file, rect, capInsets); });
}
Scale9Sprite* Scale9Sprite::create(const Rect& capInsets, const std::string& file) {
    return make([&](Scale9Sprite* s) { return s->initWithFile(file, Rect::ZERO, capInsets); });
}
Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    return make([&](Scale9Sprite* s) { return s->initWithSpriteFrame(frame, capInsets); });
}
Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name, const Rect& capInsets) {
    return make([&](Scale9Sprite* s) {
        return s->initWithSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(name), capInsets);
    });
}

Scale9Sprite::~Scale9Sprite() {
    if (_frame) _frame->release();
}

bool Scale9Sprite::init() {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

bool Scale9Sprite::initWithFile(const std::string& file, const Rect& rect, const Rect& capInsets) {
    SpriteFrame* f = frameFor(file, rect);
    if (!f) {
        log(Warn, "Scale9Sprite", "no picture \"%s\"", file.c_str());
        return false;
    }
    return initWithSpriteFrame(f, capInsets);
}

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    if (!frame) {
        log(Warn, "Scale9Sprite", "no sprite frame");
        return false;
    }
    init();
    // Cleared so that updateWithSpriteFrame adopts the new frame's size; otherwise a second
    // initialisation would keep the old one.
    _contentSize = Size();
    return updateWithSpriteFrame(frame, capInsets);
}

bool Scale9Sprite::updateWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    if (!frame) return false;
    // Retained before the old frame is released: when the same frame is passed again, releasing
    // first could destroy it.
    frame->retain();
    if (_frame) _frame->release();
    _frame = frame;
    _originalSize = frame->getRect().size;
    _capInsets = capInsets;
    // The picture's size is taken only if both sides are unset; a content size of 50 x 0 is kept.
    if (_contentSize.width <= 0 && _contentSize.height <= 0) Node::setContentSize(_originalSize);
    return true;
}

bool Scale9Sprite::setTexture(const std::string& file) {
    SpriteFrame* f = frameFor(file, Rect::ZERO);
    if (!f) {
        log(Warn, "Scale9Sprite", "no picture \"%s\"", file.c_str());
        return false;
    }
    // Hands the present insets on, because the default argument would reset them to the middle
    // third.
    return updateWithSpriteFrame(f, _capInsets);
}

Texture2D* Scale9Sprite::getTexture() const {
    return _frame ? _frame->getTexture() : nullptr;
}

void Scale9Sprite::setContentSize(const Size& size) {
    Node::setContentSize(Size(std::max(size.width, 0.f), std::max(size.height, 0.f)));
}

void Scale9Sprite::setCapInsets(const Rect& insets) {
    _capInsets = insets;
}

Rect Scale9Sprite::resolvedInsets() const {
    float w = _originalSize.width, h = _originalSize.height;
    Rect r = _capInsets;
    // The thirds apply only when all four values are zero or less: (5, 0, 0, 0) is a left inset of
    // 5 with an empty centre.
    if (r.size.width <= 0 && r.size.height <= 0 && r.origin.x <= 0 && r.origin.y <= 0)
        return Rect(w / 3, h / 3, w / 3, h / 3);
    r.origin.x = clampf(r.origin.x, 0, w);
    r.origin.y = clampf(r.origin.y, 0, h);
    r.size.width = clampf(r.size.width, 0, w - r.origin.x);
    r.size.height = clampf(r.size.height, 0, h - r.origin.y);
    return r;
}

// Moves one edge of the centre and keeps the opposite one. On a 30 wide picture with default
// insets the right inset is 10, so a left of 4 stores x 4 and width 30 - 4 - 10 = 16. It needs a
// picture first, and it stores the other axis as resolved, so default thirds become fixed numbers.
void Scale9Sprite::setInsetLeft(float v) {
    Rect r = resolvedInsets();
    float right = _originalSize.width - r.getMaxX();
    _capInsets = Rect(v, r.origin.y, _originalSize.width - v - right, r.size.height);
}
void Scale9Sprite::setInsetRight(float v) {
    Rect r = resolvedInsets();
    _capInsets = Rect(r.origin.x, r.origin.y, _originalSize.width - r.origin.x - v, r.size.height);
}
void Scale9Sprite::setInsetTop(float v) {
    Rect r = resolvedInsets();
    float bottom = _originalSize.height - r.getMaxY();
    _capInsets = Rect(r.origin.x, v, r.size.width, _originalSize.height - v - bottom);
}
void Scale9Sprite::setInsetBottom(float v) {
    Rect r = resolvedInsets();
    _capInsets = Rect(r.origin.x, r.origin.y, r.size.width, _originalSize.height - r.origin.y - v);
}
float Scale9Sprite::getInsetLeft() const {
    return resolvedInsets().origin.x;
}
float Scale9Sprite::getInsetTop() const {
    return resolvedInsets().origin.y;
}
float Scale9Sprite::getInsetRight() const {
    return _originalSize.width - resolvedInsets().getMaxX();
}
float Scale9Sprite::getInsetBottom() const {
    return _originalSize.height - resolvedInsets().getMaxY();
}

void Scale9Sprite::draw(Renderer* renderer, const AffineTransform& transform) {
    Texture2D* tex = getTexture();
    // A missing frame gives a null texture, so this check also guards the use of _frame below.
    if (!renderer || !tex || tex->getPixelsWide() <= 0 || tex->getPixelsHigh() <= 0) return;
    const Rect& fr = _frame->getRect();
    bool rotated = _frame->isRotated();
    float tw = static_cast<float>(tex->getPixelsWide()), th = static_cast<float>(tex->getPixelsHigh());
    float W = fr.size.width, H = fr.size.height;
    // A point of the frame (pixels, origin top left, as shown) to a texture coordinate.
    auto uvOf = [&](float fx, float fy) {
        if (!rotated) return Vec2((fr.origin.x + fx) / tw, (fr.origin.y + fy) / th);
        // A rotated frame covers H x W pixels of the sheet. With W 30, H 10 and origin (100, 50),
        // the picture's top left is read at (110, 50) and its bottom left at (100, 50).
        return Vec2((fr.origin.x + (H - fy)) / tw, (fr.origin.y + fx) / th);
    };
    float sw = _contentSize.width, sh = _contentSize.height;
    float srcX[4], srcY[4], dstX[4], dstY[4];
    if (_scale9Enabled) {
        Rect c = resolvedInsets();
        float L = c.origin.x, R = W - c.getMaxX(), T = c.origin.y, B = H - c.getMaxY();
        // Corners shrink together when the box is smaller than they are.
        float kx = L + R > sw && L + R > 0 ? sw / (L + R) : 1;
        float ky = T + B > sh && T + B > 0 ? sh / (T + B) : 1;
        // Source rows start at H because picture y grows downwards and node y upwards; row 0 is
        // the bottom in both.
        float srcXs[4] = {0, L, W - R, W}, srcYs[4] = {H, H - B, T, 0};
        // The inner lines are shared by two slices each: every line is one value, and the far one
        // never comes before the near one. Worked out separately, the two corners of a squeezed box
        // overlap or part by a rounding error, which shows as a doubled or an open line in the middle.
        float x1 = std::min(L * kx, sw), y1 = std::min(B * ky, sh);
        float x2 = kx < 1 ? x1 : std::max(x1, sw - R), y2 = ky < 1 ? y1 : std::max(y1, sh - T);
        float dstXs[4] = {0, x1, x2, sw}, dstYs[4] = {0, y1, y2, sh};
        std::copy(srcXs, srcXs + 4, srcX);
        std::copy(srcYs, srcYs + 4, srcY);
        std::copy(dstXs, dstXs + 4, dstX);
        std::copy(dstYs, dstYs + 4, dstY);
    } else {
        // The outer rows and columns have no size here, so the loop below skips them and draws the
        // centre as one quad.
        float srcXs[4] = {0, 0, W, W}, srcYs[4] = {H, H, 0, 0};
        float dstXs[4] = {0, 0, sw, sw}, dstYs[4] = {0, 0, sh, sh};
        std::copy(srcXs, srcXs + 4, srcX);
        std::copy(srcYs, srcYs + 4, srcY);
        std::copy(dstXs, dstXs + 4, dstX);
        std::copy(dstYs, dstYs + 4, dstY);
    }
    Color4B color(_displayedColor, _displayedOpacity);
    std::vector<Vertex> v;
    std::vector<uint16_t> idx;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (dstX[col + 1] - dstX[col] <= 0 || dstY[row + 1] - dstY[row] <= 0) continue;
            auto base = static_cast<uint16_t>(v.size());
            // k goes round the cell from lower left through lower right and upper right to upper
            // left, as the two triangles below expect.
            for (int k = 0; k < 4; ++k) {
                int cx = col + (k == 1 || k == 2 ? 1 : 0);
                int cy = row + (k >= 2 ? 1 : 0);
                // A flip mirrors positions and leaves texture coordinates alone, so a corner slice
                // changes sides but keeps its size.
                float px = _flippedX ? sw - dstX[cx] : dstX[cx];
                float py = _flippedY ? sh - dstY[cy] : dstY[cy];
                v.push_back(Vertex{Vec2(px, py), color, uvOf(srcX[cx], srcY[cy])});
            }
            for (uint16_t k : {0, 1, 2, 0, 2, 3})
                idx.push_back(static_cast<uint16_t>(base + k));
        }
    }
    renderer->drawTriangles(transform, tex, v.data(), v.size(), idx.data(), idx.size(), _blend);
}

} // namespace eng
