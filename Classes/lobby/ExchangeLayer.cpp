/*
 * Shows the player's beans and coins with a row for each amount of beans on offer, and sends the
 * exchange when a row's button is tapped. The room type read in init decides for the panel's whole
 * life whether it listens and sends on the login connection or the game connection. A tap sends
 * the amount, and the reply either carries the new figures or leads to a score query that fetches
 * them. New figures go into the session in HallDataMgr first, and updateScore redraws both labels
 * from there.
 */
#include "lobby/ExchangeLayer.h"

#include <cinttypes>
#include <cstdio>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/RoomMessages.h"
#include "common/ModeLayer.h"
#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "lobby/LobbyRequests.h"
#include "lobby/RoomBottomLayer.h"
#include "net/ReadReply.h"
#include "protocol/ExchangeRecords.h"
#include "protocol/RoomRecords.h"

using eng::ui::Widget;
using namespace exchangemsg;

namespace {

constexpr const char* kFont = "Arial-BoldMT";
constexpr size_t kBuildLimit = 20;  // the figures when the view is built
constexpr size_t kUpdateLimit = 12; // and after each update
const eng::Color3B kOfferColour(10, 224, 206);

// The label has a fixed box of 180 x 32 and is placed by its left middle, so a figure that grows
// or shrinks keeps its left edge.
eng::Label* figureLabel(const std::string& text) {
    eng::Label* l = eng::Label::createWithSystemFont(text, kFont, 28, eng::Size(180, 32),
                                                     eng::TextHAlignment::LEFT, eng::TextVAlignment::CENTER);
    l->setColor(eng::Color3B::YELLOW);
    l->setAnchorPoint(eng::Vec2(0, 0.5f));
    return l;
}

// A missing picture yields null and adds nothing; the rest of the panel is still built.
eng::Sprite* leftPicture(eng::Node* parent, const char* file, const eng::Vec2& at, float scale = 1) {
    eng::Sprite* s = eng::Sprite::create(file);
    if (!s) return nullptr;
    s->setAnchorPoint(eng::Vec2(0, 0.5f));
    s->setScale(scale);
    s->setPosition(at);
    parent->addChild(s);
    return s;
}

} // namespace

ExchangeLayer* ExchangeLayer::create() {
    return eng::createRef<ExchangeLayer>();
}

// Shortens a text that reaches the limit, not just one that exceeds it, and the result is exactly
// `limit` long. With limit 12, eleven characters stay as they are, while "123456789.00" has twelve
// and becomes "123456789." plus "..". The test for limit > 1 keeps limit - 2 from wrapping round
// in size_t.
std::string ExchangeLayer::scoredeal(const std::string& text, size_t limit) {
    if (limit > 1 && text.size() >= limit) return text.substr(0, limit - 2) + "..";
    return text;
}

std::string ExchangeLayer::beansText(double beans) {
    // The widest double printed with two decimals takes a little over 300 characters.
    char text[400];
    std::snprintf(text, sizeof text, "%0.2f", beans);
    return text;
}

// The longest int64_t takes 20 characters with its sign, so 32 leave room for the terminator.
std::string ExchangeLayer::coinsText(int64_t coins) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, coins);
    return text;
}

bool ExchangeLayer::init() {
    if (!LobbyPanel::init()) return false;
    m_bRequery = false;
    // Copied once, so that replies are awaited on the same connection the requests go out on, even
    // if the session's room type changes later. With any other type the panel is built but neither
    // listens nor sends.
    m_nMode = HallDataMgr::getInstance()->m_RoomType;
    // Titled like the other lobby panels, so the player knows where the "+" has brought him.
    buildFrame(kTitle, 120);
    // The same three replies on either connection; the score reply reaches every screen that listens.
    auto parameter = [this](const std::optional<ExchangeParameterReply>&) { ExchangeParameterResult(); };
    auto result = [this](const std::optional<ExchangeResultReply>& reply) { ExchangeResult(reply); };
    auto score = [this](const roommsg::ScoreQueryReply& reply) { queryScoreResult(reply); };
    if (m_nMode == Data_Load) {
        listen(kExchangeParameterResultGP, parameter);
        listen(kExchangeResultGP, result);
        listen(roommsg::kScoreQueryResultGP, score);
    } else if (m_nMode == Data_Room) {
        listen(kExchangeParameterResultGR, parameter);
        listen(kExchangeResultGR, result);
        listen(roommsg::kScoreQueryResultGR, score);
    }
    Beaninit();
    return true;
}

