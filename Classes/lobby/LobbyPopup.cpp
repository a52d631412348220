#include "lobby/LobbyPopup.h"

#include "DataMgrSrc/HallDataMgr.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/ui/Button.h"

using eng::ui::Widget;

namespace {

// The shade lets the lobby show through, darkened, so that the popup reads as on top of it.
constexpr uint8_t kShadeOpacity = 140;

} // namespace

bool LobbyPopup::buildPopup(const std::string& picture, const std::string& closeStem, float fromRight,
                            float fromTop) {
    eng::Director* director = eng::Director::getInstance();
    const eng::Size visible = director->getVisibleSize();
    const eng::Vec2 centre = director->getVisibleOrigin() + eng::Vec2(visible.width / 2, visible.height / 2);

    // Over the whole lobby, not only behind the popup: a tap beside it must not reach the bar's buttons.
    eng::ui::Button* shade = eng::ui::Button::create("login_res/method_bg.png", "login_res/method_bg.png");
    shade->setScale9Enabled(true);
    shade->setContentSize(visible);
    shade->setPressedActionEnabled(false);
    shade->setCascadeColorEnabled(true);
    shade->setCascadeOpacityEnabled(true);
    shade->setColor(eng::Color3B(0, 0, 0));
    shade->setOpacity(kShadeOpacity);
    shade->setPosition(centre);
    addChild(shade, 0, kTagShade);

    m_pBackground = eng::Sprite::create(picture);
    if (!m_pBackground) {
        eng::log(eng::Warn, "LobbyPopup", "no background %s", picture.c_str());
        return false;
    }
    m_pBackground->setPosition(centre);
    addChild(m_pBackground, 1, kTagBackground);

    eng::ui::Button* close = eng::ui::Button::create(closeStem + "0.png", closeStem + "1.png");
    const eng::Size size = m_pBackground->getContentSize();
    close->setPosition(eng::Vec2(size.width - fromRight, size.height - fromTop));
    close->addTouchEventListener([this](eng::Ref*, Widget::TouchEventType type) {
        if (type == Widget::TouchEventType::ENDED) removeFromParent();
    });
    m_pBackground->addChild(close, 1, kTagClose);
    return true;
}

void LobbyPopup::onExit() {
    HallDataMgr::getInstance()->saveConfig();
    eng::Layer::onExit();
}
