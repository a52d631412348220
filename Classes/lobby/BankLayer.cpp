#include "lobby/BankLayer.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "common/AmountText.h"
#include "common/ModeLayer.h"
#include "common/QVHelpers.h"
#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "common/BankParts.h"
#include "lobby/LobbyRequests.h"
#include "lobby/RoomBottomLayer.h"
#include "net/ReadReply.h"
#include "protocol/LoginRecords.h"
#include "protocol/RoomRecords.h"

using namespace bankmsg;
using namespace bankparts;
using eng::ui::Widget;

namespace {

// PRId64 gives the right conversion on platforms where int64_t is long as well as where it is long
// long. The longest value, the smallest int64_t, needs 20 characters and the terminator, which
// fits in 24.
std::string digits(int64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "%" PRId64, v);
    return text;
}

// Makes an empty container of the given size, centred on the screen and lowered by belowCentre. On
// a visible height of 640, a value of 40 puts its centre at y = 280. The caller places children in
// the view's own coordinates and finds them later through the view's tag and theirs.
eng::Node* makeView(eng::Node* panel, int tag, const eng::Size& size, float belowCentre) {
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    eng::Node* view = eng::Node::create();
    view->setContentSize(size);
    view->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    view->setPosition(visible.width / 2, visible.height / 2 - belowCentre);
    panel->addChild(view, 5, tag);
    return view;
}

} // namespace

// --- the rules (shared with the game's bank popup) ---

std::string BankLayer::passwordFault(const std::string& text, const std::string& name) {
    return bankparts::passwordFault(text, name);
}

std::string BankLayer::openFault(const std::string& password, const std::string& confirmation) {
    return bankparts::openFault(password, confirmation);
}

std::string BankLayer::saveFault(const std::string& amount, int64_t coins) {
    return bankparts::saveFault(amount, coins);
}

std::string BankLayer::takeFault(const std::string& amount, int64_t insure, const std::string& password) {
    return bankparts::takeFault(amount, insure, password);
}

std::string BankLayer::transferFault(const std::string& receiver, int kind, const std::string& amount,
                                     const std::string& password) {
    return bankparts::transferFault(receiver, kind, amount, password);
}

std::string BankLayer::feeNotice(uint16_t feePerMille) {
    return bankparts::feeNotice(feePerMille);
}

// --- building ---

BankLayer* BankLayer::create() {
    return eng::createRef<BankLayer>();
}

bool BankLayer::init() {
    if (!LobbyPanel::init()) return false;
    m_nMode = HallDataMgr::getInstance()->m_RoomType;
    routeReplies();
    if (m_nMode == Data_Load)
        listen(m_serviceRoutes);
    else if (m_nMode == Data_Room)
        listen(m_roomRoutes);
    buildFrame("bank_res/bank_title.png", 120);
    if (HallDataMgr::getInstance()->m_cbInsureEnable) {
        typeinit();
    } else {
        const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
        if (eng::Sprite* reminder = eng::Sprite::create("bank_res/im_reminder.png")) {
            reminder->setPosition(visible.width / 2, visible.height - 190);
            addChild(reminder, 5, kTagReminder);
        }
        openinit();
    }
    return true;
}

void BankLayer::onExit() {
    // The bar shows no bank balance, and its coins follow the wallet.
    LobbyPanel::onExit();
}

eng::Node* BankLayer::part(int viewTag, int tag) const {
    return bankparts::part(this, viewTag, tag);
}

// Gives null when the view has not been built or the tagged node is no edit box, so callers have
// to check the result.
eng::ui::EditBox* BankLayer::box(int viewTag, int tag) const {
    return dynamic_cast<eng::ui::EditBox*>(part(viewTag, tag));
}

