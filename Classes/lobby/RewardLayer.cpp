#include "lobby/RewardLayer.h"

#include <cinttypes>
#include <cstdio>
#include <optional>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "common/ModeLayer.h"
#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "lobby/LobbyRequests.h"
#include "lobby/RoomBottomLayer.h"
#include "net/ReadReply.h"
#include "protocol/RewardRecords.h"

using eng::ui::Widget;
using namespace rewardmsg;

namespace {

constexpr const char* kFont = "Arial-BoldMT";

// Touch and colour change together, so a grey button is one that cannot be tapped. Null is
// accepted because the button getters give null while a tab's view has not been built.
void setLive(eng::ui::Button* button, bool live) {
    if (!button) return;
    button->setTouchEnabled(live);
    button->setColor(live ? eng::Color3B::WHITE : eng::Color3B::GRAY);
}

// With the anchor at the left middle, the x a caller sets is the left edge whatever the text's
// length, which keeps captions and values in straight columns.
eng::Label* leftText(const std::string& text, float size) {
    eng::Label* l = eng::Label::createWithSystemFont(text, kFont, size);
    l->setAnchorPoint(eng::Vec2(0, 0.5f));
    return l;
}

// The session's user, password digest and machine ID, as the check-in and the relief carry them.
RewardTakeRequest sessionTake() {
    const HallDataMgr* s = HallDataMgr::getInstance();
    return RewardTakeRequest{s->m_dwUserID, s->m_pAccountData.m_Password, s->m_pAccountData.m_MachineID};
}

// The reply of a check-in or a relief when it succeeded; otherwise its refusal, or the panel's failure
// text for one that cannot be read, is shown. Coins that arrive are announced too (the service's text,
// or `doneText` when it sends none): the figure on the bar alone is easily missed.
std::optional<RewardResultReply> succeeded(const std::optional<RewardResultReply>& result,
                                           const char* failureText, const char* doneText) {
    HallDataMgr* s = HallDataMgr::getInstance();
    if (!result)
        s->AddpopLayer("系统提示", failureText, MODE_ENSURE);
    else if (!result->success)
        s->AddpopLayer("系统提示", result->message, MODE_ENSURE);
    else
        s->AddpopLayer("系统提示", result->message.empty() ? doneText : result->message, MODE_ENSURE);
    return result && result->success ? result : std::nullopt;
}

// A tab's view: a panel of `size` centred `fromTop` below the top of the visible area.
eng::Node* addView(eng::Node* parent, const eng::Size& size, float fromTop, int tag) {
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    eng::ui::Layout* view = eng::ui::Layout::create();
    view->setContentSize(size);
    view->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    // The distance is measured from the top, so the views hang under the tabs at every screen
    // height: with 640 visible and `fromTop` 390 the centre is at y 250.
    view->setPosition(eng::Vec2(visible.width / 2, visible.height - fromTop));
    parent->addChild(view, 2, tag);
    return view;
}

// `day` counts from zero: day 3, lit, gives "checkin_res/im_day_3_1.png".
std::string dayPicture(int day, bool lit) {
    char file[64];
    std::snprintf(file, sizeof file, "checkin_res/im_day_%d_%d.png", day, lit ? 1 : 0);
    return file;
}

} // namespace

RewardLayer* RewardLayer::create() {
    return eng::createRef<RewardLayer>();
}

bool RewardLayer::init() {
    if (!LobbyPanel::init()) return false;
    m_wCount = 0;
    m_lThreshold = 0;
    buildFrame("checkin_res/txt_reward.png", 120);
    // A reply that cannot be read is answered with the panel's failure text.
    listen(kCheckinInfoReply, [this](const std::optional<CheckinInfoReply>& r) { checkininfo(r); });
    listen(kCheckinResultReply, [this](const std::optional<RewardResultReply>& r) { checkinresult(r); });
    listen(kBaseEnsureParameterReply,
           [this](const std::optional<BaseEnsureParameterReply>& r) { baseensureparamter(r); });
    listen(kBaseEnsureResultReply,
           [this](const std::optional<RewardResultReply>& r) { baseensureresult(r); });

    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    auto handler = [this](eng::Ref* sender, Widget::TouchEventType type) { touchEvent(sender, type); };
    eng::ui::Button* checkin = eng::ui::Button::create("checkin_res/bt_game_checkin_1.png");
    checkin->setAnchorPoint(eng::Vec2(1, 0.5f));
    checkin->setScaleX(visible.width / 1136);
    checkin->setPosition(eng::Vec2(visible.width / 2 - 165, visible.height - 200));
    checkin->setTouchEnabled(false); // the selected tab
    checkin->addTouchEventListener(handler);
    addChild(checkin, 2, kTagCheckinTab);
    eng::ui::Button* relief = eng::ui::Button::create("checkin_res/bt_low_0.png", "checkin_res/bt_low_1.png");
    relief->setAnchorPoint(eng::Vec2(0, 0.5f));
    relief->setScaleX(visible.width / 1136);
    relief->setPosition(eng::Vec2(visible.width / 2 + 165, visible.height - 200));
    relief->addTouchEventListener(handler);
    addChild(relief, 2, kTagReliefTab);

    NetworkMgr::getInstance()->holdLoginConnection();
    m_bHolding = true;
    checkininit();
    return true;
}

