/*
 * Supplies the bank forms with their input checks and the widgets they are built from. Each check
 * returns the message for the first fault it meets, or an empty string when the input passes, so
 * the order of the tests decides what the player reads. The builders attach boxes, captions and
 * figures to a view under the caller's tags. part() and boxText() later find them again by the
 * view's tag and the widget's own.
 */
#include "common/BankParts.h"

#include <cinttypes>
#include <cstdio>

#include "common/AmountText.h"
#include "common/NodeParts.h"
#include "common/QVHelpers.h"
#include "engine/2d/Label.h"
#include "engine/2d/Node.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Text.h"

#include <tuple>

namespace bankparts {

namespace {

// `format` must contain exactly one %s and no other conversion. A result longer than 159 bytes is
// cut.
std::string formatted(const char* format, const std::string& name) {
    char text[160];
    std::snprintf(text, sizeof text, format, name.c_str());
    return text;
}

} // namespace

std::string passwordFault(const std::string& text, const std::string& name) {
    const int length = strLength(text);
    // Emptiness comes first because an empty text would otherwise be reported as too short.
    // Lengths of 6 and 32 both pass.
    if (length == 0) return formatted("%s不能为空，请重新输入", name);
    if (length < 6) return formatted("%s长度小于6位，请重新输入", name);
    if (length > 32) return formatted("%s长度超过32位，请重新输入", name);
    if (text.find(' ') != std::string::npos) return formatted("%s中不能有空格，请重新输入", name);
    return {};
}

std::string openFault(const std::string& password, const std::string& confirmation) {
    if (std::string fault = passwordFault(password, "密码"); !fault.empty()) return fault;
    if (std::string fault = passwordFault(confirmation, "确认密码"); !fault.empty()) return fault;
    // The two are compared after each has passed on its own, so a confirmation that is too short
    // is reported as such and not as a mismatch.
    if (password != confirmation) return "两次输入的密码不一致";
    return {};
}

std::string saveFault(const std::string& amount, int64_t coins) {
    if (amount.empty()) return "请输入存入金额";
    const int64_t value = parseAmount(amount);
    // The box takes digits only, so nothing below zero is typed; one set otherwise counts as nothing.
    if (value <= 0) return "存款不能为0，请重新输入";
    // Saving the full balance is allowed. An amount beyond 64 bits is read as INT64_MAX, so with
    // 500 coins a row of twenty nines is refused here instead of wrapping to a small number.
    if (value > coins) return "存款不能大于你的金币值";
    return {};
}

std::string takeFault(const std::string& amount, int64_t insure, const std::string& password) {
    if (amount.empty()) return "请输入取出金额";
    const int64_t value = parseAmount(amount);
    if (value <= 0) return "取款不能为0，请重新输入";
    if (value > insure) return "取款不能大于你的银行金币值";
    // The password is examined last, so a wrong amount is reported even while the password box is
    // still empty.
    return passwordFault(password, "银行密码");
}

std::string transferFault(const std::string& receiver, int kind, const std::string& amount,
                          const std::string& password) {
    if (receiver.empty()) return "赠送玩家不能为空";
    // The longest receiver accepted is 31, one less than the password limit. Every kind other than
    // kByNickname gets the wording for an ID.
    if (strLength(receiver) >= 32)
        return kind == kByNickname ? "输入昵称过长，请重新输入" : "输入ID过长，请重新输入";
    if (amount.empty()) return "请输入赠送金额";
    return passwordFault(password, "银行密码");
}

std::string feeNotice(uint16_t feePerMille) {
    char text[160];
    // The fee is printed as it comes, in thousandths: 5 reads as 5‰. The ‰ sign is a character of
    // its own and needs no escaping in the format.
    std::snprintf(text, sizeof text, "温馨提示：存入游戏币免手续费，取出将扣除%d‰手续费", feePerMille);
    return text;
}

eng::ui::EditBox* addBox(eng::ui::EditBoxDelegate* delegate, eng::Node* view, int tag, float width,
                         const eng::Vec2& leftMiddle, Entry entry, int maxLength) {
    eng::ui::EditBox* b = eng::ui::EditBox::create(eng::Size(width, 47), "bank_res/edit_frame.png");
    b->setAnchorPoint(eng::Vec2(0, 0.5f));
    b->setPosition(leftMiddle);
    b->setFontSize(28);
    // A maxLength of zero or less leaves the box's own limit in place.
    if (maxLength > 0) b->setMaxLength(maxLength);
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

void addCaption(eng::Node* parent, const std::string& text, float right, float y, float size,
                const eng::Color3B& colour, int tag) {
    eng::ui::Text* t = eng::ui::Text::create(text, kFont, size);
    // Anchored at the right edge, captions of different lengths end at the same x and grow to the
    // left.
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
    // Each figure starts 45 to the right of its picture: 115 beside the one at 70, 515 beside the
    // one at 470. The tuples hold pointers, so the strings are not copied.
    for (const auto& [tag, text, x] : {std::tuple{coinsTag, &coins, 115.0f}, {insureTag, &insure, 515.0f}}) {
        eng::Label* l = eng::Label::createWithSystemFont(
            *text, kFont, 25, eng::Size(180, 30), eng::TextHAlignment::LEFT, eng::TextVAlignment::CENTER);
        l->setColor(eng::Color3B::YELLOW);
        l->setAnchorPoint(eng::Vec2(0, 0.5f));
        l->setPosition(x, y);
        view->addChild(l, 1, tag);
    }
}

// Looks exactly two levels down, so the widget must be a direct child of the view. `panel` must
// not be null, while an absent view or widget gives null.
eng::Node* part(const eng::Node* panel, int viewTag, int tag) {
    eng::Node* v = panel->getChildByTag(viewTag);
    return v ? v->getChildByTag(tag) : nullptr;
}

std::string boxText(const eng::Node* panel, int viewTag, int tag) {
    // The cast gives null both for an absent widget and for one that is not an edit box. Either
    // way the result is empty text, which the checks above treat like an empty box.
    const auto* b = dynamic_cast<const eng::ui::EditBox*>(part(panel, viewTag, tag));
    return b ? b->getText() : std::string();
}

} // namespace bankparts