// The form for an account without a bank password. The boxes themselves do not enforce the rules;
// openFault applies them when the button is released.
void BankLayer::openinit() {
    eng::Node* view = makeView(this, kTagOpenView, eng::Size(590, 310), 40);
    auto* notice = eng::ui::Text::create("请先设置银行密码，以便保护你的个人财产安全。", kFont, 28);
    notice->setColor(eng::Color3B::YELLOW);
    notice->setPosition(eng::Vec2(295, 280));
    view->addChild(notice);
    addCaption(view, "设置银行密码：", 235, 200);
    addCaption(view, "确认银行密码：", 235, 130);
    addBox(this, view, kTagNewPassword, 325, eng::Vec2(245, 200), Entry::Password, 0);
    addBox(this, view, kTagConfirmPassword, 325, eng::Vec2(245, 130), Entry::Password, 0);
    auto* open = eng::ui::Button::create("bank_res/bt_open_0.png", "bank_res/bt_open_1.png");
    open->setPosition(eng::Vec2(295, 40));
    open->addTouchEventListener([this](eng::Ref* s, Widget::TouchEventType t) { touchEvent(s, t); });
    view->addChild(open, 1, kTagOpen);
}

void BankLayer::typeinit() {
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    // The layout is drawn for a width of 1136. On a width of 1704 the scale is 1.5, so the tabs
    // are stretched sideways by that factor and stand 195 instead of 130 from the centre; their
    // height is unchanged.
    const float scale = visible.width / 1136;
    for (int tag : {kTagAccessTab, kTagPresentedTab}) {
        // A second enable reply finds the tabs there already.
        if (getChildByTag(tag)) continue;
        auto* tab = eng::ui::Button::create();
        tab->setScaleX(scale);
        tab->setPosition(
            eng::Vec2(visible.width / 2 + (tag == kTagAccessTab ? -130 : 130) * scale, visible.height - 190));
        tab->addTouchEventListener([this](eng::Ref* s, Widget::TouchEventType t) { touchEvent(s, t); });
        addChild(tab, 5, tag);
    }
    // The tabs are created without pictures, so this call is also what first makes them visible.
    selectTab(kTagAccessTab);
    accessinit();
}

// Only dresses the tabs; the caller switches the views. A tab that does not exist yet is skipped.
void BankLayer::selectTab(int tag) {
    struct Tab {
        int tag;
        const char* normal;
        const char* pressed;
    };
    for (const Tab& t :
         {Tab{kTagAccessTab, "bank_res/bt_access_0.png", "bank_res/bt_access_1.png"},
          Tab{kTagPresentedTab, "bank_res/bt_presented_0.png", "bank_res/bt_presented_1.png"}}) {
        auto* tab = dynamic_cast<eng::ui::Button*>(getChildByTag(t.tag));
        if (!tab) continue;
        const bool selected = t.tag == tag;
        // The selected tab shows its lit picture and takes no touches.
        tab->loadTextures(selected ? t.pressed : t.normal, selected ? t.normal : t.pressed);
        tab->setTouchEnabled(!selected);
    }
}

void BankLayer::accessinit() {
    if (eng::Node* other = getChildByTag(kTagPresentedView)) other->setVisible(false);
    if (eng::Node* existing = getChildByTag(kTagAccessView)) {
        existing->setVisible(true);
        return;
    }
    sendInsureInfo();
    eng::Node* view = makeView(this, kTagAccessView, eng::Size(740, 350), 60);
    const HallDataMgr* s = HallDataMgr::getInstance();
    addFigureRow(view, 310, kTagCoinsLabel, shortAmount(s->ownCoins()), kTagInsureLabel,
                 shortAmount(s->m_UserInsure));
    auto* fee = eng::ui::Text::create(feeNotice(m_info.feePerMille), kFont, 20);
    fee->setColor(kFeeColour);
    fee->setPosition(eng::Vec2(370, 250));
    view->addChild(fee, 1, kTagFeeNotice);
    addCaption(view, "输入存取金额：", 300, 190);
    addCaption(view, "输入银行密码：", 300, 120);
    addBox(this, view, kTagAmount, 325, eng::Vec2(310, 190), Entry::Digits, kMaxTyped);
    addBox(this, view, kTagBankPassword, 325, eng::Vec2(310, 120), Entry::Password, kMaxTyped);
    struct Pair {
        int tag;
        const char* normal;
        const char* pressed;
        float x;
    };
    for (const Pair& b : {Pair{kTagSave, "bank_res/bt_save_0.png", "bank_res/bt_save_1.png", 250},
                          Pair{kTagTake, "bank_res/bt_getout_0.png", "bank_res/bt_getout_1.png", 490}}) {
        auto* button = eng::ui::Button::create(b.normal, b.pressed);
        button->setPosition(eng::Vec2(b.x, 35));
        button->addTouchEventListener([this](eng::Ref* sd, Widget::TouchEventType t) { touchEvent(sd, t); });
        view->addChild(button, 1, b.tag);
    }
}