RewardLayer::~RewardLayer() {
    // Built but never shown.
    if (m_bHolding) NetworkMgr::getInstance()->releaseLoginConnection();
}

void RewardLayer::onExit() {
    LobbyPanel::onExit();
    // What still waits for its reply keeps the connection until the reply has come.
    if (m_bHolding) NetworkMgr::getInstance()->releaseLoginConnection();
    m_bHolding = false;
}

// The search goes through the view because the tag is unique only inside it: the panel's own
// children use small tags too, for the shared frame. Looking the button up each time also means
// that no pointer to it is kept.
eng::ui::Button* RewardLayer::checkinButton() const {
    eng::Node* view = checkinView();
    return view ? dynamic_cast<eng::ui::Button*>(view->getChildByTag(kTagCheckinButton)) : nullptr;
}

eng::ui::Button* RewardLayer::takeButton() const {
    eng::Node* view = reliefView();
    return view ? dynamic_cast<eng::ui::Button*>(view->getChildByTag(kTagTakeButton)) : nullptr;
}

eng::ui::Button* RewardLayer::tab(int tag) const {
    return dynamic_cast<eng::ui::Button*>(getChildByTag(tag));
}

void RewardLayer::touchEvent(eng::Ref* sender, Widget::TouchEventType type) {
    // Only a completed tap counts; press, move and cancel are ignored.
    if (type != Widget::TouchEventType::ENDED) return;
    auto* node = dynamic_cast<eng::Node*>(sender);
    if (!node) return;
    eng::ui::Button* checkinTab = tab(kTagCheckinTab);
    eng::ui::Button* reliefTab = tab(kTagReliefTab);
    if (node == checkinTab || node == reliefTab) {
        const bool toCheckin = node == checkinTab;
        if (checkinTab) {
            // The tab in front stops taking touches and the other starts, so exactly one of the
            // two can be tapped.
            checkinTab->setTouchEnabled(!toCheckin);
            checkinTab->loadTextureNormal(toCheckin ? "checkin_res/bt_game_checkin_1.png"
                                                    : "checkin_res/bt_game_checkin_0.png");
        }
        if (reliefTab) {
            reliefTab->setTouchEnabled(toCheckin);
            reliefTab->loadTextureNormal(toCheckin ? "checkin_res/bt_low_0.png" : "checkin_res/bt_low_1.png");
        }
        if (toCheckin)
            checkininit();
        else
            lowinit();
    } else if (node == checkinButton()) {
        sendCheckinDone();
        // Dead as soon as the request is out, so that a second tap cannot send the check-in twice.
        // The take button below is treated the same way.
        setLive(checkinButton(), false);
    } else if (node == takeButton()) {
        setLive(takeButton(), false);
        sendEnsureTake();
    }
}

void RewardLayer::sendCheckinQueryInfo() {
    const HallDataMgr* s = HallDataMgr::getInstance();
    LobbyRequests::sendOnUserConnection(kCheckinQueryRequest,
                                        CheckinQueryRequest{s->m_dwUserID, s->m_pAccountData.m_Password});
}

void RewardLayer::sendCheckinDone() {
    LobbyRequests::sendOnUserConnection(kCheckinDoneRequest, sessionTake());
}

void RewardLayer::sendEnsureTake() {
    LobbyRequests::sendOnUserConnection(kBaseEnsureTakeRequest, sessionTake());
}

