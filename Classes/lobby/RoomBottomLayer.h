// The strip that both lobby scenes carry over their content: the player's circular avatar, nickname,
// level with its progress bar, game coins and beans, and the buttons that open the lobby panels and the
// host's shop. It owns the player's level (the login server's level info and upgrade notice), the score
// refresh that comes before the shop, the redraw event "qvEvent_User_Data_Change" and the back key of
// the lobby. While it lives it is the session's current bottom bar.
//
// A panel is opened by its tag through the maker installed for it; a tag without one logs and opens
// nothing, so a button may come before its panel.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DataMgrSrc/NetScreen.h"
#include "engine/2d/Scene.h"
#include "engine/events/Event.h"
#include "engine/ui/Widget.h"
#include "protocol/LobbyRecords.h"
#include "protocol/RoomRecords.h"

namespace eng {
class Label;
class ProgressTimer;
class EventListenerCustom;
class EventListenerKeyboard;
} // namespace eng
class HeaderRequest;

class RoomBottomLayer : public NetScreen<eng::Layer> {
public:
    static constexpr const char* kUserDataChangeEvent = "qvEvent_User_Data_Change";
    // Kinds carried by the redraw event (an int).
    static constexpr int kChangeNickname = 0;
    static constexpr int kChangeAvatar = 1;
    static constexpr int kChangeLevel = 2;
    static constexpr int kChangeScore = 3;
    static constexpr int kChangeBeans = 4;

    // Buttons (handler touchEvent).
    static constexpr int kTagAvatar = 1;
    static constexpr int kTagCoinsAdd = 2;
    static constexpr int kTagBeansAdd = 3;
    static constexpr int kTagRewards = 4;
    static constexpr int kTagBank = 5;
    static constexpr int kTagHelp = 6;
    static constexpr int kTagSetting = 7;
    static constexpr int kTagShare = 8;
    // Panels, children of the bar at z-order 1; kNoPanel when none was opened.
    static constexpr int kNoPanel = 9;
    static constexpr int kPanelRewards = 10;
    static constexpr int kPanelBank = 11;
    static constexpr int kPanelHelp = 12;
    static constexpr int kPanelShop = 13; // shown by the host, no child
    static constexpr int kPanelExchange = 14;
    static constexpr int kPanelSetting = 15;
    static constexpr int kPanelShare = 16;
    static constexpr int kPanelPersonData = 17;
    static constexpr int kTagLevelBox = 18;
    // Other children: the bar panel (holding avatar, level, coins and beans) and the level area.
    static constexpr int kTagPanel = 30;
    static constexpr int kTagLevelArea = 31;
    static constexpr int kTagBeansLabel = 101; // in the bar panel
    static constexpr float kPanelSlide = 0.37f;

    // Texts of the figures: longer than 12 characters shows its first ten and two ":" glyphs.
    static std::string coinsText(int64_t coins);
    static std::string beansText(double beans);
    // The lines of the level box, as shown.
    struct LevelLine {
        std::string text;
        bool green;
    };
    static std::vector<std::vector<LevelLine>> levelBoxLines(uint16_t level, uint32_t experience,
                                                             uint32_t needed, int64_t reward);
    // The progress bar's percent: experience over needed, kept to 0..100.
    static float levelPercent(uint32_t experience, uint32_t needed);

    // What opens a panel: a new node for the bar to add under the panel's tag.
    using PanelMaker = std::function<eng::Node*()>;
    static void setPanelMaker(int panelTag, PanelMaker maker);

    static RoomBottomLayer* create();
    bool init() override;
    ~RoomBottomLayer() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;

    void touchEvent(eng::Ref* sender, eng::ui::Widget::TouchEventType type);
    void showLevelInfo(bool show);
    // Redraws the level digits and progress bar, and the coins and beans, from the session.
    void levelchange();
    void scorechange();
    // Login server replies: level record (sub 301) and upgrade notice (sub 302).
    void levelInfo(const lobbymsg::LevelInfoReply& level);
    void levelUpgrade(const lobbymsg::LevelUpgradeNotice& notice);
    // Asks for fresh figures on the connection of the session's connection mode.
    void queryScore();
    // The score reply of either connection; one that cannot be read ends the wait all the same.
    void queryScoreResult(const std::optional<roommsg::ScoreQueryReply>& reply);
    // "qvEvent_User_Data_Change".
    void notifyRefreshScore(eng::EventCustom* event);
    void onKeyReleased(eng::EventKeyboard::KeyCode key, eng::Event* event);

    // The host's request for a fresh score on the current bar (0: open the shop when it arrives).
    static void changeDou(int value);

    int getOpenPanel() const { return m_nOpenPanel; }
    int getShopRequest() const { return m_nShopRequest; }
    bool isQueryInProgress() const { return m_bQuerying; }
    eng::Label* getCoinsLabel() const { return m_pCoins; }
    eng::Label* getBeansLabel() const { return m_pBeans; }
    eng::Label* getNicknameLabel() const { return m_pNickname; }
    eng::Label* getLevelLabel() const { return m_pLevel; }
    eng::ProgressTimer* getLevelBar() const { return m_pLevelBar; }
    HeaderRequest* getAvatar() const { return m_pAvatar; }
    eng::Node* getPanel() const { return m_pPanel; }
    // A button of the bar by its tag (1..8), wherever it sits; null when it was left out.
    eng::ui::Widget* getButton(int tag) const;

private:
    void openPanel(int panelTag);
    void closeOpenPanel();
    void buildAvatar(eng::Node* panel);
    void buildLevel(eng::Node* panel);
    void buildFigures(eng::Node* panel);
    // The score handler's registration ends.
    // Stops listening for the score reply.
    void endScoreQuery();

    int m_nShopRequest = 0;
    bool m_bQuerying = false;
    int m_nOpenPanel = kNoPanel;
    int m_nQueryMode = 0;     // the mode the outstanding query was sent in
    int m_nScoreListener = 0; // while the query is out
    eng::Node* m_pPanel = nullptr;
    eng::Label* m_pBeans = nullptr;
    eng::Label* m_pCoins = nullptr;
    eng::Label* m_pNickname = nullptr;
    eng::Label* m_pLevel = nullptr;
    eng::ProgressTimer* m_pLevelBar = nullptr;
    HeaderRequest* m_pAvatar = nullptr;
    eng::EventListenerCustom* m_pDataListener = nullptr;
    eng::EventListenerKeyboard* m_pKeyListener = nullptr;
    // The score handlers outlive a bar that leaves while its query is out: they look here first.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