// Sends no query of its own: the balance comes from the session, and updateScore keeps it current
// afterwards. As with the other view, a second call only shows what is already there.
void BankLayer::presentedinit() {
    if (eng::Node* other = getChildByTag(kTagAccessView)) other->setVisible(false);
    if (eng::Node* existing = getChildByTag(kTagPresentedView)) {
        existing->setVisible(true);
        return;
    }
    eng::Node* view = makeView(this, kTagPresentedView, eng::Size(550, 340), 60);
    addCaption(view, "银行存款：", 200, 310, 32, eng::Color3B::YELLOW);
    auto* balance = eng::ui::Text::create(digits(HallDataMgr::getInstance()->m_UserInsure), kFont, 28);
    balance->setColor(eng::Color3B::YELLOW);
    balance->setAnchorPoint(eng::Vec2(0, 0.5f));
    balance->setPosition(eng::Vec2(210, 310));
    view->addChild(balance, 1, kTagInsureText);
    for (int tag : {kTagByGameId, kTagByNickname}) {
        auto* toggle = eng::ui::Button::create();
        toggle->setPosition(eng::Vec2(tag == kTagByGameId ? 180 : 370, 255));
        toggle->addTouchEventListener([this](eng::Ref* s, Widget::TouchEventType t) { touchEvent(s, t); });
        view->addChild(toggle, 1, tag);
    }
    addCaption(view, m_nTargetKind == kByNickname ? "接收昵称：" : "接收ID：", 200, 195, 32,
               eng::Color3B::WHITE, kTagReceiverCaption);
    addCaption(view, "赠送金额：", 200, 140);
    addCaption(view, "银行密码：", 200, 85);
    // The entry type has to match the target kind that the toggles show; touchEvent changes both
    // together later.
    addBox(this, view, kTagReceiver, 340, eng::Vec2(205, 195),
           m_nTargetKind == kByGameId ? Entry::Digits : Entry::Text, kMaxTyped);
    addBox(this, view, kTagGiveAmount, 340, eng::Vec2(205, 140), Entry::Digits, kMaxTyped);
    addBox(this, view, kTagGivePassword, 340, eng::Vec2(205, 85), Entry::Password, kMaxTyped);
    auto* ensure = eng::ui::Button::create("bank_res/bt_ensure_0.png", "bank_res/bt_ensure_1.png");
    ensure->setPosition(eng::Vec2(275, 20));
    ensure->addTouchEventListener([this](eng::Ref* s, Widget::TouchEventType t) { touchEvent(s, t); });
    view->addChild(ensure, 1, kTagEnsure);
    // The toggles were created without pictures and get them here, after they have been added to
    // the view where selectTarget looks for them.
    selectTarget(m_nTargetKind);
}

// Changes the two pictures only. The stored kind, the caption and the receiver box are the
// caller's to update.
void BankLayer::selectTarget(int kind) {
    auto* byId = dynamic_cast<eng::ui::Button*>(part(kTagPresentedView, kTagByGameId));
    auto* byName = dynamic_cast<eng::ui::Button*>(part(kTagPresentedView, kTagByNickname));
    if (byId) byId->loadTextures(kind == kByGameId ? "bank_res/bt_ID_yes.png" : "bank_res/bt_ID_no.png", "");
    if (byName)
        byName->loadTextures(
            kind == kByNickname ? "bank_res/bt_nickname_yes.png" : "bank_res/bt_nickname_no.png", "");
}

void BankLayer::updateScore() {
    HallDataMgr* s = HallDataMgr::getInstance();
    if (auto* coins = dynamic_cast<eng::Label*>(part(kTagAccessView, kTagCoinsLabel)))
        coins->setString(shortAmount(s->ownCoins()));
    if (auto* insure = dynamic_cast<eng::Label*>(part(kTagAccessView, kTagInsureLabel)))
        insure->setString(shortAmount(s->m_UserInsure));
    if (auto* text = dynamic_cast<eng::ui::Text*>(part(kTagPresentedView, kTagInsureText)))
        text->setString(digits(s->m_UserInsure));
}

