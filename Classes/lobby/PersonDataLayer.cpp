/*
 * Shows the player's own data in an info view and a password view, and sends changes of nickname,
 * gender and passwords to the login server. A change passes a decide function and goAhead before
 * its send method runs. m_nPending then names the change under way, because the replies are
 * shared, and the m_sent fields hold what the session is to take over. The session's nickname,
 * gender and login password change only on a success reply; a failure leaves them as they were.
 */
#include "lobby/PersonDataLayer.h"

#include <cinttypes>
#include <cstdio>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/SavedAccounts.h"
#include "app/DesktopHostBridge.h"
#include "app/HostBridge.h"
#include "common/HeaderRequest.h"
#include "common/ModeLayer.h"
#include "common/QVHelpers.h"
#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "lobby/BankLayer.h"
#include "lobby/LobbyRequests.h"
#include "lobby/RoomBottomLayer.h"
#include "net/ReadReply.h"
#include "protocol/LoginRecords.h"
#include "protocol/PersonDataRecords.h"

using eng::ui::EditBox;
using eng::ui::Widget;

namespace {

constexpr const char* kFont = "Arial-BoldMT";
constexpr size_t kAccountShown = 15; // bytes
const eng::Color4B kCyan(125, 211, 224, 255);
const eng::Color4B kYellow(255, 255, 0, 255);

constexpr const char* kMaleYes = "info_res/bt_check_yes.png";
constexpr const char* kMaleNo = "info_res/bt_check_no.png";

// Returns the label after adding it, so that a caller can measure it; infoinit places each value
// behind its caption that way.
eng::Label* text(eng::Node* parent, const std::string& s, float size, const eng::Vec2& at,
                 const eng::Vec2& anchor, const eng::Color4B& colour = eng::Color4B(255, 255, 255, 255)) {
    eng::Label* l = eng::Label::createWithSystemFont(s, kFont, size);
    l->setAnchorPoint(anchor);
    l->setPosition(at);
    l->setTextColor(colour);
    parent->addChild(l);
    return l;
}

PersonDataLayer::Decision refuse(const char* title, const std::string& message) {
    return {PersonDataLayer::Outcome::Refuse, title, message};
}

// The rows of the password view: column, row, placeholder.
struct PassBox {
    int tag;
    int column; // 0 login, 1 bank
    int row;
};
// passinit places the boxes from this table, and touchEvent finds them again by tag, so a tag has
// to be unique within the view.
constexpr PassBox kPassBoxes[] = {
    {PersonDataLayer::kTagLoginOld, 0, 0},     {PersonDataLayer::kTagLoginNew, 0, 1},
    {PersonDataLayer::kTagLoginConfirm, 0, 2}, {PersonDataLayer::kTagBankOld, 1, 0},
    {PersonDataLayer::kTagBankNew, 1, 1},      {PersonDataLayer::kTagBankConfirm, 1, 2},
};

} // namespace

std::string PersonDataLayer::checkStrlength(const std::string& s, const std::string& name) {
    // The bank's rule: the panel changes the bank password too.
    return BankLayer::passwordFault(s, name);
}

// The order of the rules counts. A visitor is refused first; an unchanged name is nothing to send,
// even if it would break the length rule; an emptied box is restored instead of being reported as
// too short. Length is taken with strLength, not in bytes, so a Chinese name is not measured by
// its UTF-8 size.
PersonDataLayer::Decision PersonDataLayer::decideNickname(int loginKind, const std::string& s,
                                                          const std::string& current) {
    if (loginKind == Load_Visitor) return refuse("提示", "游客登录无法修改个人资料");
    if (s == current) return {Outcome::Nothing, "", ""};
    if (s.empty()) return {Outcome::Restore, "", ""};
    const int length = strLength(s);
    if (length < personmsg::kNicknameMin || length > personmsg::kNicknameMax)
        return refuse("系统提示", "请输入6～32位字符");
    if (s.find(' ') != std::string::npos) return refuse("系统提示", "昵称中请不要输入空格字符,请重新输入");
    return {};
}

