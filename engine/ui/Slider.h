// A horizontal slider: a bar, a progress picture filling it from the left, and a thumb (normal,
// pressed and disabled pictures). The percentage (0 to the maximum, 100 by default) follows a press or
// drag on the thumb or anywhere on the bar; the listener is told when the player changes it, not when
// setPercent does.
#pragma once

#include <functional>
#include <string>

#include "engine/ui/Widget.h"

namespace eng {
class ProgressTimer;
class Scale9Sprite;
class Sprite;
} // namespace eng

namespace eng::ui {

class Slider : public Widget {
public:
    enum class EventType { ON_PERCENTAGE_CHANGED, ON_SLIDEBALL_DOWN, ON_SLIDEBALL_UP, ON_SLIDEBALL_CANCEL };
    using EventCallback = std::function<void(Ref* sender, EventType type)>;

    static Slider* create();
    static Slider* create(const std::string& barTexture, const std::string& normalBallTexture,
                          TextureResType type = TextureResType::LOCAL);
    bool init() override;
    bool init(const std::string& barTexture, const std::string& normalBallTexture,
              TextureResType type = TextureResType::LOCAL);
    ~Slider() override;

    void loadBarTexture(const std::string& file, TextureResType type = TextureResType::LOCAL);
    void loadProgressBarTexture(const std::string& file, TextureResType type = TextureResType::LOCAL);
    void loadSlidBallTextures(const std::string& normal, const std::string& pressed = "",
                              const std::string& disabled = "", TextureResType type = TextureResType::LOCAL);
    void loadSlidBallTextureNormal(const std::string& file, TextureResType type = TextureResType::LOCAL);
    void loadSlidBallTexturePressed(const std::string& file, TextureResType type = TextureResType::LOCAL);
    void loadSlidBallTextureDisabled(const std::string& file, TextureResType type = TextureResType::LOCAL);

    // The bar as nine slices stretched to the slider's size.
    void setScale9Enabled(bool on);
    bool isScale9Enabled() const { return _scale9; }
    void setCapInsets(const Rect& insets);

    // Clamped to 0..maximum.
    void setPercent(int percent);
    int getPercent() const { return _percent; }
    void setMaxPercent(int maxPercent);
    int getMaxPercent() const { return _maxPercent; }

    void addEventListener(EventCallback callback) { _eventCallback = std::move(callback); }

    // On the bar or on the thumb.
    bool hitTest(const Vec2& worldPoint) const override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    Size getVirtualRendererSize() const override { return _barTextureSize; }
    Node* getVirtualRenderer() override;
    Sprite* getSlidBallNormalRenderer() const { return _ballNormal; }
    ProgressTimer* getProgressBarRenderer() const { return _progress; }

protected:
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    void onSizeChanged() override;

    int percentAt(const Vec2& worldPoint) const;
    void setPercentFromTouch(const Vec2& worldPoint);
    void placeBall();
    void showBall();
    void fire(EventType type);
    bool loadSprite(Sprite* sprite, const std::string& file, TextureResType type);

    Scale9Sprite* _bar = nullptr;
    Sprite* _progressSprite = nullptr;
    ProgressTimer* _progress = nullptr;
    Sprite* _ballNormal = nullptr;
    Sprite* _ballPressed = nullptr;
    Sprite* _ballDisabled = nullptr;
    bool _barLoaded = false, _progressLoaded = false;
    bool _ballNormalLoaded = false, _ballPressedLoaded = false, _ballDisabledLoaded = false;
    Size _barTextureSize;
    bool _scale9 = false;
    int _percent = 0;
    int _maxPercent = 100;
    EventCallback _eventCallback;
};

} // namespace eng::ui