void ExchangeLayer::onEnterTransitionDidFinish() {
    LobbyPanel::onEnterTransitionDidFinish();
    // This can run again when the panel re-enters; the flag keeps the hold on the login connection
    // to one, matching the single release in onExit.
    if (m_bStarted) return;
    m_bStarted = true;
    // Taken before the first request, so the connection is held while the panel waits for replies.
    if (m_nMode == Data_Load) NetworkMgr::getInstance()->holdLoginConnection();
    sendExchangeParameter();
}

void ExchangeLayer::onExit() {
    LobbyPanel::onExit();
    // What still waits for its reply keeps the connection until the reply has come.
    if (m_nMode == Data_Load && m_bStarted && !m_bReleased) {
        // Set so that a second exit cannot release a hold this panel no longer has.
        m_bReleased = true;
        NetworkMgr::getInstance()->releaseLoginConnection();
    }
    // The coins tell the bar themselves (the wallet); the beans are the panel's to tell.
    int kind = RoomBottomLayer::kChangeBeans;
    // Listeners get the address of a local variable, so they must read the kind during the
    // dispatch and not keep the pointer.
    eng::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(
        RoomBottomLayer::kUserDataChangeEvent, &kind);
}

// Null until Beaninit has built the view, which is why updateScore tests the label before writing
// to it.
eng::Label* ExchangeLayer::beansLabel() const {
    eng::Node* view = beanView();
    return view ? dynamic_cast<eng::Label*>(view->getChildByTag(kTagBeansLabel)) : nullptr;
}

eng::Label* ExchangeLayer::coinsLabel() const {
    eng::Node* view = beanView();
    return view ? dynamic_cast<eng::Label*>(view->getChildByTag(kTagCoinsLabel)) : nullptr;
}

// Builds the view once. Later calls, such as the one from ExchangeParameterResult, just make it
// visible again and do not refresh the figures; that is left to updateScore.
void ExchangeLayer::Beaninit() {
    if (eng::Node* view = beanView()) {
        view->setVisible(true);
        return;
    }
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    HallDataMgr* s = HallDataMgr::getInstance();
    eng::ui::Layout* view = eng::ui::Layout::create();
    const eng::Size size(810, 350);
    view->setContentSize(size);
    view->setAnchorPoint(eng::Vec2(0.5f, 1));
    view->setPosition(eng::Vec2(visible.width / 2, visible.height - 226));
    // Squeezes the width alone on screens that are not 1136 wide: 810 * 0.91 is about 737. Heights
    // and the row positions below are unaffected.
    view->setScaleX(visible.width == 1136 ? 1.0f : 0.91f);
    addChild(view, 2, kTagBeanView);

    // The y is the view's top edge, so the figures are centred on that edge and stand half above
    // the view.
    const eng::Vec2 bean(25, size.height);
    leftPicture(view, "exchange_res/img_zhudou.png", bean);
    eng::Label* beans = figureLabel(scoredeal(beansText(s->m_Bean), kBuildLimit));
    beans->setPosition(bean.x + 165, bean.y + 5);
    view->addChild(beans, 1, kTagBeansLabel);

    const eng::Vec2 coin(size.width / 2 + 5, bean.y);
    leftPicture(view, "exchange_res/img_gold.png", coin, 0.8f);
    eng::Label* coins = figureLabel(scoredeal(coinsText(s->ownCoins()), kBuildLimit));
    coins->setPosition(coin.x + 170, bean.y + 5);
    view->addChild(coins, 1, kTagCoinsLabel);

    for (int v : kOffers) {
        // Comes to 310 - 5 * v, so the amount itself sets the row's height: 10 would lie at 260
        // and 20 at 210. Amounts less than 10 apart come closer than 50, and one above 62 falls
        // below the view's bottom edge.
        const float y = size.height - 90 - static_cast<float>(5 * v - 50);
        if (eng::Sprite* row = eng::Sprite::create("exchange_res/exchange_item.png")) {
            row->setScale(0.65f);
            row->setPosition(size.width / 2, y);
            view->addChild(row);
        }
        char text[32];
        std::snprintf(text, sizeof text, "x%d", v);
        eng::Label* count = eng::Label::createWithSystemFont(text, kFont, 30);
        count->setColor(kOfferColour);
        count->setAnchorPoint(eng::Vec2(0, 0.5f));
        count->setPosition(110, y);
        view->addChild(count, 1);
        // The cast widens the amount before the multiplication, so a large product does not
        // overflow int and the argument fits PRId64.
        std::snprintf(text, sizeof text, "%" PRId64, static_cast<int64_t>(v) * kCoinsPerBean);
        eng::Label* yield = eng::Label::createWithSystemFont(text, kFont, 30);
        yield->setColor(kOfferColour);
        yield->setAnchorPoint(eng::Vec2(0, 0.5f));
        yield->setPosition(size.width / 2 + 130, y);
        view->addChild(yield, 1);
        eng::ui::Button* button =
            eng::ui::Button::create("exchange_res/bt_exchange_0.png", "exchange_res/bt_exchange_1.png");
        button->setScale(0.8f);
        button->setPosition(eng::Vec2(size.width - 50, y));
        button->addTouchEventListener(
            [this](eng::Ref* sender, Widget::TouchEventType type) { BeanExchangeEvent(sender, type); });
        // The button's tag is the number of beans; BeanExchangeEvent sends it as the amount, so
        // tags here cannot be renumbered freely.
        view->addChild(button, 1, v);
    }
}