// Both values are compared as yes or no: a tap on male (1) with 2 stored is no change and sends
// nothing.
PersonDataLayer::Decision PersonDataLayer::decideGender(int loginKind, uint8_t toggled, uint8_t current) {
    if (loginKind == Load_Visitor) return refuse("提示", "游客登录无法修改个人资料");
    // Any non-zero gender is male.
    if ((toggled != 0) == (current != 0)) return {Outcome::Nothing, "", ""};
    return {};
}

namespace {

// Each text is checked by itself before any are compared, and the first fault is reported under
// the name of its box. If all three are well formed and the new password equals the old while the
// confirmation differs, the answer is that the new one is the same as the old, not that the two
// entries differ.
PersonDataLayer::Decision decidePass(const std::string& old, const std::string& next,
                                     const std::string& confirmation, const char* oldName,
                                     const char* newName, const char* confirmName) {
    // The pairs hold pointers, so the list makes no copies of the passwords.
    for (const auto& [s, name] : {std::pair{&old, oldName}, {&next, newName}, {&confirmation, confirmName}})
        if (std::string fault = PersonDataLayer::checkStrlength(*s, name); !fault.empty())
            return refuse("提示", fault);
    if (next == old) return refuse("提示", "新密码与原密码相同，请重新输入");
    if (next != confirmation) return refuse("提示", "两次输入的密码不一致,请重新输入");
    return {};
}

} // namespace

// Every kind but Load_Normal is refused here, visitors included, although touchEvent already stops
// those at the tab.
PersonDataLayer::Decision PersonDataLayer::decideLoginPass(int loginKind, const std::string& old,
                                                           const std::string& next,
                                                           const std::string& confirmation) {
    if (loginKind != Load_Normal) return refuse("提示", "使用第三方登录无法修改登录密码");
    return decidePass(old, next, confirmation, "登录密码", "登录新密码", "登录确认密码");
}

// The login kind is not asked for: a third-party login may change its bank password, and visitors
// are turned away at the tab in touchEvent.
PersonDataLayer::Decision PersonDataLayer::decideBankPass(const std::string& old, const std::string& next,
                                                          const std::string& confirmation) {
    return decidePass(old, next, confirmation, "银行密码", "银行新密码", "银行确认密码");
}

// Up to 15 bytes are shown whole; 16 plain letters become the first 15 and three dots.
std::string PersonDataLayer::accountText(const std::string& account) {
    if (account.size() <= kAccountShown) return account;
    // Cut between characters: half a character would show as a broken glyph.
    size_t cut = kAccountShown;
    // account[cut] is the first byte left out, and a continuation byte there means the cut splits
    // a character. For "a" and five three-byte characters, 16 bytes in all, byte 15 is the last of
    // the fifth character; cut steps back to 13, which keeps "a" and four characters.
    while (cut > 0 && (static_cast<uint8_t>(account[cut]) & 0xC0) == 0x80)
        --cut;
    return account.substr(0, cut) + "...";
}

// The gate in front of the sends: a refusal shows its own popup, so callers just return on false.
// Nothing and Restore pass without a word, and putting the old text back is left to the caller,
// which has the edit box.
bool PersonDataLayer::goAhead(const Decision& d) {
    if (d.outcome == Outcome::Refuse) HallDataMgr::getInstance()->AddpopLayer(d.title, d.text, MODE_ENSURE);
    return d.outcome == Outcome::Send;
}

PersonDataLayer* PersonDataLayer::create() {
    return eng::createRef<PersonDataLayer>();
}

