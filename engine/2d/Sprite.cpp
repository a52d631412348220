/*
 * Shows a rectangle of a texture as one quad, allowing for sheet frames that were trimmed or
 * packed turned. Creation and later picture changes meet in setTextureRect, which stores the
 * rectangle, sets the content size and then recomputes where the trimmed part sits. The sprite
 * retains the texture but not the sprite frame, whose values it copies. Flips touch only the
 * offset when set; getQuad applies them to the texture coordinates at draw time.
 */
#include "engine/2d/Sprite.h"

#include <utility>

#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/Log.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace eng {

namespace {
// Deleting is right on failure because the object is handed to the autorelease pool only after it
// has been initialised.
template <typename F> Sprite* make(F&& init) {
    auto* s = new Sprite();
    if (!init(s)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}
} // namespace

Sprite* Sprite::create() {
    return make([](Sprite* s) { return s->init(); });
}
Sprite* Sprite::create(const std::string& filename) {
    return make([&](Sprite* s) { return s->initWithFile(filename); });
}
Sprite* Sprite::create(const std::string& filename, const Rect& rect) {
    return make([&](Sprite* s) { return s->initWithFile(filename, rect); });
}
Sprite* Sprite::createWithTexture(Texture2D* texture) {
    return make([&](Sprite* s) { return s->initWithTexture(texture); });
}
Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    return make([&](Sprite* s) { return s->initWithTexture(texture, rect, rotated); });
}
Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    return make([&](Sprite* s) { return s->initWithSpriteFrame(frame); });
}
Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    return make([&](Sprite* s) { return s->initWithSpriteFrameName(name); });
}

Sprite::~Sprite() {
    if (_texture) _texture->release();
}

bool Sprite::init() {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

bool Sprite::initWithFile(const std::string& filename) {
    // The name is passed on without its "#", and the frame supplies the rectangle, rotation and
    // untrimmed size.
    if (!filename.empty() && filename[0] == '#') return initWithSpriteFrameName(filename.substr(1));
    Texture2D* t = TextureCache::getInstance()->addImage(filename);
    if (!t) return false;
    return initWithTexture(t);
}

bool Sprite::initWithFile(const std::string& filename, const Rect& rect) {
    Texture2D* t = TextureCache::getInstance()->addImage(filename);
    if (!t) return false;
    return initWithTexture(t, rect, false);
}

bool Sprite::initWithTexture(Texture2D* texture) {
    if (!texture) {
        log(Warn, "Sprite", "no texture");
        return false;
    }
    return initWithTexture(texture, Rect(Vec2(), texture->getContentSize()), false);
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    if (!texture) {
        log(Warn, "Sprite", "no texture");
        return false;
    }
    init();
    if (texture != _texture) {
        // Retain comes before release throughout this class, so the new texture is held before the
        // old one can go.
        texture->retain();
        if (_texture) _texture->release();
        _texture = texture;
    }
    setTextureRect(rect, rotated, rect.size);
    return true;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!frame) {
        log(Warn, "Sprite", "no sprite frame");
        return false;
    }
    init();
    setSpriteFrame(frame);
    return true;
}

bool Sprite::initWithSpriteFrameName(const std::string& name) {
    SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!f) return false;
    return initWithSpriteFrame(f);
}

void Sprite::setTexture(Texture2D* texture) {
    if (!texture) {
        // Clearing the texture leaves the rectangle and content size as they were; getQuad then
        // returns false and nothing is drawn.
        if (_texture) _texture->release();
        _texture = nullptr;
        return;
    }
    if (texture != _texture) {
        texture->retain();
        if (_texture) _texture->release();
        _texture = texture;
    }
    // Runs even when the texture is the same one, so a sprite that showed a part goes back to
    // showing the whole.
    setTextureRect(Rect(Vec2(), texture->getContentSize()));
}

void Sprite::setTexture(const std::string& filename) {
    if (!filename.empty() && filename[0] == '#') {
        setSpriteFrame(filename.substr(1));
        return;
    }
    // If the picture can't be loaded, the sprite keeps what it shows.
    if (Texture2D* t = TextureCache::getInstance()->addImage(filename)) setTexture(t);
}

void Sprite::setTextureRect(const Rect& rect) {
    setTextureRect(rect, false, rect.size);
}

void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize) {
    _rect = rect;
    _rectRotated = rotated;
    // The size must be set before the offset is computed, since updateOffsetPosition reads both it
    // and the rectangle.
    setContentSize(untrimmedSize);
    updateOffsetPosition();
}

