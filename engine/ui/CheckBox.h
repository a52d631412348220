// A tick box: a background picture and a cross (tick) picture shown over it while selected, each with
// an optional disabled variant. Releasing a press over it flips the selection and tells the listener.
#pragma once

#include <functional>
#include <string>

#include "engine/ui/Widget.h"

namespace eng {
class Sprite;
} // namespace eng

namespace eng::ui {

class CheckBox : public Widget {
public:
    enum class EventType { SELECTED, UNSELECTED };
    using EventCallback = std::function<void(Ref* sender, EventType type)>;

    static CheckBox* create();
    static CheckBox* create(const std::string& backGround, const std::string& cross,
                            TextureResType type = TextureResType::LOCAL);
    static CheckBox* create(const std::string& backGround, const std::string& backGroundSelected,
                            const std::string& cross, const std::string& backGroundDisabled,
                            const std::string& crossDisabled, TextureResType type = TextureResType::LOCAL);
    bool init() override;
    bool init(const std::string& backGround, const std::string& backGroundSelected, const std::string& cross,
              const std::string& backGroundDisabled, const std::string& crossDisabled,
              TextureResType type = TextureResType::LOCAL);

    void loadTextures(const std::string& backGround, const std::string& backGroundSelected,
                      const std::string& cross, const std::string& backGroundDisabled,
                      const std::string& crossDisabled, TextureResType type = TextureResType::LOCAL);
    void loadTextureBackGround(const std::string& file, TextureResType type = TextureResType::LOCAL);
    void loadTextureBackGroundSelected(const std::string& file, TextureResType type = TextureResType::LOCAL);
    void loadTextureFrontCross(const std::string& file, TextureResType type = TextureResType::LOCAL);
    void loadTextureBackGroundDisabled(const std::string& file, TextureResType type = TextureResType::LOCAL);
    void loadTextureFrontCrossDisabled(const std::string& file, TextureResType type = TextureResType::LOCAL);

    // Changes the look only; the listener is told of the player's taps, not of this.
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }

    void addEventListener(EventCallback callback) { _eventCallback = std::move(callback); }

    Size getVirtualRendererSize() const override;
    Node* getVirtualRenderer() override;

protected:
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    void onSizeChanged() override;
    void releaseUpEvent() override;

    bool load(Sprite* sprite, const std::string& file, TextureResType type);
    void refreshLook();

    // 0 background, 1 background pressed, 2 cross, 3 background disabled, 4 cross disabled
    Sprite* _parts[5] = {};
    bool _loaded[5] = {};
    bool _selected = false;
    EventCallback _eventCallback;
};

} // namespace eng::ui