bool PersonDataLayer::init() {
    if (!LobbyPanel::init()) return false;
    m_nPending = kNone;
    // The panel works on its own copy of the gender; the session's copy waits for the server's
    // consent.
    m_cbGender = HallDataMgr::getInstance()->m_cbGender;
    buildFrame("info_res/txt_info.png", 120);
    // A reply that cannot be read still ends the request it answers.
    listen(loginmsg::kUserFaceInfoReply,
           [this](const std::optional<loginmsg::UserFaceInfoReply>& r) { userFaceinfoResult(r); });
    // Nickname, gender and both password changes are answered by this pair of replies, so
    // m_nPending has to tell which one was asked for.
    listen(loginmsg::kOperateSuccess,
           [this](const std::optional<loginmsg::OperateReply>& r) { operatesuccessResult(r); });
    listen(loginmsg::kOperateFailure,
           [this](const std::optional<loginmsg::OperateReply>& r) { operatefailureResult(r); });

    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    // At a visible width of 1136 the scale is 1 and each tab's inner edge is 165 from the middle;
    // at 1420 it is 1.25 and the edge is at 206.25. The tabs are anchored at those inner edges, so
    // they widen outwards.
    const float scaleX = visible.width / 1136;
    const float tabY = visible.height - 190;
    auto handler = [this](eng::Ref* sender, Widget::TouchEventType type) { touchEvent(sender, type); };

    eng::ui::Button* info = eng::ui::Button::create("info_res/bt_info_1.png");
    info->setAnchorPoint(eng::Vec2(1, 0.5f));
    info->setPosition(eng::Vec2(visible.width / 2 - 165 * scaleX, tabY));
    info->setScaleX(scaleX);
    info->addTouchEventListener(handler);
    addChild(info, 2, kTagInfoTab);

    eng::ui::Button* pass =
        eng::ui::Button::create("info_res/bt_modify_pass_0.png", "info_res/bt_modify_pass_1.png");
    pass->setAnchorPoint(eng::Vec2(0, 0.5f));
    pass->setPosition(eng::Vec2(visible.width / 2 + 165 * scaleX, tabY));
    pass->setScaleX(scaleX);
    pass->addTouchEventListener(handler);
    addChild(pass, 2, kTagPassTab);

    // Both tabs have to be children by now: showTabs looks them up by tag and does nothing if
    // either is absent.
    showTabs(true);
    infoinit();
    return true;
}

// The tab of the view on show wears its lit picture and takes no touches; the other is the one
// that can be pressed.
void PersonDataLayer::showTabs(bool infoShown) {
    auto* info = static_cast<eng::ui::Button*>(getChildByTag(kTagInfoTab));
    auto* pass = static_cast<eng::ui::Button*>(getChildByTag(kTagPassTab));
    if (!info || !pass) return;
    info->loadTextureNormal(infoShown ? "info_res/bt_info_1.png" : "info_res/bt_info_0.png");
    info->setTouchEnabled(!infoShown);
    pass->loadTextureNormal(infoShown ? "info_res/bt_modify_pass_0.png" : "info_res/bt_modify_pass_1.png");
    pass->setTouchEnabled(infoShown);
}

// Returns a new, empty view for the caller to fill, or null when the view exists and only had to
// be made visible again. So each view is filled once: text typed into its boxes survives a change
// of tab, and the labels keep the figures read when it was built.
eng::Node* PersonDataLayer::showView(int tag, int otherTag, const eng::Size& size) {
    if (eng::Node* other = getChildByTag(otherTag)) other->setVisible(false);
    if (eng::Node* existing = getChildByTag(tag)) {
        existing->setVisible(true);
        return nullptr;
    }
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    eng::ui::Layout* view = eng::ui::Layout::create();
    view->setContentSize(size);
    view->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    view->setPosition(eng::Vec2(visible.width / 2, visible.height / 2 - 80));
    addChild(view, 2, tag);
    return view;
}