void ExchangeLayer::updateScore() {
    HallDataMgr* s = HallDataMgr::getInstance();
    if (eng::Label* beans = beansLabel()) beans->setString(scoredeal(beansText(s->m_Bean), kUpdateLimit));
    if (eng::Label* coins = coinsLabel()) coins->setString(scoredeal(coinsText(s->ownCoins()), kUpdateLimit));
}

void ExchangeLayer::BeanExchangeEvent(eng::Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::ENDED) return;
    auto* button = dynamic_cast<eng::Node*>(sender);
    if (!button) return;
    // A new tap may again be followed by one score query if it fails.
    m_bRequery = false;
    sendExchangeBean(button->getTag());
}

void ExchangeLayer::sendExchangeBean(double amount) {
    HallDataMgr* s = HallDataMgr::getInstance();
    const ExchangeBeanRequest request{s->m_dwUserID, amount, s->m_pAccountData.m_MachineID};
    // The login connection is reached through LobbyRequests, the game connection directly through
    // the network manager; the two other send methods split the same way.
    if (m_nMode == Data_Load)
        LobbyRequests::sendOnUserConnection(kExchangeBeanGP, request);
    else if (m_nMode == Data_Room)
        NetworkMgr::getInstance()->send(kExchangeBeanGR, request);
}

void ExchangeLayer::sendExchangeParameter() {
    if (m_nMode == Data_Load)
        LobbyRequests::sendOnUserConnection(kExchangeParameterGP, wire::Empty{});
    else if (m_nMode == Data_Room)
        NetworkMgr::getInstance()->send(kExchangeParameterGR, wire::Empty{});
}

void ExchangeLayer::sendScoreQuery() {
    if (m_nMode == Data_Load)
        LobbyRequests::sendOnUserConnection(roommsg::kScoreQueryGP, roommsg::scoreQueryRequest());
    else if (m_nMode == Data_Room)
        NetworkMgr::getInstance()->send(roommsg::kScoreQueryGR, roommsg::scoreQueryRequest());
}

void ExchangeLayer::ExchangeParameterResult() {
    // Nothing of the rate is read: the offers show the rate the servers exchange at.
    Beaninit();
}

// On success the reply brings the new figures itself. Otherwise the figures are asked for, but
// once per tap: m_bRequery stops further failures from sending more queries until
// BeanExchangeEvent resets it.
void ExchangeLayer::ExchangeResult(const std::optional<ExchangeResultReply>& reply) {
    HallDataMgr* s = HallDataMgr::getInstance();
    s->AddpopLayer("提示", reply ? reply->message : kFailureText, MODE_ENSURE);
    if (reply && reply->success) {
        s->ownWallet().report(reply->score);
        s->m_UserIngot = reply->ingots;
        s->m_Bean = reply->beans;
        updateScore();
        return;
    }
    // A result that cannot be read may still have been an exchange: the figures are asked for as after
    // a refusal.
    if (!m_bRequery) sendScoreQuery();
    m_bRequery = true;
}

// Takes the raw bytes of a reply and goes on through the overload above, so both ways in end in
// the same handling.
void ExchangeLayer::ExchangeResult(void* data, uint16_t size) {
    ExchangeResult(readReply(kExchangeResultReply, data, size));
}

// Also takes answers to score queries sent by other screens on the same connection; they carry the
// same figures, so the labels just become current sooner. An invalid reply changes nothing.
void ExchangeLayer::queryScoreResult(const roommsg::ScoreQueryReply& reply) {
    if (!reply.valid || (m_nMode != Data_Load && m_nMode != Data_Room)) return;
    HallDataMgr* s = HallDataMgr::getInstance();
    s->ownWallet().report(reply.score);
    s->m_UserIngot = reply.ingots;
    s->m_Bean = reply.beans;
    updateScore();
}

// Builds no panel itself: it leaves the bottom bar a function that creates one on demand, so it
// has to run before the bar is asked for this panel.
void registerExchangePanel() {
    RoomBottomLayer::setPanelMaker(RoomBottomLayer::kPanelExchange,
                                   []() -> eng::Node* { return ExchangeLayer::create(); });
}
