// A panel: a sized container with an optional background picture (stretched as nine slices when
// asked) or solid colour. Placed by its lower left corner by default. Clipping is off for plain panels;
// when on, children show only inside the panel and touches outside it do not reach them. Touches are
// off unless switched on (a panel with touches on swallows what lands on it).
#pragma once

#include <string>

#include "engine/ui/Widget.h"

namespace eng {
class Scale9Sprite;
} // namespace eng

namespace eng::ui {

class Layout : public Widget {
public:
    enum class BackGroundColorType { NONE, SOLID };

    static Layout* create();
    bool init() override;

    // A missing picture logs and leaves no background picture.
    void setBackGroundImage(const std::string& file, TextureResType type = TextureResType::LOCAL);
    void removeBackGroundImage();
    Scale9Sprite* getBackGroundImage() const { return _background; }
    // The picture's own size (zero without one).
    const Size& getBackGroundImageTextureSize() const { return _backgroundTextureSize; }
    // On: the picture is laid out as nine slices over the whole panel; off: it keeps its own size,
    // centred.
    void setBackGroundImageScale9Enabled(bool on);
    bool isBackGroundImageScale9Enabled() const { return _backgroundScale9; }
    void setBackGroundImageCapInsets(const Rect& insets);
    const Rect& getBackGroundImageCapInsets() const { return _backgroundCapInsets; }

    void setBackGroundColorType(BackGroundColorType type) { _colorType = type; }
    BackGroundColorType getBackGroundColorType() const { return _colorType; }
    void setBackGroundColor(const Color3B& color) { _backgroundColor = color; }
    const Color3B& getBackGroundColor() const { return _backgroundColor; }
    void setBackGroundColorOpacity(uint8_t opacity) { _backgroundOpacity = opacity; }
    uint8_t getBackGroundColorOpacity() const { return _backgroundOpacity; }

    virtual void setClippingEnabled(bool on) { _clipping = on; }
    bool isClippingEnabled() const override { return _clipping; }

    void visit(Renderer* renderer, const AffineTransform& parentTransform, bool parentDirty) override;
    void draw(Renderer* renderer, const AffineTransform& transform) override;

protected:
    void onSizeChanged() override;

    Scale9Sprite* _background = nullptr;
    Size _backgroundTextureSize;
    bool _backgroundScale9 = false;
    Rect _backgroundCapInsets;
    BackGroundColorType _colorType = BackGroundColorType::NONE;
    Color3B _backgroundColor = Color3B::WHITE;
    uint8_t _backgroundOpacity = 255;
    bool _clipping = false;
};

} // namespace eng::ui