void PersonDataLayer::infoinit() {
    eng::Node* view = showView(kTagInfoView, kTagPassView, eng::Size(690, 335));
    if (!view) return;
    HallDataMgr* s = HallDataMgr::getInstance();
    const float h = view->getContentSize().height;
    auto handler = [this](eng::Ref* sender, Widget::TouchEventType type) { touchEvent(sender, type); };

    // The avatar in its frame, the upload button below.
    eng::Sprite* frame = eng::Sprite::create("info_res/im_head_bg.png");
    if (!frame) frame = eng::Sprite::create();
    frame->setAnchorPoint(eng::Vec2(0, 1));
    frame->setPosition(eng::Vec2(40, h - 10));
    view->addChild(frame, 0, kTagHeadFrame);
    // Kept in m_pAvatar so that userFaceinfoResult can put an uploaded face on it.
    m_pAvatar = HeaderRequest::createwithFaceID(s->m_wFaceID, s->m_wCustomID, s->m_dwUserID);
    m_pAvatar->setHeadSize(190);
    m_pAvatar->setPosition(eng::Vec2(frame->getContentSize().width / 2, frame->getContentSize().height / 2));
    frame->addChild(m_pAvatar);
    eng::ui::Button* upload =
        eng::ui::Button::create("info_res/bt_uploading_0.png", "info_res/bt_uploading_1.png");
    upload->setPosition(eng::Vec2(140, 50));
    upload->addTouchEventListener(handler);
    view->addChild(upload, 0, kTagUpload);

    const char* captions[] = {"帐号：", "昵称：",       "I  D：",      "性别：",
                              "珠豆：", "携带游戏币：", "银行游戏币："};
    // One index ties a caption to its valueX and rowY entries, so inserting a row means
    // renumbering the uses below. Each value starts where its own caption ends, which is why the
    // captions are made first.
    float valueX[7];
    for (int i = 0; i < 7; ++i) {
        eng::Label* c = text(view, captions[i], 30, eng::Vec2(308, h - 24 - 45 * i), eng::Vec2(0, 0.5f));
        valueX[i] = 308 + c->getContentSize().width;
    }
    // With the view 335 high, row 0 lies at y 311 and row 6 at y 41, the same heights as the
    // captions got in the loop.
    auto rowY = [h](int i) { return h - 24 - 45.f * i; };
    // The largest double printed with two decimals takes 312 characters, 313 with a minus sign, so
    // 400 holds any finite figure.
    char figure[400];

    text(view, accountText(s->m_pAccountData.m_Accounts), 30, eng::Vec2(valueX[0], rowY(0)),
         eng::Vec2(0, 0.5f), kCyan);

    EditBox* nickname = EditBox::create(eng::Size(267, 50), "info_res/im_modifyname_frame.png");
    nickname->setAnchorPoint(eng::Vec2(0, 0.5f));
    nickname->setPosition(eng::Vec2(valueX[1], rowY(1)));
    nickname->setFontSize(24);
    nickname->setReturnType(EditBox::KeyboardReturnType::DONE);
    nickname->setText(s->m_pAccountData.m_Nickname);
    // As delegate the panel hears both the end of editing and Return; either can save the
    // nickname.
    nickname->setDelegate(this);
    view->addChild(nickname, 0, kTagNickname);

    std::snprintf(figure, sizeof figure, "%d", static_cast<int32_t>(s->m_dwKindID));
    text(view, figure, 30, eng::Vec2(valueX[2], rowY(2)), eng::Vec2(0, 0.5f), kCyan);

    for (int i = 0; i < 2; ++i) {
        eng::ui::Button* toggle = eng::ui::Button::create(kMaleNo);
        toggle->setAnchorPoint(eng::Vec2(0, 0.5f));
        toggle->setPosition(eng::Vec2(valueX[3] + 130.f * i, rowY(3)));
        toggle->addTouchEventListener(handler);
        view->addChild(toggle, 0, i == 0 ? kTagMale : kTagFemale);
        text(view, i == 0 ? "男" : "女", 30, eng::Vec2(valueX[3] + 130.f * i + 46, rowY(3)),
             eng::Vec2(0, 0.5f));
    }
    // Comes after the loop, because the toggles are found by tag; until then both wear the
    // unchecked picture.
    showToggles(m_cbGender);

    std::snprintf(figure, sizeof figure, "%0.2f", s->m_Bean);
    text(view, figure, 30, eng::Vec2(valueX[4], rowY(4)), eng::Vec2(0, 0.5f), kYellow);
    std::snprintf(figure, sizeof figure, "%" PRId64, s->ownCoins());
    text(view, figure, 30, eng::Vec2(valueX[5], rowY(5)), eng::Vec2(0, 0.5f), kYellow);
    std::snprintf(figure, sizeof figure, "%" PRId64, s->m_UserInsure);
    text(view, figure, 30, eng::Vec2(valueX[6], rowY(6)), eng::Vec2(0, 0.5f), kYellow);
}

