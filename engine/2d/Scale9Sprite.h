// A nine-slice picture: the corners keep their size, the edges stretch along one axis and the centre
// along both when the content (preferred) size changes. Cap insets are the centre rectangle in the
// picture's own pixels (origin top left); a zero rectangle means the middle third of each axis.
#pragma once

#include <string>

#include "engine/2d/Node.h"

namespace eng {

class SpriteFrame;
class Texture2D;

class Scale9Sprite : public Node {
public:
    static Scale9Sprite* create();
    // A picture file, or "#name" for a frame of the sprite-frame cache. nullptr (with a log line)
    // when missing.
    static Scale9Sprite* create(const std::string& file);
    // `rect` is the part of the picture used (zero = all of it); `capInsets` is relative to it.
    static Scale9Sprite* create(const std::string& file, const Rect& rect, const Rect& capInsets);
    static Scale9Sprite* create(const Rect& capInsets, const std::string& file);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets = Rect::ZERO);
    static Scale9Sprite* createWithSpriteFrameName(const std::string& name,
                                                   const Rect& capInsets = Rect::ZERO);
    ~Scale9Sprite() override;

    bool init() override;
    bool initWithFile(const std::string& file, const Rect& rect, const Rect& capInsets);
    bool initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets);
    // Replaces the picture, keeping the current content size unless it was never set.
    bool updateWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets = Rect::ZERO);
    bool setSpriteFrame(SpriteFrame* frame, const Rect& capInsets = Rect::ZERO) {
        return updateWithSpriteFrame(frame, capInsets);
    }
    // Picture file or "#name"; false (with a log line) when missing.
    bool setTexture(const std::string& file);

    void setCapInsets(const Rect& insets);
    const Rect& getCapInsets() const { return _capInsets; }
    void setInsetLeft(float v);
    void setInsetTop(float v);
    void setInsetRight(float v);
    void setInsetBottom(float v);
    float getInsetLeft() const;
    float getInsetTop() const;
    float getInsetRight() const;
    float getInsetBottom() const;

    // Same as setContentSize: the size the nine slices are laid out to.
    void setPreferredSize(const Size& size) { setContentSize(size); }
    Size getPreferredSize() const { return _contentSize; }
    void setContentSize(const Size& size) override;
    // The size of the picture itself.
    const Size& getOriginalSize() const { return _originalSize; }

    // Off: drawn as a plain stretched sprite.
    void setScale9Enabled(bool on) { _scale9Enabled = on; }
    bool isScale9Enabled() const { return _scale9Enabled; }

    void setFlippedX(bool f) { _flippedX = f; }
    bool isFlippedX() const { return _flippedX; }
    void setFlippedY(bool f) { _flippedY = f; }
    bool isFlippedY() const { return _flippedY; }
    void setBlendFunc(const BlendFunc& b) { _blend = b; }
    const BlendFunc& getBlendFunc() const { return _blend; }
    SpriteFrame* getSpriteFrame() const { return _frame; }
    Texture2D* getTexture() const;

    void draw(Renderer* renderer, const AffineTransform& transform) override;

protected:
    SpriteFrame* _frame = nullptr;
    Rect _capInsets;
    Size _originalSize;
    bool _scale9Enabled = true;
    bool _flippedX = false, _flippedY = false;
    BlendFunc _blend = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    // The centre rectangle actually used (cap insets resolved and clamped), picture pixels.
    Rect resolvedInsets() const;
};

} // namespace eng
