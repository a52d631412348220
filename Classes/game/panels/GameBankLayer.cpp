/*
 * Shows the bank panel inside the game: setting a bank password while the bank is not enabled, or
 * taking coins out once it is. init picks the view by m_cbInsureEnable; a button leads through
 * touchEvent, which checks the input, to a send method, and the reply comes back through m_routes
 * to onEnableReply, onInfo, onSuccess or a message. The balance in HallDataMgr's m_UserInsure is
 * the shared figure: replies write it, and the labels, the typing cap and the check before a
 * withdrawal read it. A successful enable reply swaps the first view for the second.
 */
#include "game/panels/GameBankLayer.h"

#include <limits>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/UserData.h"
#include "app/Settings.h"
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
#include "net/ReadReply.h"
#include "protocol/RoomRecords.h"

using namespace bankmsg;
using namespace bankparts;
using eng::ui::Widget;

namespace {

const eng::Size kBackground(760, 520);

// The anchor at the top centre makes the view hang down from topCentre, so a larger size grows
// downwards, while its children count from its lower left corner. The tag is what part and box
// later find it by.
eng::Node* makeView(eng::Node* panel, int tag, const eng::Size& size, const eng::Vec2& topCentre) {
    eng::Node* view = eng::Node::create();
    view->setContentSize(size);
    view->setAnchorPoint(eng::Vec2(0.5f, 1));
    view->setPosition(topCentre);
    panel->addChild(view, 2, tag);
    return view;
}

} // namespace

// --- what the figures and the query say ---

std::string GameBankLayer::queryDigest() {
    const HallDataMgr* s = HallDataMgr::getInstance();
    // The stored m_Password is sent as it stands; the default from the settings is hashed first.
    if (s->m_loadtype == Load_Normal) return s->m_pAccountData.m_Password;
    // Visitors and outside account services typed no password the query could carry.
    return MD5Encrypt(Settings::getInstance()->defaultBankPassword);
}

// Gives every digit while the player's own record can be found, and the short form when it cannot;
// the amount is ownCoins either way.
std::string GameBankLayer::coinsText() {
    HallDataMgr* s = HallDataMgr::getInstance();
    if (s->getUserData(s->m_dwUserID)) return std::to_string(s->ownCoins());
    return shortAmount(s->ownCoins());
}

// --- building ---

GameBankLayer* GameBankLayer::create() {
    return eng::createRef<GameBankLayer>();
}

bool GameBankLayer::init() {
    if (!NetScreen::init()) return false;
    // The routes are filled before listen takes them and before accessinit sends its query, so the
    // first reply already finds its handler.
    routeReplies();
    listen(m_routes);
    addTouchShield(this);

    eng::Node* bg = addPopBackground(kBackground, kTagBackground);
    const float w = kBackground.width, h = kBackground.height;
    addButton(bg, "setting_res/bt_close_0.png", "setting_res/bt_close_1.png", eng::Vec2(w - 60, h - 50),
              kTagClose, [this](eng::Ref*) { closeSelf(); });
    if (eng::Sprite* title = eng::Sprite::create("bank_res/bank_title.png")) {
        title->setPosition(eng::Vec2(w / 2, h - 50));
        bg->addChild(title, 1, kTagTitle);
    }

    // One of the two views is built here; onEnableReply changes over later without closing the
    // panel.
    if (HallDataMgr::getInstance()->m_cbInsureEnable)
        accessinit();
    else
        openinit();
    return true;
}

eng::Node* GameBankLayer::part(int viewTag, int tag) const {
    return bankparts::part(this, viewTag, tag);
}

eng::ui::EditBox* GameBankLayer::box(int viewTag, int tag) const {
    return dynamic_cast<eng::ui::EditBox*>(part(viewTag, tag));
}