void PersonDataLayer::passinit() {
    eng::Node* view = showView(kTagPassView, kTagInfoView, eng::Size(775, 320));
    if (!view) return;
    const float w = view->getContentSize().width, h = view->getContentSize().height;
    auto handler = [this](eng::Ref* sender, Widget::TouchEventType type) { touchEvent(sender, type); };

    if (eng::Sprite* line = eng::Sprite::create("info_res/im_line.png")) {
        line->setPosition(eng::Vec2(w / 2, h / 2));
        view->addChild(line);
    }
    const char* headings[] = {"info_res/txt_modify_loginpass.png", "info_res/txt_modify_bankpass.png"};
    const char* rows[] = {"原密码：", "新密码：", "确认新密码："};
    const char* firstHolder[] = {" 请输入登录密码", " 请输入银行密码"};
    // The right column keeps clear of the divider: its longest caption would touch it.
    auto columnLeft = [w](int column) { return column == 0 ? 0.f : w / 2 + 12; };
    for (int column = 0; column < 2; ++column) {
        const float left = columnLeft(column);
        if (eng::Sprite* heading = eng::Sprite::create(headings[column])) {
            // The right column is shifted by 12, so half of that is taken off to centre the
            // heading in what is left: with w 775, 399.5 + 193.75 - 6 = 587.25, midway between
            // 399.5 and 775. The save button below uses the same sum.
            heading->setPosition(eng::Vec2(left + w / 4 - 6 * column, h - 24));
            view->addChild(heading);
        }
        for (int row = 0; row < 3; ++row)
            text(view, rows[row], 28, eng::Vec2(left + 165, h - 84 - 52.f * row), eng::Vec2(1, 0.5f));
        eng::ui::Button* save = eng::ui::Button::create("info_res/bt_save_0.png", "info_res/bt_save_1.png");
        save->setPosition(eng::Vec2(left + w / 4 - 6 * column, 40));
        save->addTouchEventListener(handler);
        view->addChild(save, 0, column == 0 ? kTagSaveLogin : kTagSaveBank);
    }
    for (const PassBox& b : kPassBoxes) {
        EditBox* box = EditBox::create(eng::Size(211, 50), "info_res/im_modifypass_frame.png");
        box->setAnchorPoint(eng::Vec2(0, 0.5f));
        // The captions end at 165 from the column's left edge and the boxes begin at 170. With the
        // view 320 high the rows are at y 236, 184 and 132, matching the captions' heights.
        box->setPosition(eng::Vec2(columnLeft(b.column) + 170, h - 84 - 52.f * b.row));
        // These boxes get no delegate, unlike the nickname's, so Return in them sends nothing and
        // a password goes out by its save button.
        box->setInputFlag(EditBox::InputFlag::PASSWORD);
        box->setReturnType(EditBox::KeyboardReturnType::DONE);
        box->setPlaceholderFont("Arial", 20);
        box->setPlaceHolder(b.row == 0 ? firstHolder[b.column] : " 6-32位英文或数字");
        view->addChild(box, 0, b.tag);
    }
}

// Null until passinit has built the view, and for a tag in it that belongs to something other than
// an edit box.
EditBox* PersonDataLayer::getPasswordBox(int tag) const {
    eng::Node* view = getChildByTag(kTagPassView);
    return view ? dynamic_cast<EditBox*>(view->getChildByTag(tag)) : nullptr;
}

// One toggle is checked at a time: 0 checks female and any other value male. Only pictures change
// here; storing and sending are left to toggleGender.
void PersonDataLayer::showToggles(uint8_t gender) {
    eng::Node* view = getChildByTag(kTagInfoView);
    if (!view) return;
    auto* male = dynamic_cast<eng::ui::Button*>(view->getChildByTag(kTagMale));
    auto* female = dynamic_cast<eng::ui::Button*>(view->getChildByTag(kTagFemale));
    if (male) male->loadTextureNormal(gender ? kMaleYes : kMaleNo);
    if (female) female->loadTextureNormal(gender ? kMaleNo : kMaleYes);
}

