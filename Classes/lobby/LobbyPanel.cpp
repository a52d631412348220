/*
 * Slides a full-screen panel down into view as it is initialised, gives it the parts its kind
 * share, and slides it back up and out of its parent when it is closed. A derived panel calls init
 * first and buildFrame after it; what buildFrame adds rides along, because it is the panel itself
 * that moves. The return button ends in close, which m_bClosing lets through once.
 */
#include "lobby/LobbyPanel.h"

#include "engine/2d/Sprite.h"
#include "engine/actions/Actions.h"
#include "engine/base/Director.h"
#include "engine/ui/Button.h"

using eng::ui::Widget;

bool LobbyPanel::init() {
    if (!NetScreen::init()) return false;
    const float height = eng::Director::getInstance()->getVisibleSize().height;
    // The start offset and the move cancel out: with a visible height of 640 the panel starts at y
    // 640 and comes to rest at y 0.
    setPosition(eng::Vec2(0, height));
    runAction(eng::EaseSineOut::create(eng::MoveBy::create(kSlide, eng::Vec2(0, -height))));
    return true;
}

void LobbyPanel::buildFrame(const std::string& title, float titleFromTop) {
    eng::Director* director = eng::Director::getInstance();
    const eng::Size visible = director->getVisibleSize();
    const eng::Vec2 centre(visible.width / 2, visible.height / 2);

    // Nothing of the lobby beneath may be touched while a panel is down.
    eng::ui::Button* backdrop = eng::ui::Button::create("login_res/login_bg.png", "login_res/login_bg.png");
    backdrop->setScale9Enabled(true);
    backdrop->setContentSize(visible);
    backdrop->setPressedActionEnabled(false);
    backdrop->setPosition(centre);
    addChild(backdrop, 0, kTagBackdrop);

    m_pFrame = eng::Sprite::create("login_res/register_bg.png");
    // An empty sprite stands in for a missing picture, so the calls below have something to work
    // on.
    if (!m_pFrame) m_pFrame = eng::Sprite::create();
    m_pFrame->setScaleX(visible.width / 1136);
    m_pFrame->setPosition(centre);
    addChild(m_pFrame, 1, kTagFrame);

    eng::ui::Button* back = eng::ui::Button::create("login_res/bt_return_0.png", "login_res/bt_return_1.png");
    back->setPosition(eng::Vec2(80, visible.height - 50));
    back->addTouchEventListener([this](eng::Ref*, Widget::TouchEventType type) {
        if (type == Widget::TouchEventType::ENDED) close();
    });
    addChild(back, 3, kTagReturn);

    if (!title.empty()) {
        if (eng::Sprite* picture = eng::Sprite::create(title)) {
            picture->setPosition(visible.width / 2, visible.height - titleFromTop);
            addChild(picture, 2, kTagTitle);
        }
    }
}

void LobbyPanel::close() {
    // Without this a second tap during the slide would break off the first sequence and start
    // another full one.
    if (m_bClosing) return;
    m_bClosing = true;
    const float height = eng::Director::getInstance()->getVisibleSize().height;
    // A panel closed while still coming down turns round where it is; from y 200 it ends at 840,
    // still clear of a 640 high screen.
    stopAllActions();
    runAction(
        eng::Sequence::create({eng::EaseSineIn::create(eng::MoveBy::create(kSlide, eng::Vec2(0, height))),
                               eng::RemoveSelf::create()}));
}