// --- input ---

void BankLayer::showMessage(const std::string& title, const std::string& text) {
    HallDataMgr::getInstance()->AddpopLayer(title, text, MODE_ENSURE);
}

void BankLayer::touchEvent(eng::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* node = dynamic_cast<eng::Node*>(sender);
    if (!node) return;
    HallDataMgr* s = HallDataMgr::getInstance();
    auto text = [this](int view, int tag) { return boxText(this, view, tag); };
    // Tabs and toggles live on different parents; the tags tell them apart.
    switch (node->getTag()) {
    case kTagOpen: {
        const std::string password = text(kTagOpenView, kTagNewPassword);
        if (const std::string fault = openFault(password, text(kTagOpenView, kTagConfirmPassword));
            !fault.empty())
            return showMessage("提示", fault);
        sendInsureEnable(password);
        break;
    }
    case kTagAccessTab:
    case kTagPresentedTab:
        selectTab(node->getTag());
        if (node->getTag() == kTagAccessTab)
            accessinit();
        else
            presentedinit();
        break;
    case kTagSave: {
        const std::string amount = text(kTagAccessView, kTagAmount);
        if (const std::string fault = saveFault(amount, s->ownCoins()); !fault.empty())
            return showMessage("提示", fault);
        sendSaveScore(parseAmount(amount));
        break;
    }
    case kTagTake: {
        const std::string amount = text(kTagAccessView, kTagAmount);
        const std::string password = text(kTagAccessView, kTagBankPassword);
        if (const std::string fault = takeFault(amount, s->m_UserInsure, password); !fault.empty())
            return showMessage("提示", fault);
        sendTakeScore(parseAmount(amount), password);
        break;
    }
    case kTagByGameId:
    case kTagByNickname: {
        const int kind = node->getTag() == kTagByGameId ? kByGameId : kByNickname;
        if (kind == m_nTargetKind) break;
        m_nTargetKind = kind;
        selectTarget(kind);
        if (auto* c = dynamic_cast<eng::ui::Text*>(part(kTagPresentedView, kTagReceiverCaption)))
            c->setString(kind == kByGameId ? "接收ID：" : "接收昵称：");
        if (eng::ui::EditBox* receiver = box(kTagPresentedView, kTagReceiver)) {
            receiver->setInputMode(kind == kByGameId ? eng::ui::EditBox::InputMode::NUMERIC
                                                     : eng::ui::EditBox::InputMode::SINGLE_LINE);
            receiver->setText("");
        }
        break;
    }
    case kTagEnsure: {
        const std::string receiver = text(kTagPresentedView, kTagReceiver);
        const std::string amount = text(kTagPresentedView, kTagGiveAmount);
        const std::string password = text(kTagPresentedView, kTagGivePassword);
        if (const std::string fault = transferFault(receiver, m_nTargetKind, amount, password);
            !fault.empty())
            return showMessage("提示", fault);
        // Coins given away do not come back: the player sees what goes to whom before it is sent.
        const int64_t value = parseAmount(amount);
        const std::string question = "确认赠送" + std::to_string(value) + "游戏币给" +
                                     (m_nTargetKind == kByGameId ? "ID为" + receiver + "的玩家" : receiver) +
                                     "？";
        ModeLayer* ask = s->AddpopLayer("提示", question, MODE_ENSURE_CANCEL);
        if (!ask) break;
        ask->setEnsureCallback(
            [hold = eng::RefPtr<BankLayer>(this), value, password, kind = m_nTargetKind, receiver] {
                if (hold->isRunning()) hold->sendTransferScore(value, password, kind, receiver);
            });
        break;
    }
    default:
        break;
    }
}

void BankLayer::editBoxTextChanged(eng::ui::EditBox* changed, const std::string& text) {
    HallDataMgr* s = HallDataMgr::getInstance();
    int64_t cap = 0;
    if (changed && changed == box(kTagAccessView, kTagAmount))
        cap = std::max(s->ownCoins(), s->m_UserInsure);
    else if (changed && changed == box(kTagPresentedView, kTagGiveAmount))
        cap = s->m_UserInsure;
    else
        return;
    if (auto replaced = cappedWhileTyping(text, cap)) changed->setText(*replaced);
}

