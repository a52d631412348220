// The lobby panel of the rewards, with two tabs. The daily check-in shows the seven-day track with what
// each day pays, the days checked in, and a check-in button that is live only while today's check-in
// is open. The low-balance relief shows the server's rule (coins below which it pays, how often a day,
// how much) and a take button that is live only while the player's coins are below the threshold.
// Every request goes to the login server (main 3) over the login-server connection, which the panel
// opens when it is made and closes when it leaves, whichever lobby scene it is on.
//
// Each tab's view is built on its first visit, with its query, and only hidden and shown afterwards.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/ui/Widget.h"
#include "lobby/LobbyPanel.h"
#include "protocol/RewardRecords.h"

namespace eng {
class Label;
namespace ui {
class Button;
}
} // namespace eng

class RewardLayer : public LobbyPanel {
public:
    // Children of the panel, by tag.
    static constexpr int kTagCheckinTab = 10;
    static constexpr int kTagReliefTab = 11;
    static constexpr int kTagCheckinView = 14;
    static constexpr int kTagReliefView = 15;
    // Inside the check-in view: the button, the counter, each day's picture and reward label.
    static constexpr int kTagCheckinButton = 2;
    static constexpr int kTagCounter = 6;
    static constexpr int kTagDay = 20;    // + day 0..6
    static constexpr int kTagReward = 30; // + day 0..6
    // Inside the relief view: the take button and the rule's three values.
    static constexpr int kTagTakeButton = 3;
    static constexpr int kTagRuleValue = 40; // + row 0..2
    static constexpr int kTrackDays = 7;
    // Shown when a reply cannot be read.
    static constexpr const char* kFailureText = "奖励数据异常，请稍后再试";

    static RewardLayer* create();
    bool init() override;
    void onExit() override;
    ~RewardLayer() override;

    void checkininit();
    void lowinit();
    void touchEvent(eng::Ref* sender, eng::ui::Widget::TouchEventType type);
    void sendCheckinQueryInfo();
    void sendCheckinDone();
    void sendEnsureTake();

    // Replies: check-in information (221) and result (223), relief rule (262) and result (263).
    // The replies, read through their tables (nullopt: one that could not be read).
    void checkininfo(const std::optional<rewardmsg::CheckinInfoReply>& info);
    void checkinresult(const std::optional<rewardmsg::RewardResultReply>& reply);
    void baseensureparamter(const std::optional<rewardmsg::BaseEnsureParameterReply>& rule);
    void baseensureresult(const std::optional<rewardmsg::RewardResultReply>& reply);

    uint16_t checkinCount() const { return m_wCount; }
    int64_t threshold() const { return m_lThreshold; }
    eng::Node* checkinView() const { return getChildByTag(kTagCheckinView); }
    eng::Node* reliefView() const { return getChildByTag(kTagReliefView); }
    eng::ui::Button* checkinButton() const;
    eng::ui::Button* takeButton() const;
    eng::ui::Button* tab(int tag) const;

private:
    // Replaces the picture of a day on the track, marked as checked in or not.
    void showDay(int day, bool lit, bool marked);
    void showCounter(int count);

    uint16_t m_wCount = 0;
    int64_t m_lThreshold = 0;
    bool m_bHolding = false; // the login connection, from building to leaving
};

// Installs the panel's maker for the bar's rewards button.
void registerRewardPanel();