// Runs from init and again on each tap on the check-in tab. A later visit only swaps the visible
// view: it sends no new query, so the track keeps what the replies have put there.
void RewardLayer::checkininit() {
    if (eng::Node* relief = reliefView()) relief->setVisible(false);
    if (eng::Node* view = checkinView()) {
        view->setVisible(true);
        return;
    }
    // checkininfo drops a reply that finds no view, so the view has to be built in this same call.
    sendCheckinQueryInfo();
    const eng::Size size(740, 400);
    eng::Node* view = addView(this, size, 390, kTagCheckinView);

    if (eng::Sprite* days = eng::Sprite::create("checkin_res/txt_days.png")) {
        days->setPosition(size.width / 2, size.height - 20);
        view->addChild(days);
    }
    // Seven columns 102 apart: the coins stand at x 30 to 642 and the labels, 80 wide, start at 40
    // to 652, so the last one ends at 732 inside the view's 740. showDay finds the view by its
    // tag, so it works only after addView has attached it.
    for (int d = 0; d < kTrackDays; ++d) {
        showDay(d, false, false);
        const float x = static_cast<float>(102 * d);
        const float coinY = size.height - 268;
        if (eng::Sprite* coin = eng::Sprite::create("checkin_res/im_gold.png")) {
            coin->setPosition(30 + x, coinY);
            view->addChild(coin);
        }
        eng::Label* reward = eng::Label::createWithSystemFont(
            "+0", "Arial", 16, eng::Size(80, 20), eng::TextHAlignment::LEFT, eng::TextVAlignment::CENTER);
        reward->setColor(eng::Color3B::YELLOW);
        reward->setAnchorPoint(eng::Vec2(0, 0.5f));
        reward->setPosition(40 + x, coinY);
        view->addChild(reward, 1, kTagReward + d);
    }
    eng::ui::Button* button =
        eng::ui::Button::create("checkin_res/bt_checkin_0.png", "checkin_res/bt_checkin_1.png");
    button->setPosition(eng::Vec2(size.width / 2, size.height - 334));
    button->addTouchEventListener(
        [this](eng::Ref* sender, Widget::TouchEventType type) { touchEvent(sender, type); });
    view->addChild(button, 1, kTagCheckinButton);
    // Stays dead until checkininfo learns that today's check-in is open.
    setLive(button, false);
}

void RewardLayer::showDay(int day, bool lit, bool marked) {
    eng::Node* view = checkinView();
    // The track has seven places: a count past them marks them all and highlights none.
    if (!view || day < 0 || day >= kTrackDays) return;
    // The old picture goes first, and its check mark with it as its child, so repeated calls do
    // not stack pictures. If the new file cannot be loaded the place stays empty.
    view->removeChildByTag(kTagDay + day);
    eng::Sprite* picture = eng::Sprite::create(dayPicture(day, lit));
    if (!picture) return;
    picture->setPosition(static_cast<float>(64 + 102 * day), view->getContentSize().height - 150);
    view->addChild(picture, 1, kTagDay + day);
    if (!marked) return;
    if (eng::Sprite* mark = eng::Sprite::create("checkin_res/im_checkin.png")) {
        const eng::Size size = picture->getContentSize();
        mark->setPosition(size.width / 2, size.height / 2 - 50);
        picture->addChild(mark);
    }
}

// Shows the count as it is, also beyond the seven places of the track. The old label is removed by
// tag before the new one is added.
void RewardLayer::showCounter(int count) {
    eng::Node* view = checkinView();
    if (!view) return;
    view->removeChildByTag(kTagCounter);
    eng::Label* counter = eng::Label::createWithCharMap("checkin_res/num_day.png", 23, 30, '0');
    counter->setString(std::to_string(count));
    counter->setPosition(440, view->getContentSize().height - 20);
    view->addChild(counter, 1, kTagCounter);
}

void RewardLayer::checkininfo(const std::optional<CheckinInfoReply>& info) {
    HallDataMgr* s = HallDataMgr::getInstance();
    if (!info) {
        s->AddpopLayer("系统提示", kFailureText, MODE_ENSURE);
        return;
    }
    eng::Node* view = checkinView();
    if (!view) return;
    for (int d = 0; d < kTrackDays; ++d) {
        auto* label = dynamic_cast<eng::Label*>(view->getChildByTag(kTagReward + d));
        char text[32];
        std::snprintf(text, sizeof text, "+%" PRId64, info->rewards[static_cast<size_t>(d)]);
        if (label) label->setString(text);
    }
    showCounter(info->count);
    for (int d = 0; d < info->count && d < kTrackDays; ++d)
        showDay(d, true, true);
    m_wCount = info->count;
    if (info->todayDone == 0) {
        showDay(info->count, true, false);
        setLive(checkinButton(), true);
    }
}