// --- requests ---

template <class GP, class GR, class V>
void BankLayer::send(const GP& login, const GR& room, const V& record) {
    if (m_nMode == Data_Load)
        LobbyRequests::sendUserService(login, record);
    else if (m_nMode == Data_Room)
        NetworkMgr::getInstance()->send(room, record);
    else
        eng::log(eng::Warn, "BankLayer", "no lobby connection (mode %d): nothing sent", m_nMode);
}

void BankLayer::sendInsureEnable(const std::string& password) {
    HallDataMgr* s = HallDataMgr::getInstance();
    InsureEnableRequest r;
    r.userId = s->m_dwUserID;
    r.loginDigest = s->m_pAccountData.m_Password;
    r.bankDigest = MD5Encrypt(password);
    r.machineId = s->m_pAccountData.m_MachineID;
    send(kInsureEnableGP, kInsureEnableGR, r);
}

void BankLayer::sendInsureInfo() {
    HallDataMgr* s = HallDataMgr::getInstance();
    InsureQueryRequest r;
    r.userId = s->m_dwUserID;
    r.loginDigest = s->m_pAccountData.m_Password;
    send(kInsureQueryGP, kInsureQueryGR, r);
}

void BankLayer::sendSaveScore(int64_t amount) {
    HallDataMgr* s = HallDataMgr::getInstance();
    InsureSaveRequest r;
    r.userId = s->m_dwUserID;
    r.amount = amount;
    r.machineId = s->m_pAccountData.m_MachineID;
    send(kInsureSaveGP, kInsureSaveGR, r);
}

void BankLayer::sendTakeScore(int64_t amount, const std::string& password) {
    HallDataMgr* s = HallDataMgr::getInstance();
    InsureTakeRequest r;
    r.userId = s->m_dwUserID;
    r.amount = amount;
    r.bankDigest = MD5Encrypt(password);
    r.machineId = s->m_pAccountData.m_MachineID;
    send(kInsureTakeGP, kInsureTakeGR, r);
}

void BankLayer::sendTransferScore(int64_t amount, const std::string& password, int kind,
                                  const std::string& receiver) {
    if (kind == kByGameId) {
        // The server names the receiver first; the transfer follows its answer.
        InsureUserQueryRequest q;
        q.receiver = receiver;
        m_pending = PendingTransfer{amount, password};
        send(kInsureUserQueryGP, kInsureUserQueryGR, q);
        return;
    }
    HallDataMgr* s = HallDataMgr::getInstance();
    InsureTransferRequest r;
    r.userId = s->m_dwUserID;
    r.amount = amount;
    r.bankDigest = MD5Encrypt(password);
    r.nickname = receiver;
    r.machineId = s->m_pAccountData.m_MachineID;
    send(kInsureTransferGP, kInsureTransferGR, r);
}

// --- replies ---

void BankLayer::closeOnceLater() {
    if (m_nMode == Data_Load)
        LobbyRequests::closeUserConnectionLater(this, kCloseDelay, "close_bank_connection");
}

// A reply that cannot be decoded ends the exchange. The waiting transfer is dropped, so a receiver
// answer arriving afterwards cannot set it off.
void BankLayer::onUnreadable() {
    m_pending.reset();
    showMessage("操作失败", kUnreadable);
    closeOnceLater();
}

void BankLayer::routeReplies() {
    m_serviceRoutes.on(kInsureEnableResultGP, either(&BankLayer::onEnableReply));
    m_serviceRoutes.on(kInsureInfoBlock, either(&BankLayer::onInfo), Fit::Exact);
    m_serviceRoutes.on(kInsureSuccessGP, either(&BankLayer::onSuccess));
    m_serviceRoutes.on(kInsureFailureGP, either(&BankLayer::onFailure));
    m_serviceRoutes.on(kInsureUserInfoGP, either(&BankLayer::onUserInfo));
    m_roomRoutes.on(kInsureInfoGR, either(&BankLayer::onRoomInfo), Fit::Exact);
    m_roomRoutes.on(kInsureSuccessGR, either(&BankLayer::onSuccess));
    m_roomRoutes.on(kInsureFailureGR, either(&BankLayer::onFailure));
    m_roomRoutes.on(kInsureUserInfoGR, either(&BankLayer::onUserInfo));
    m_roomRoutes.on(kInsureEnableResultGR, either(&BankLayer::onEnableReply));
}

