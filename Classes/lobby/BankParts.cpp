/*
 * Builds widgets for the bank's views and finds them again later. A part is addressed by two tags,
 * first the view's tag in the panel and then the part's tag in that view. Each builder hands its
 * node to the parent with addChild, so what a box holds can be read later through boxText with
 * nothing but the panel and the tags.
 */
#include "lobby/BankParts.h"

#include "common/NodeParts.h"
#include "engine/2d/Label.h"
#include "engine/2d/Node.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Text.h"

#include <tuple>

namespace bankparts {

eng::ui::EditBox* addBox(eng::ui::EditBoxDelegate* delegate, eng::Node* view, int tag, float width,
                         const eng::Vec2& leftMiddle, Entry entry, int maxLength) {
    eng::ui::EditBox* b = eng::ui::EditBox::create(eng::Size(width, 47), "bank_res/edit_frame.png");
    b->setAnchorPoint(eng::Vec2(0, 0.5f));
    b->setPosition(leftMiddle);
    b->setFontSize(28);
    if (maxLength > 0) b->setMaxLength(maxLength);
    // An Entry::Text box passes both branches by and keeps the edit box's own defaults.
    if (entry == Entry::Password) {
        b->setInputFlag(eng::ui::EditBox::InputFlag::PASSWORD);
        b->setPlaceHolder(kPasswordHint);
    } else if (entry == Entry::Digits) {
        b->setInputMode(eng::ui::EditBox::InputMode::NUMERIC);
    }
    b->setDelegate(delegate);
    view->addChild(b, 1, tag);
    return b;
}

// Captions left at the default tag -1 share it, so one that must be found through part needs a tag
// of its own.
void addCaption(eng::Node* parent, const std::string& text, float right, float y, float size,
                const eng::Color3B& colour, int tag) {
    eng::ui::Text* t = eng::ui::Text::create(text, kFont, size);
    t->setAnchorPoint(eng::Vec2(1, 0.5f));
    t->setPosition(eng::Vec2(right, y));
    t->setColor(colour);
    parent->addChild(t, 1, tag);
}

void addFigureRow(eng::Node* view, float y, int coinsTag, const std::string& coins, int insureTag,
                  const std::string& insure) {
    addPicture(view, "bank_res/im_gold.png", eng::Vec2(70, y));
    addPicture(view, "bank_res/im_arrow.png", eng::Vec2(370, y));
    addPicture(view, "bank_res/im_money.png", eng::Vec2(470, y));
    // The first element spells out std::tuple so that the second brace list can convert to the
    // same type. A label starts 45 to the right of its picture (70 to 115, 470 to 515); at 180
    // wide the coins end at 295, before the arrow at 370.
    for (const auto& [tag, text, x] : {std::tuple{coinsTag, &coins, 115.0f}, {insureTag, &insure, 515.0f}}) {
        eng::Label* l = eng::Label::createWithSystemFont(
            *text, kFont, 25, eng::Size(180, 30), eng::TextHAlignment::LEFT, eng::TextVAlignment::CENTER);
        l->setColor(eng::Color3B::YELLOW);
        l->setAnchorPoint(eng::Vec2(0, 0.5f));
        l->setPosition(x, y);
        view->addChild(l, 1, tag);
    }
}

// Part tags need to differ only within one view, since the view is looked up first. The panel
// itself must not be null.
eng::Node* part(const eng::Node* panel, int viewTag, int tag) {
    eng::Node* v = panel->getChildByTag(viewTag);
    return v ? v->getChildByTag(tag) : nullptr;
}

// The cast turns a missing view, a missing part and a part of another type alike into null, so a
// caller cannot tell these from a box left blank.
std::string boxText(const eng::Node* panel, int viewTag, int tag) {
    const auto* b = dynamic_cast<const eng::ui::EditBox*>(part(panel, viewTag, tag));
    return b ? b->getText() : std::string();
}

} // namespace bankparts
