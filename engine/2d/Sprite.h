// A textured rectangle: a texture (or a part of it), a sprite frame of a sheet, flips, tint from the
// node's displayed colour and opacity, and a blend function (additive glows use BlendFunc::ADDITIVE).
// The content size is the frame's original (untrimmed) size.
#pragma once

#include <string>

#include "engine/2d/Node.h"

namespace eng {

class SpriteFrame;
class Texture2D;

class Sprite : public Node {
public:
    // An empty sprite (no texture, draws nothing).
    static Sprite* create();
    // A picture file through the texture cache, or "#name" for a frame of the sprite-frame cache.
    // nullptr (with a log line) when neither exists.
    static Sprite* create(const std::string& filename);
    static Sprite* create(const std::string& filename, const Rect& rect);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithSpriteFrameName(const std::string& name);
    ~Sprite() override;

    bool init() override;
    bool initWithFile(const std::string& filename);
    bool initWithFile(const std::string& filename, const Rect& rect);
    bool initWithTexture(Texture2D* texture);
    bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    bool initWithSpriteFrame(SpriteFrame* frame);
    bool initWithSpriteFrameName(const std::string& name);

    // Shows the whole texture (the rectangle and content size follow it).
    virtual void setTexture(Texture2D* texture);
    virtual void setTexture(const std::string& filename);
    Texture2D* getTexture() const { return _texture; }
    // The part of the texture shown, in pixels with the origin at the top left.
    void setTextureRect(const Rect& rect);
    void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    const Rect& getTextureRect() const { return _rect; }
    bool isTextureRectRotated() const { return _rectRotated; }
    // Where the trimmed rectangle sits inside the content size (lower left, points).
    const Vec2& getOffsetPosition() const { return _offsetPosition; }

    void setSpriteFrame(SpriteFrame* frame);
    // A frame of the sprite-frame cache; a missing one logs and leaves the sprite as it is.
    void setSpriteFrame(const std::string& frameName);
    // The frame shown now (a new autoreleased frame).
    SpriteFrame* getSpriteFrame() const;
    bool isFrameDisplayed(SpriteFrame* frame) const;

    void setFlippedX(bool flipped);
    bool isFlippedX() const { return _flippedX; }
    void setFlippedY(bool flipped);
    bool isFlippedY() const { return _flippedY; }

    void setBlendFunc(const BlendFunc& blend) { _blend = blend; }
    const BlendFunc& getBlendFunc() const { return _blend; }

    // The drawn quad in content space (bottom-left, bottom-right, top-right, top-left) with its
    // texture coordinates; false when there is nothing to draw.
    bool getQuad(Vec2 corners[4], Vec2 uvs[4]) const;

    void draw(Renderer* renderer, const AffineTransform& transform) override;

protected:
    Texture2D* _texture = nullptr;
    Rect _rect;
    bool _rectRotated = false;
    Vec2 _unflippedOffsetPositionFromCenter;
    Vec2 _offsetPosition;
    bool _flippedX = false, _flippedY = false;
    BlendFunc _blend = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    void updateOffsetPosition();
};

} // namespace eng
