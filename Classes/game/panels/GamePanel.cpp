/*
 * Gives the fishing game's popups their shared building blocks and their way of closing. The
 * helpers that create a shield, background, button or digit label attach it to its parent and
 * return it, so the caller can adjust it further. The shield goes in at z-order 0 by default and
 * the background at 1, which puts a panel's content above the layer that takes the touches.
 */
#include "game/panels/GamePanel.h"

#include "engine/2d/Label.h"
#include "engine/2d/Scale9Sprite.h"
#include "engine/base/Director.h"
#include "engine/ui/Button.h"

using eng::ui::Widget;

void GamePanel::closeSelf() {
    // The hook may drop the last reference the parent held.
    eng::RefPtr<GamePanel> keep(this);
    // The hook runs from a copy, so it may call setOnClosed() on this panel without destroying the
    // function that is running.
    std::function<void()> onClosed = m_onClosed;
    removeFromParent();
    if (onClosed) onClosed();
}

eng::Vec2 GamePanel::visibleCentre() {
    const eng::Director* director = eng::Director::getInstance();
    const eng::Size visible = director->getVisibleSize();
    return director->getVisibleOrigin() + eng::Vec2(visible.width / 2, visible.height / 2);
}

eng::Vec2 GamePanel::catalogueCell(int type, float top, float columnStep, float firstRow, float column4Shift,
                                   float lastRow) {
    // With a step of 175, a first row at 112 and no shift, type 9 is row 1, column 4: x 110 + 4 *
    // 175 = 810, and 112 + 74 = 186 below the top. Type 17 gets x 110 + 2 * 190 + 40 = 530.
    // Callers must keep the type within 0 to 17.
    if (type < 15) {
        const int row = type / 5, column = type % 5;
        return eng::Vec2(110 + columnStep * static_cast<float>(column) + (column == 4 ? column4Shift : 0),
                         top - firstRow - 74 * static_cast<float>(row));
    }
    const int i = type - 15;
    return eng::Vec2(110 + 190 * static_cast<float>(i) + (type == 17 ? 40 : 0), top - lastRow);
}

eng::ui::Button* GamePanel::addTouchShield(eng::Node* parent, int z) {
    eng::ui::Button* shield = eng::ui::Button::create();
    // This comes before setContentSize() because a widget that adapts to its content takes its
    // size from its picture, and this button has none.
    shield->ignoreContentAdaptWithSize(false);
    shield->setContentSize(eng::Director::getInstance()->getVisibleSize());
    shield->setPressedActionEnabled(false);
    shield->setPosition(visibleCentre());
    parent->addChild(shield, z);
    return shield;
}

eng::Node* GamePanel::addPopBackground(const eng::Size& size, int tag) {
    eng::Scale9Sprite* bg = eng::Scale9Sprite::create(eng::Rect(67, 94, 25, 5), "game_res/im_pop_bg.png");
    // Without its picture the popup still has its size and its parts: nothing is drawn behind them.
    if (!bg) bg = eng::Scale9Sprite::create();
    bg->setPreferredSize(size);
    bg->setPosition(visibleCentre());
    addChild(bg, 1, tag);
    return bg;
}

eng::ui::Button* GamePanel::addButton(eng::Node* parent, const std::string& normal,
                                      const std::string& pressed, const eng::Vec2& at, int tag,
                                      std::function<void(eng::Ref*)> handler) {
    eng::ui::Button* button = eng::ui::Button::create(normal, pressed);
    button->setPosition(at);
    button->addTouchEventListener(
        [handler = std::move(handler)](eng::Ref* sender, Widget::TouchEventType type) {
            // The other touch phases are dropped here, so a touch that is cancelled never reaches
            // the handler.
            if (type == Widget::TouchEventType::ENDED) handler(sender);
        });
    parent->addChild(button, 1, tag);
    return button;
}

eng::Label* GamePanel::addDigits(eng::Node* parent, const std::string& file, int w, int h,
                                 const std::string& text, const eng::Vec2& at, int tag) {
    // A character's glyph is found by its distance from '0', so ':' picks the eleventh cell of the
    // strip and '<' the thirteenth.
    eng::Label* label = eng::Label::createWithCharMap(file, w, h, '0');
    label->setString(text);
    label->setAnchorPoint(eng::Vec2(0, 0.5f));
    label->setPosition(at);
    parent->addChild(label, 1, tag);
    return label;
}