// One handler serves the tabs and the buttons of both views. The parent is looked at before the
// tag, so a tag needs to be unique only among its siblings.
void PersonDataLayer::touchEvent(eng::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* node = dynamic_cast<eng::Node*>(sender);
    // A touch that ends while the panel is sliding away is ignored, so it starts no request whose
    // reply the panel would no longer hear.
    if (!node || isClosing()) return;
    HallDataMgr* s = HallDataMgr::getInstance();
    const bool inPassView = node->getParent() && node->getParent()->getTag() == kTagPassView;
    const bool inInfoView = node->getParent() && node->getParent()->getTag() == kTagInfoView;
    if (node->getParent() == this) {
        if (node->getTag() == kTagPassTab) {
            // The refusal comes before the view or the tabs change, so a visitor stays on the info
            // view.
            if (s->m_loadtype == Load_Visitor) {
                s->AddpopLayer("提示", "游客登录无法修改密码", MODE_ENSURE);
                return;
            }
            passinit();
            showTabs(false);
        } else if (node->getTag() == kTagInfoTab) {
            infoinit();
            showTabs(true);
        }
        return;
    }
    if (inInfoView && (node->getTag() == kTagMale || node->getTag() == kTagFemale)) {
        toggleGender(node->getTag() == kTagMale ? 1 : 0);
        return;
    }
    // Only an ordinary login gets as far as the host's picture chooser. m_nPending stays as it is,
    // since a new face has a reply of its own, handled in userFaceinfoResult.
    if (inInfoView && node->getTag() == kTagUpload) {
        if (s->m_loadtype == Load_Visitor)
            s->AddpopLayer("提示", "游客登录无法上传头像", MODE_ENSURE);
        else if (s->m_loadtype != Load_Normal)
            s->AddpopLayer("系统提示", "暂不支持第三方头像上传", MODE_ENSURE);
        else
            HostBridge::getInstance()->openPhoto();
        return;
    }
    if (!inPassView) return;
    // A box that is not there reads as an empty text, so the lookup's null never reaches the
    // decide functions.
    auto textOf = [this](int tag) {
        EditBox* box = getPasswordBox(tag);
        return box ? box->getText() : std::string();
    };
    if (node->getTag() == kTagSaveLogin) {
        const std::string old = textOf(kTagLoginOld), next = textOf(kTagLoginNew);
        if (!goAhead(decideLoginPass(s->m_loadtype, old, next, textOf(kTagLoginConfirm)))) return;
        sendAlterloginPass(old, next);
        m_nPending = kLoginPass;
        s->AddpopLayer("", kWaitText, MODE_WAIT_TEXT);
    } else if (node->getTag() == kTagSaveBank) {
        const std::string old = textOf(kTagBankOld), next = textOf(kTagBankNew);
        if (!goAhead(decideBankPass(old, next, textOf(kTagBankConfirm)))) return;
        sendAlterBankPass(old, next);
        m_nPending = kBankPass;
        s->AddpopLayer("", kWaitText, MODE_WAIT_TEXT);
    }
}

void PersonDataLayer::toggleGender(uint8_t gender) {
    HallDataMgr* s = HallDataMgr::getInstance();
    // The tap is measured against the session's gender, not against what the toggles show. With
    // male stored and a change to female refused, a tap on male only resets the toggles, while
    // another tap on female sends the request again.
    const Decision d = decideGender(s->m_loadtype, gender, s->m_cbGender);
    if (d.outcome == Outcome::Nothing) {
        // Back at the stored gender after a refused change: the toggles show it again.
        m_cbGender = s->m_cbGender;
        showToggles(m_cbGender);
        return;
    }
    if (!goAhead(d)) return;
    // The toggles move before the server has answered; the session's gender follows in
    // operatesuccessResult.
    m_cbGender = gender;
    showToggles(gender);
    // The request carries nickname and gender together, so the stored nickname goes with it and
    // one typed but not yet saved stays out.
    sendAlterIndividual(s->m_pAccountData.m_Nickname, m_cbGender);
    m_nPending = kGender;
    s->AddpopLayer("", kWaitText, MODE_WAIT_TEXT);
}

namespace {
const char* const kLeftNicknameSchedule = "nickname left";
} // namespace

// Leaving the nickname box does not save at once but starts a timer that calls saveLeftNickname,
// so that the touch which took the focus away can first show what it was for.
void PersonDataLayer::editBoxEditingDidEnd(EditBox* box) {
    if (!box || box->getTag() != kTagNickname || isClosing()) return;
    if (box->getText() == HallDataMgr::getInstance()->m_pAccountData.m_Nickname) return;
    // Return, which follows at once when it ended the editing, saves without waiting.
    if (!isScheduled(kLeftNicknameSchedule))
        schedule([this](float) { saveLeftNickname(); }, kLeftNicknameSchedule);
}

