/*
 * Fills the share popup from one table and passes the touched button's target name to the host.
 * init lays out a picture and a button for each row, and touchEvent turns the button's tag back
 * into a name through targetOf, which reads the same table. A new target therefore takes one more
 * row and a tag of its own.
 */
#include "lobby/ShareLayout.h"

#include "app/HostBridge.h"
#include "engine/2d/Sprite.h"
#include "engine/ui/Button.h"
#include "lobby/RoomBottomLayer.h"

using eng::ui::Widget;

namespace {

struct Target {
    int tag;
    const char* name;
    const char* button;
    const char* picture;
    // A fraction keeps the columns in place for any picture width: on a background 800 wide, 0.25
    // and 0.75 give 200 and 600.
    float across; // of the background's width
};
constexpr Target kTargets[] = {
    {ShareLayout::kTagKQ, "KQ", "share_res/share_kq.png", "share_res/img_kq.png", 0.25f},
    {ShareLayout::kTagOrbly, "Orbly", "share_res/share_orbly.png", "share_res/img_orbly.png", 0.75f},
};
constexpr float kPictureAbove = 50; // from the middle of the background
constexpr float kButtonBelow = 100;

} // namespace

const char* ShareLayout::targetOf(int tag) {
    for (const Target& t : kTargets)
        if (t.tag == tag) return t.name;
    return nullptr;
}

ShareLayout* ShareLayout::create() {
    return eng::createRef<ShareLayout>();
}

bool ShareLayout::init() {
    if (!eng::Layer::init()) return false;
    // The layout below measures the background, so it has to exist before the loop runs.
    if (!buildPopup("share_res/share_bg.png", "share_res/bt_close_", 80, 25)) return false;
    eng::Sprite* bg = background();
    const eng::Size size = bg->getContentSize();
    for (const Target& t : kTargets) {
        const float x = size.width * t.across;
        if (eng::Sprite* picture = eng::Sprite::create(t.picture)) {
            picture->setPosition(x, size.height / 2 + kPictureAbove);
            bg->addChild(picture);
        }
        eng::ui::Button* button = eng::ui::Button::create(t.button);
        button->setPosition(eng::Vec2(x, size.height / 2 - kButtonBelow));
        button->addTouchEventListener(
            [this](eng::Ref* sender, Widget::TouchEventType type) { touchEvent(sender, type); });
        bg->addChild(button, 0, t.tag);
    }
    return true;
}

void ShareLayout::touchEvent(eng::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* node = dynamic_cast<eng::Node*>(sender);
    if (!node) return;
    // A tag outside the table gives null, and the host is then not called.
    if (const char* target = targetOf(node->getTag())) HostBridge::getInstance()->share(target);
}

void registerSharePanel() {
    RoomBottomLayer::setPanelMaker(RoomBottomLayer::kPanelShare, [] { return ShareLayout::create(); });
}