void RewardLayer::checkinresult(const std::optional<RewardResultReply>& reply) {
    const auto result = succeeded(reply, kFailureText, "签到成功");
    if (!result || !checkinView()) return;
    HallDataMgr* s = HallDataMgr::getInstance();
    showDay(m_wCount, true, true);
    showCounter(m_wCount + 1);
    setLive(checkinButton(), false);
    s->ownWallet().report(result->score);
}

void RewardLayer::lowinit() {
    if (eng::Node* checkin = checkinView()) checkin->setVisible(false);
    if (eng::Node* view = reliefView()) {
        view->setVisible(true);
        return;
    }
    LobbyRequests::sendOnUserConnection(kBaseEnsureQuery, wire::Empty{});
    const eng::Size size(775, 325);
    eng::Node* view = addView(this, size, 405, kTagReliefView);

    eng::Label* heading = leftText("领取规则", 40);
    heading->setPosition(40, size.height - 25);
    view->addChild(heading);
    const char* captions[3] = {"领取条件:", "领取次数:", "领取金额:"};
    for (int i = 0; i < 3; ++i) {
        const float row = static_cast<float>(54 * i);
        if (eng::Sprite* star = eng::Sprite::create("checkin_res/im_star.png")) {
            star->setPosition(114, size.height - 80 - row);
            view->addChild(star);
        }
        eng::Label* caption = leftText(captions[i], 30);
        caption->setPosition(150, size.height - 85 - row);
        view->addChild(caption);
    }
    eng::ui::Button* button =
        eng::ui::Button::create("checkin_res/bt_receive_0.png", "checkin_res/bt_receive_1.png");
    button->setPosition(eng::Vec2(size.width / 2, size.height - 278));
    button->addTouchEventListener(
        [this](eng::Ref* sender, Widget::TouchEventType type) { touchEvent(sender, type); });
    view->addChild(button, 1, kTagTakeButton);
    setLive(button, false);
    if (eng::Sprite* money = eng::Sprite::create("checkin_res/im_money.png")) {
        money->setPosition(660, size.height - 160);
        view->addChild(money);
    }
}

void RewardLayer::baseensureparamter(const std::optional<BaseEnsureParameterReply>& rule) {
    HallDataMgr* s = HallDataMgr::getInstance();
    if (!rule) {
        s->AddpopLayer("系统提示", kFailureText, MODE_ENSURE);
        return;
    }
    eng::Node* view = reliefView();
    if (!view) return;
    m_lThreshold = rule->threshold;
    if (s->ownCoins() < m_lThreshold) setLive(takeButton(), true);
    char texts[3][64];
    std::snprintf(texts[0], sizeof texts[0], "游戏币少于%" PRId64, rule->threshold);
    std::snprintf(texts[1], sizeof texts[1], "%d次/天", rule->timesPerDay);
    std::snprintf(texts[2], sizeof texts[2], "%" PRId64 "游戏币", rule->amount);
    for (int i = 0; i < 3; ++i) {
        view->removeChildByTag(kTagRuleValue + i);
        eng::Label* value = leftText(texts[i], 30);
        value->setColor(eng::Color3B::YELLOW);
        value->setPosition(314, view->getContentSize().height - 85 - static_cast<float>(54 * i));
        view->addChild(value, 1, kTagRuleValue + i);
    }
}

void RewardLayer::baseensureresult(const std::optional<RewardResultReply>& reply) {
    const auto result = succeeded(reply, kFailureText, "领取成功");
    if (!result || !reliefView()) return;
    // The take button stays off: a second press at once would only be refused.
    HallDataMgr::getInstance()->ownWallet().report(result->score);
}

// The bar calls this maker each time it opens the rewards panel, so every opening gets a fresh
// RewardLayer. Until this has run, the rewards button finds no maker and opens nothing.
void registerRewardPanel() {
    RoomBottomLayer::setPanelMaker(RoomBottomLayer::kPanelRewards,
                                   []() -> eng::Node* { return RewardLayer::create(); });
}