// Runs on each tick of that timer until it unschedules itself. The early returns before that leave
// the timer running, so the save is put off and not lost while the return button is held or
// another request is under way.
void PersonDataLayer::saveLeftNickname() {
    // A press on the return button leaves the box first; released there, it closes the panel, and the
    // change goes with it rather than waiting on a panel that is gone.
    auto* back = dynamic_cast<Widget*>(getChildByTag(kTagReturn));
    if (!isClosing() && back && back->isHighlighted()) return;
    // The press may have sent a change of its own (a gender toggle): one request at a time.
    if (!isClosing() && m_nPending != kNone) return;
    // From here on this attempt is the last: whatever is decided below, only another end of
    // editing starts the timer again.
    unschedule(kLeftNicknameSchedule);
    eng::Node* view = getChildByTag(kTagInfoView);
    auto* box = view ? dynamic_cast<EditBox*>(view->getChildByTag(kTagNickname)) : nullptr;
    // If the player is back in the box the save is dropped, since leaving it once more schedules a
    // new one.
    if (isClosing() || !box || box->isEditing()) return;
    saveNickname(box);
}

void PersonDataLayer::editBoxReturn(EditBox* box) {
    if (!box || box->getTag() != kTagNickname || isClosing()) return;
    // The end of editing may just have scheduled a save; without this the same nickname could be
    // handled twice.
    unschedule(kLeftNicknameSchedule);
    saveNickname(box);
}

void PersonDataLayer::saveNickname(EditBox* box) {
    HallDataMgr* s = HallDataMgr::getInstance();
    const std::string typed = box->getText();
    const Decision d = decideNickname(s->m_loadtype, typed, s->m_pAccountData.m_Nickname);
    // An emptied box gets the stored name back, and goAhead then stops the send without a popup. A
    // refused name stays in the box for the player to correct.
    if (d.outcome == Outcome::Restore) box->setText(s->m_pAccountData.m_Nickname);
    if (!goAhead(d)) return;
    m_nPending = kNickname;
    s->AddpopLayer("", kWaitText, MODE_WAIT_TEXT);
    sendAlterIndividual(typed, m_cbGender);
}

void PersonDataLayer::sendAlterIndividual(const std::string& nickname, uint8_t gender) {
    HallDataMgr* s = HallDataMgr::getInstance();
    // Noted at sending, since the box and the toggles may show something else by the time the
    // reply comes.
    m_sentNickname = nickname;
    m_sentGender = gender;
    LobbyRequests::sendUserService(
        personmsg::kAlterIndividualRequest,
        personmsg::buildAlterIndividual(gender, s->m_dwUserID, s->m_pAccountData.m_Password, nickname));
}

void PersonDataLayer::sendAlterloginPass(const std::string& old, const std::string& next) {
    // The record takes the new digest before the old one, the reverse of the parameters. Both are
    // strings produced by the same call, so a swap would go unnoticed by the compiler.
    personmsg::AlterPassRequest r{HallDataMgr::getInstance()->m_dwUserID, MD5Encrypt(next), MD5Encrypt(old)};
    m_sentLoginDigest = r.newDigest;
    LobbyRequests::sendUserService(personmsg::kAlterLoginPassRequest, r);
}

// Nothing is noted for later, unlike with the login password: operatesuccessResult has no session
// value to update for kBankPass.
void PersonDataLayer::sendAlterBankPass(const std::string& old, const std::string& next) {
    personmsg::AlterPassRequest r{HallDataMgr::getInstance()->m_dwUserID, MD5Encrypt(next), MD5Encrypt(old)};
    LobbyRequests::sendUserService(personmsg::kAlterBankPassRequest, r);
}

// Each result handler comes through here, for an unreadable reply too. If m_nPending stayed set,
// saveLeftNickname would keep putting off its save.
void PersonDataLayer::endRequest() {
    m_nPending = kNone;
}