void GameBankLayer::openinit() {
    const eng::Director* director = eng::Director::getInstance();
    const eng::Size visible = director->getVisibleSize();
    const eng::Vec2 origin = director->getVisibleOrigin();
    const eng::Size size(590, 310);
    eng::Node* view =
        makeView(this, kTagOpenView, size, origin + eng::Vec2(visible.width / 2, visible.height - 200));
    if (eng::Sprite* reminder = eng::Sprite::create("bank_res/im_reminder.png")) {
        reminder->setAnchorPoint(eng::Vec2(1, 0.5f));
        // The picture is stretched along x with the window: unscaled at a visible width of 1136,
        // 1.25 times as wide at 1420.
        reminder->setScaleX(visible.width / 1136);
        reminder->setPosition(eng::Vec2(size.width / 2 - 85, size.height + 30));
        view->addChild(reminder, 1, kTagReminder);
    }
    auto* notice = eng::ui::Text::create("请先设置银行密码，以便保护你的个人财产安全。", kFont, 28);
    notice->setColor(eng::Color3B::YELLOW);
    notice->setPosition(eng::Vec2(size.width / 2, 275));
    view->addChild(notice);
    addCaption(view, "设置银行密码：", 235, 200);
    addCaption(view, "确认银行密码：", 235, 130);
    addBox(this, view, kTagNewPassword, 325, eng::Vec2(245, 200), Entry::Password, 0);
    addBox(this, view, kTagConfirmPassword, 325, eng::Vec2(245, 130), Entry::Password, 0);
    // The button's callback carries no touch phase, so ENDED is handed on, the one phase
    // touchEvent acts on.
    addButton(view, "bank_res/bt_open_0.png", "bank_res/bt_open_1.png", eng::Vec2(size.width / 2, 45),
              kTagOpen, [this](eng::Ref* s) { touchEvent(s, Widget::TouchEventType::ENDED); });
}

void GameBankLayer::accessinit() {
    // Built once: a second enable reply finds it there.
    if (getChildByTag(kTagAccessView)) return;
    // The answer comes later through onInfo; until then the view shows the balance last known and
    // the fee text for kFeeBeforeReply.
    sendInsureInfo();
    const eng::Director* director = eng::Director::getInstance();
    const eng::Size visible = director->getVisibleSize();
    const eng::Vec2 origin = director->getVisibleOrigin();
    const eng::Size size(740, 350);
    eng::Node* view = makeView(this, kTagAccessView, size,
                               origin + eng::Vec2(visible.width / 2 + 10, visible.height - 160));
    addFigureRow(view, 300, kTagCoinsLabel, coinsText(), kTagInsureLabel,
                 shortAmount(HallDataMgr::getInstance()->m_UserInsure));
    auto* fee = eng::ui::Text::create(bankparts::feeNotice(kFeeBeforeReply), kFont, 20);
    fee->setColor(kFeeColour);
    fee->setPosition(eng::Vec2(size.width / 2, 240));
    view->addChild(fee, 1, kTagFeeNotice);
    addCaption(view, "输入取出金额：", 300, 180);
    addCaption(view, "输入银行密码：", 300, 110);
    addBox(this, view, kTagAmount, 325, eng::Vec2(310, 180), Entry::Digits, kMaxTyped);
    addBox(this, view, kTagBankPassword, 325, eng::Vec2(310, 110), Entry::Password, kMaxTyped);
    addButton(view, "bank_res/bt_getout_0.png", "bank_res/bt_getout_1.png", eng::Vec2(size.width / 2, 35),
              kTagTake, [this](eng::Ref* s) { touchEvent(s, Widget::TouchEventType::ENDED); });
}

void GameBankLayer::showAmounts() {
    // The labels are looked up afresh by tag each time, and one that is not found is passed over.
    if (auto* coins = dynamic_cast<eng::Label*>(part(kTagAccessView, kTagCoinsLabel)))
        coins->setString(coinsText());
    if (auto* insure = dynamic_cast<eng::Label*>(part(kTagAccessView, kTagInsureLabel)))
        insure->setString(shortAmount(HallDataMgr::getInstance()->m_UserInsure));
}

void GameBankLayer::updateScore() {
    // The game's figures follow the wallet's own signal; the panel's own labels are drawn here.
    showAmounts();
}

// --- input ---

void GameBankLayer::showMessage(const std::string& title, const std::string& text) {
    HallDataMgr::getInstance()->AddpopLayer(title, text, MODE_ENSURE);
}

void GameBankLayer::touchEvent(eng::Ref* sender, Widget::TouchEventType type) {
    auto* node = dynamic_cast<eng::Node*>(sender);
    if (!node || type != Widget::TouchEventType::ENDED) return;
    auto text = [this](int view, int tag) { return boxText(this, view, tag); };
    switch (node->getTag()) {
    case kTagOpen: {
        const std::string password = text(kTagOpenView, kTagNewPassword);
        // An empty text from openFault means the input is good; otherwise it is the reason, shown
        // to the player, and nothing is sent.
        if (const std::string fault = bankparts::openFault(password, text(kTagOpenView, kTagConfirmPassword));
            !fault.empty())
            return showMessage("提示", fault);
        sendInsureEnable(password);
        break;
    }
    case kTagTake: {
        const std::string amount = text(kTagAccessView, kTagAmount);
        const std::string password = text(kTagAccessView, kTagBankPassword);
        // The amount is checked against the balance last stored from a reply, and parseAmount
        // below sees only text that has passed.
        if (const std::string fault =
                bankparts::takeFault(amount, HallDataMgr::getInstance()->m_UserInsure, password);
            !fault.empty())
            return showMessage("提示", fault);
        sendTakeScore(parseAmount(amount), password);
        break;
    }
    default:
        break;
    }
}