// Turns a centre-based offset into the lower left corner of the trimmed part. For a 60 x 40 part
// of a 100 x 80 picture with offset (5, -10), that is x 5 + 20 = 25 and y -10 + 20 = 10. Flipped
// in x it becomes -5 + 20 = 15, the mirrored place, with 25 left on the other side.
void Sprite::updateOffsetPosition() {
    float x = _unflippedOffsetPositionFromCenter.x * (_flippedX ? -1.f : 1.f);
    float y = _unflippedOffsetPositionFromCenter.y * (_flippedY ? -1.f : 1.f);
    _offsetPosition = Vec2(x + (_contentSize.width - _rect.size.width) / 2,
                           y + (_contentSize.height - _rect.size.height) / 2);
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) return;
    Texture2D* t = frame->getTexture();
    if (t != _texture) {
        if (t) t->retain();
        if (_texture) _texture->release();
        _texture = t;
    }
    // Stored before setTextureRect, which uses it to place the trimmed part.
    _unflippedOffsetPositionFromCenter = frame->getOffset();
    setTextureRect(frame->getRect(), frame->isRotated(), frame->getOriginalSize());
}

void Sprite::setSpriteFrame(const std::string& frameName) {
    if (SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName)) setSpriteFrame(f);
}

// Builds the frame from the sprite's present state, so its original size is the current content
// size, even if that was changed after the frame was set.
SpriteFrame* Sprite::getSpriteFrame() const {
    if (!_texture) return nullptr;
    return SpriteFrame::createWithTexture(_texture, _rect, _rectRotated, _unflippedOffsetPositionFromCenter,
                                          _contentSize);
}

// Compares values, not frame pointers, so another frame object with the same texture, rectangle
// and rotation matches. Offset and original size are not compared.
bool Sprite::isFrameDisplayed(SpriteFrame* frame) const {
    return frame && frame->getTexture() == _texture && frame->getRect() == _rect &&
           frame->isRotated() == _rectRotated;
}

void Sprite::setFlippedX(bool flipped) {
    if (_flippedX == flipped) return;
    _flippedX = flipped;
    updateOffsetPosition();
}

void Sprite::setFlippedY(bool flipped) {
    if (_flippedY == flipped) return;
    _flippedY = flipped;
    updateOffsetPosition();
}

bool Sprite::getQuad(Vec2 corners[4], Vec2 uv[4]) const {
    if (!_texture || _texture->getPixelsWide() <= 0 || _texture->getPixelsHigh() <= 0) return false;
    float tw = static_cast<float>(_texture->getPixelsWide());
    float th = static_cast<float>(_texture->getPixelsHigh());
    // The rectangle holds the upright size even for a rotated frame, so the corners need no
    // special case.
    float w = _rect.size.width, h = _rect.size.height;
    float x0 = _offsetPosition.x, y0 = _offsetPosition.y;
    corners[0] = {x0, y0};
    corners[1] = {x0 + w, y0};
    corners[2] = {x0 + w, y0 + h};
    corners[3] = {x0, y0 + h};
    if (!_rectRotated) {
        float l = _rect.origin.x / tw, r = (_rect.origin.x + w) / tw;
        float t = _rect.origin.y / th, b = (_rect.origin.y + h) / th;
        if (_flippedX) std::swap(l, r);
        if (_flippedY) std::swap(t, b);
        // Corner 0 is the bottom left and takes b, because texture rows count from the top.
        uv[0] = {l, b};
        uv[1] = {r, b};
        uv[2] = {r, t};
        uv[3] = {l, t};
    } else {
        // Packed turned clockwise: the sheet region is h wide and w high.
        float l = _rect.origin.x / tw, r = (_rect.origin.x + h) / tw;
        float t = _rect.origin.y / th, b = (_rect.origin.y + w) / th;
        // The picture's horizontal axis runs down the sheet here, so a horizontal flip swaps t and
        // b, and a vertical one l and r.
        if (_flippedX) std::swap(t, b);
        if (_flippedY) std::swap(l, r);
        // A 30 x 10 frame at (100, 50) covers x 100 to 110 and y 50 to 80 on the sheet. Its bottom
        // left is read at (100, 50) and its bottom right at (100, 80).
        uv[0] = {l, t};
        uv[1] = {l, b};
        uv[2] = {r, b};
        uv[3] = {r, t};
    }
    return true;
}

void Sprite::draw(Renderer* renderer, const AffineTransform& transform) {
    Vec2 corners[4], uv[4];
    if (!renderer || !getQuad(corners, uv)) return;
    renderer->drawQuad(transform, _texture, corners, uv, Color4B(_displayedColor, _displayedOpacity), _blend);
}

} // namespace eng