void BankLayer::InsureEnableResult(void* data, uint16_t size) {
    m_serviceRoutes.deliver(kInsureEnableResultGP.sub(), data, size);
}

void BankLayer::InsureInfoResult(void* data, uint16_t size) {
    m_serviceRoutes.deliver(kInsureInfoBlock.sub(), data, size);
}

void BankLayer::BankSuccedResult(void* data, uint16_t size) {
    m_serviceRoutes.deliver(kInsureSuccessGP.sub(), data, size);
}

void BankLayer::BankFailureResult(void* data, uint16_t size) {
    m_serviceRoutes.deliver(kInsureFailureGP.sub(), data, size);
}

void BankLayer::BankUserInfoResult(void* data, uint16_t size) {
    m_serviceRoutes.deliver(kInsureUserInfoGP.sub(), data, size);
}

void BankLayer::BankInsureResult(uint16_t sub, void* data, uint16_t size) {
    m_roomRoutes.deliver(sub, data, size);
}

void BankLayer::onRoomInfo(const RoomInsureInfo& info) {
    onInfo(info.block);
}

void BankLayer::onEnableReply(const InsureEnableReply& reply) {
    // On refusal the password form stays on screen, so the player can try again.
    if (reply.result != kEnabled) {
        showMessage("系统提示", reply.message);
        closeOnceLater();
        return;
    }
    // The connection stays for the balance query that the save/take view sends next.
    HallDataMgr::getInstance()->m_cbInsureEnable = 1;
    removeChildByTag(kTagReminder);
    removeChildByTag(kTagOpenView);
    typeinit();
    accessinit();
}

void BankLayer::onInfo(const InsureInfoBlock& block) {
    m_info = block;
    HallDataMgr* s = HallDataMgr::getInstance();
    s->ownWallet().report(block.score);
    s->m_UserInsure = block.insure;
    closeOnceLater();
    updateScore();
    if (auto* fee = dynamic_cast<eng::ui::Text*>(part(kTagAccessView, kTagFeeNotice)))
        fee->setString(feeNotice(block.feePerMille));
}

void BankLayer::onSuccess(const InsureSuccessReply& reply) {
    HallDataMgr* s = HallDataMgr::getInstance();
    s->m_UserInsure = reply.insure;
    s->ownWallet().report(reply.score);
    updateScore();
    showMessage("操作成功", reply.message);
    closeOnceLater();
}

// The session's balances are left alone, because nothing was subtracted when the request was sent.
void BankLayer::onFailure(const InsureFailureReply& reply) {
    // A refused receiver lookup ends the transfer it was for.
    m_pending.reset();
    showMessage("操作失败", reply.message);
    closeOnceLater();
}

void BankLayer::onUserInfo(const InsureUserInfoReply& reply) {
    // Without a stored amount and password there is nothing to send. This happens when the
    // transfer was already used or was dropped after a failure.
    if (!m_pending) {
        eng::log(eng::Warn, "BankLayer", "receiver named with no transfer waiting; ignored");
        closeOnceLater();
        return;
    }
    // Copied out before the reset, which destroys the stored object. Clearing it before sending
    // means a repeated answer finds nothing waiting and cannot send the coins twice.
    const PendingTransfer pending = *m_pending;
    m_pending.reset();
    // The connection is not closed on this path, because the transfer goes out next; the reply to
    // that transfer leads to the closing.
    sendTransferScore(pending.amount, pending.password, kByNickname, reply.nickname);
}

// Has to run before the bank is opened through RoomBottomLayer, which gets its way of making this
// panel from here. The maker captures nothing, so it can be called at any later time and creates a
// new panel on each call.
void registerBankPanel() {
    RoomBottomLayer::setPanelMaker(RoomBottomLayer::kPanelBank, [] { return BankLayer::create(); });
}
