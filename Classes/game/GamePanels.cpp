#include "game/GamePanels.h"

#include "DataMgrSrc/NetworkMgr.h"
#include "engine/2d/Label.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/ui/Button.h"
#include "game/panels/GameBankLayer.h"
#include "game/panels/GameClearLayer.h"
#include "game/panels/GameHelpLayer.h"
#include "game/panels/GameSettingLayer.h"

namespace {

constexpr int kTagLeave = 24;

const char* titleOf(int tag) {
    switch (tag) {
    case 21:
        return "银行";
    case 22:
        return "帮助";
    case 23:
        return "设置";
    default:
        return "";
    }
}

eng::ui::Button* addButton(eng::Node* parent, const char* normal, const char* pressed, int tag,
                           const eng::Vec2& at, std::function<void()> act) {
    eng::ui::Button* button = eng::ui::Button::create(normal, pressed);
    button->setPosition(at);
    // Acts on ENDED alone, so a press that is cancelled does nothing. The listener owns the
    // action, which therefore lives as long as the button does.
    button->addTouchEventListener([act = std::move(act)](eng::Ref*, eng::ui::Widget::TouchEventType type) {
        if (type == eng::ui::Widget::TouchEventType::ENDED) act();
    });
    parent->addChild(button, 1, tag);
    return button;
}

} // namespace

eng::Node* makeGamePanel(int tag) {
    switch (tag) {
    case 21:
        return GameBankLayer::create();
    case 22:
        return GameHelpLayer::create();
    case 23:
        return GameSettingLayer::create();
    case kTagLeave:
        return GameClearLayer::create();
    default:
        return nullptr;
    }
}

eng::Node* makePlaceholderPanel(int tag) {
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    eng::Layer* panel = eng::Layer::create();
    // An invisible button over the whole sea takes the touches beneath the panel.
    eng::ui::Button* backdrop = eng::ui::Button::create();
    // A button without a picture has no useful size of its own; it is stretched to the visible
    // area so that touches anywhere hit it.
    backdrop->setScale9Enabled(true);
    backdrop->setContentSize(visible);
    backdrop->setPosition(eng::Vec2(visible.width / 2, visible.height / 2));
    panel->addChild(backdrop, 0, kTagPanelBackdrop);

    // The leave stand-in shows the settlement's own background, which carries its title; the others a
    // plain frame with their name.
    eng::Sprite* frame =
        eng::Sprite::create(tag == kTagLeave ? "game_res/im_clear_bg.png" : "game_res/im_pop_bg.png");
    // An empty sprite keeps a parent for the buttons when the picture is missing. Its size is
    // zero, so the scaling below is skipped.
    if (!frame) frame = eng::Sprite::create();
    frame->setPosition(eng::Vec2(visible.width / 2, visible.height / 2));
    panel->addChild(frame, 1, kTagPanelFrame);
    // This is the unscaled size, and the children are placed in those coordinates. On a frame 300
    // wide the close button sits at x 264, which the scale of 2 shows 528 from the left edge.
    const eng::Size size = frame->getContentSize();
    if (tag != kTagLeave) {
        // The small frame stretched to a panel's size; its children keep their own proportions.
        if (size.width > 0 && size.height > 0) frame->setScale(2.0f);
        eng::Label* title = eng::Label::createWithSystemFont(titleOf(tag), "Arial", 18);
        title->setPosition(eng::Vec2(size.width / 2, size.height / 2));
        frame->addChild(title);
    }

    // A plain pointer that does not retain the panel. The buttons holding it are inside the panel,
    // and a retaining capture would keep the panel alive through its own children.
    eng::Node* weak = panel;
    addButton(frame, "setting_res/bt_close_0.png", "setting_res/bt_close_1.png", kTagPanelClose,
              eng::Vec2(size.width - 36, size.height - 20), [weak] { weak->removeFromParent(); });
    if (tag == kTagLeave) {
        // Quit sends the request and leaves the panel open; return closes it and sends nothing.
        addButton(frame, "game_res/bt_quit_game_0.png", "game_res/bt_quit_game_1.png", kTagPanelQuit,
                  eng::Vec2(size.width / 2 - 134, 70), [] { NetworkMgr::getInstance()->sendLeaveGame(); });
        addButton(frame, "game_res/bt_return_game_0.png", "game_res/bt_return_game_1.png", kTagPanelReturn,
                  eng::Vec2(size.width / 2 + 134, 70), [weak] { weak->removeFromParent(); });
    }
    return panel;
}
