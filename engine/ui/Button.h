// A push button: normal, pressed and disabled pictures (files or sprite frames), optionally drawn as
// nine-slice pictures stretched to a set size, and a centred title. Touches are on from creation.
//
// Press zoom: while pressed, the shown picture and the title grow by the zoom scale (0.1 = 10 %).
// Unless set explicitly, it is on for buttons without a pressed picture (the zoom is their only
// feedback) and off for buttons that have one.
#pragma once

#include <string>

#include "engine/ui/Widget.h"

namespace eng {
class Label;
class Scale9Sprite;
} // namespace eng

namespace eng::ui {

class Button : public Widget {
public:
    static Button* create();
    static Button* create(const std::string& normal, const std::string& pressed = "",
                          const std::string& disabled = "", TextureResType type = TextureResType::LOCAL);
    bool init() override;
    bool init(const std::string& normal, const std::string& pressed = "", const std::string& disabled = "",
              TextureResType type = TextureResType::LOCAL);
    ~Button() override;

    // An empty name leaves that picture out. A missing picture logs and leaves it out.
    void loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled = "",
                      TextureResType type = TextureResType::LOCAL);
    void loadTextureNormal(const std::string& file, TextureResType type = TextureResType::LOCAL);
    void loadTexturePressed(const std::string& file, TextureResType type = TextureResType::LOCAL);
    void loadTextureDisabled(const std::string& file, TextureResType type = TextureResType::LOCAL);
    bool isNormalTextureLoaded() const { return _normalLoaded; }
    bool isPressedTextureLoaded() const { return _pressedLoaded; }
    bool isDisabledTextureLoaded() const { return _disabledLoaded; }
    // The normal picture's own size.
    Size getNormalTextureSize() const { return _normalTextureSize; }

    // Nine-slice drawing: the pictures stretch to the button's size keeping their corners.
    void setScale9Enabled(bool on);
    bool isScale9Enabled() const { return _scale9; }
    // The centre rectangle in picture pixels (origin top left); zero means the middle third.
    void setCapInsets(const Rect& insets);
    void setCapInsetsNormalRenderer(const Rect& insets);
    void setCapInsetsPressedRenderer(const Rect& insets);
    void setCapInsetsDisabledRenderer(const Rect& insets);

    void setPressedActionEnabled(bool on) {
        _pressZoom = on ? 1 : 0;
        updateBrightState();
    }
    bool isPressedActionEnabled() const;
    void setZoomScale(float scale) {
        _zoomScale = scale;
        updateBrightState();
    }
    float getZoomScale() const { return _zoomScale; }

    void setTitleText(const std::string& text);
    std::string getTitleText() const;
    void setTitleColor(const Color3B& color);
    Color3B getTitleColor() const;
    void setTitleFontSize(float size);
    float getTitleFontSize() const { return _titleFontSize; }
    // A system font name ("Arial") or a font file (".ttf").
    void setTitleFontName(const std::string& name);
    const std::string& getTitleFontName() const { return _titleFontName; }
    // The title label, or nullptr before a title was set.
    Label* getTitleRenderer() const { return _title; }

    Scale9Sprite* getRendererNormal() const { return _normal; }
    Scale9Sprite* getRendererClicked() const { return _pressed; }
    Scale9Sprite* getRendererDisabled() const { return _disabled; }

    Size getVirtualRendererSize() const override { return _normalTextureSize; }
    Node* getVirtualRenderer() override;

protected:
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    void onSizeChanged() override;

    bool loadInto(Scale9Sprite* renderer, const std::string& file, TextureResType type);
    void ensureTitle();
    void showOnly(Scale9Sprite* shown, bool zoomed);
    void layoutRenderer(Scale9Sprite* r, bool loaded);

    Scale9Sprite* _normal = nullptr;
    Scale9Sprite* _pressed = nullptr;
    Scale9Sprite* _disabled = nullptr;
    Label* _title = nullptr;
    bool _normalLoaded = false, _pressedLoaded = false, _disabledLoaded = false;
    Size _normalTextureSize;
    bool _scale9 = false;
    int _pressZoom = -1; // -1: automatic (see above), 0 off, 1 on
    float _zoomScale = 0.1f;
    float _titleScale = 1;
    std::string _titleFontName = "Arial";
    float _titleFontSize = 14;
    Color3B _titleColor = Color3B::WHITE;
};

} // namespace eng::ui