// Null stands for every failure alike: an empty path, a file that is no readable picture, a failed
// scaling or a failed texture. The caller then leaves the avatar as it is.
eng::Texture2D* PersonDataLayer::faceTextureFromFile(const std::string& path) {
    if (path.empty()) return nullptr;
    eng::RefPtr<eng::Image> image(eng::Image::create());
    if (!image->initWithImageFile(path) || image->isEmpty()) return nullptr;
    // The host's file may be of any size; the upload was its 48 x 48 form, and so is the face.
    std::vector<uint8_t> face =
        DesktopHostBridge::scaleTo48(image->getData(), image->getWidth(), image->getHeight());
    if (face.empty()) return nullptr;
    auto* texture = new eng::Texture2D();
    // Given to the autorelease pool before the pixels are set, so the failing return below leaks
    // nothing. A caller that wants to keep the texture has to see to it that it is retained.
    texture->autorelease();
    if (!texture->initWithPixels(std::move(face), HeaderRequest::kFaceSide, HeaderRequest::kFaceSide))
        return nullptr;
    return texture;
}

void PersonDataLayer::userFaceinfoResult(const std::optional<loginmsg::UserFaceInfoReply>& reply) {
    HallDataMgr* s = HallDataMgr::getInstance();
    if (!reply) {
        endRequest();
        s->AddpopLayer("错误提示", kFailureText, MODE_ENSURE);
        return;
    }
    s->m_wFaceID = reply->faceId;
    s->m_wCustomID = reply->customFaceId;
    if (eng::Texture2D* face = faceTextureFromFile(s->m_customFacePath)) {
        if (m_pAvatar) {
            m_pAvatar->setTexture(face);
            // The rectangle is set along with the texture, since the former picture may have had
            // another size.
            m_pAvatar->setTextureRect(eng::Rect(0, 0, HeaderRequest::kFaceSide, HeaderRequest::kFaceSide));
        }
        s->setHeadTexture(s->m_dwUserID, face);
    } else {
        // The face is stored all the same; the next avatar of this player downloads it.
        eng::log(eng::Warn, "PersonDataLayer", "uploaded picture %s cannot be shown",
                 s->m_customFacePath.c_str());
    }
    endRequest();
    s->AddpopLayer("", "", MODE_CLOSE);
    // The event carries the address of this local, so a listener has to read it during the
    // dispatch and must not keep the pointer.
    int kind = RoomBottomLayer::kChangeAvatar;
    eng::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(
        RoomBottomLayer::kUserDataChangeEvent, &kind);
}

void PersonDataLayer::operatesuccessResult(const std::optional<loginmsg::OperateReply>& reply) {
    HallDataMgr* s = HallDataMgr::getInstance();
    // Taken before endRequest clears it, as the branches below depend on it.
    const int pending = m_nPending;
    endRequest();
    if (!reply) {
        s->AddpopLayer("错误提示", kFailureText, MODE_ENSURE);
        return;
    }
    s->AddpopLayer("系统提示", reply->message, MODE_ENSURE);
    // Only what this request sent becomes the session's.
    if (pending == kNickname || pending == kGender) {
        // Both fields are taken over for either change, because the request carried both. After a
        // gender change m_sentNickname is the name that was stored when it was sent, so the
        // nickname stays as it was.
        s->m_pAccountData.m_Nickname = m_sentNickname;
        s->m_cbGender = m_sentGender;
    }
    if (pending == kLoginPass) {
        // sendAlterIndividual sends m_Password along with each change, so the session needs the
        // new digest from now on. The saved account gets it too, or it would keep the old one.
        s->m_pAccountData.m_Password = m_sentLoginDigest;
        saveAccount(s->m_pAccountData.m_Accounts, m_sentLoginDigest);
    }
    if (pending == kNickname) {
        // Only a new nickname is announced; a change of gender is stored without an event.
        int kind = RoomBottomLayer::kChangeNickname;
        eng::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(
            RoomBottomLayer::kUserDataChangeEvent, &kind);
    }
}

// Nothing in the session is touched, and what was typed stays in its box, so the player can amend
// it and try again.
void PersonDataLayer::operatefailureResult(const std::optional<loginmsg::OperateReply>& reply) {
    endRequest();
    HallDataMgr::getInstance()->AddpopLayer("错误提示", reply ? reply->message : kFailureText, MODE_ENSURE);
}

// Only the maker is stored here. A panel is not created until the maker is called, which matters
// because init reads the player's data from the session.
void registerPersonDataPanel() {
    RoomBottomLayer::setPanelMaker(RoomBottomLayer::kPanelPersonData,
                                   [] { return PersonDataLayer::create(); });
}