void GameBankLayer::editBoxTextChanged(eng::ui::EditBox* changed, const std::string& text) {
    // The null test comes first because box may also give null, and two nulls would count as
    // equal. Text typed into the password boxes is left alone.
    if (!changed || changed != box(kTagAccessView, kTagAmount)) return;
    if (auto replaced = cappedWhileTyping(text, HallDataMgr::getInstance()->m_UserInsure))
        changed->setText(*replaced);
}

// --- requests ---

void GameBankLayer::sendInsureEnable(const std::string& password) {
    const HallDataMgr* s = HallDataMgr::getInstance();
    InsureEnableRequest r;
    r.userId = s->m_dwUserID;
    r.loginDigest = s->m_pAccountData.m_Password;
    // Only the new bank password is hashed here; the login value above is sent as stored.
    r.bankDigest = MD5Encrypt(password);
    r.machineId = s->m_pAccountData.m_MachineID;
    NetworkMgr::getInstance()->send(kInsureEnableGR, r);
}

void GameBankLayer::sendInsureInfo() {
    InsureQueryRequest r;
    r.loginDigest = queryDigest();
    NetworkMgr::getInstance()->send(kInsureQueryGR, r);
}

// Asks and changes nothing locally: the coins and the balance move when onSuccess gets the
// server's figures.
void GameBankLayer::sendTakeScore(int64_t amount, const std::string& password) {
    InsureTakeRequest r;
    r.amount = amount;
    r.bankDigest = MD5Encrypt(password);
    NetworkMgr::getInstance()->send(kInsureTakeGR, r);
}

// --- replies ---

void GameBankLayer::onUnreadable() {
    showMessage("操作失败", bankparts::kUnreadable);
}

void GameBankLayer::BankInsureResult(uint16_t sub, void* data, uint16_t size) {
    m_routes.deliver(sub, data, size);
}

// Each handler gets an optional that is empty when the record could not be read, which is why
// every one branches to onUnreadable.
void GameBankLayer::routeReplies() {
    // Each reply is read whole or not at all; one that cannot be read tells the player it failed.
    m_routes.on(
        kInsureInfoGR,
        [this](const std::optional<RoomInsureInfo>& r) { r ? onInfo(r->block) : onUnreadable(); },
        Fit::Exact);
    m_routes.on(kInsureSuccessGR,
                [this](const std::optional<InsureSuccessReply>& r) { r ? onSuccess(*r) : onUnreadable(); });
    m_routes.on(kInsureFailureGR, [this](const std::optional<InsureFailureReply>& r) {
        r ? showMessage("操作失败", r->message) : onUnreadable();
    });
    m_routes.on(kInsureEnableResultGR, [this](const std::optional<InsureEnableReply>& r) {
        r ? onEnableReply(*r) : onUnreadable();
    });
}

void GameBankLayer::onEnableReply(const InsureEnableReply& reply) {
    // A refusal leaves the first view standing, so the player can try again.
    if (reply.result != kEnabled) return showMessage("系统提示", reply.message);
    // The flag is kept in HallDataMgr, so a panel opened later goes straight to the second view.
    HallDataMgr::getInstance()->m_cbInsureEnable = 1;
    removeChildByTag(kTagOpenView);
    accessinit();
}

void GameBankLayer::onInfo(const InsureInfoBlock& block) {
    HallDataMgr* s = HallDataMgr::getInstance();
    // The wallet and the balance are updated even when the access view is not up; only the drawing
    // below depends on it.
    s->ownWallet().report(block.score);
    s->m_UserInsure = block.insure;
    if (!getChildByTag(kTagAccessView)) return;
    if (auto* fee = dynamic_cast<eng::ui::Text*>(part(kTagAccessView, kTagFeeNotice)))
        fee->setString(bankparts::feeNotice(block.feePerMille));
    // The figures shown are the ones the take button and the amount box go by.
    showAmounts();
}

void GameBankLayer::onSuccess(const InsureSuccessReply& reply) {
    HallDataMgr* s = HallDataMgr::getInstance();
    // The reply's coins are the server's figure after the withdrawal, which holds every shot and catch
    // before it; coins still flying show when they land, as they would after a score report.
    s->m_UserInsure = reply.insure;
    s->ownWallet().report(reply.score);
    // Comes after both figures are stored, since the labels are drawn from HallDataMgr and not
    // from the reply.
    updateScore();
    showMessage("操作成功", reply.message);
}
