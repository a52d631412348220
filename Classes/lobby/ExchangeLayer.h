// The lobby panel that turns beans into game coins: the player's beans and coins, and three fixed
// offers of 10, 30 and 50 beans at 10000 coins a bean, each with its exchange button. It talks to the
// login server (main 3) while the room list is the lobby scene and to the room's game server (main 7)
// inside a room, with the same records; the mode is the session's when the panel is made.
//
// A refused exchange (or a result that cannot be read) shows its text and asks once for fresh figures
// (the re-query flag: one score query per button press). The beans are not checked here: the server
// decides.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/ui/Widget.h"
#include "lobby/LobbyPanel.h"
#include "protocol/ExchangeRecords.h"
#include "protocol/RoomRecords.h"

namespace eng {
class Label;
}

class ExchangeLayer : public LobbyPanel {
public:
    // Children, by tag: the bean view; inside it the two figures, and the offer buttons by their beans.
    static constexpr const char* kTitle = "exchange_res/txt_exchange.png";
    static constexpr int kTagBeanView = 10;
    static constexpr int kTagBeansLabel = 4;
    static constexpr int kTagCoinsLabel = 5;
    static constexpr int kOffers[3] = {10, 30, 50};
    // Shown when a reply cannot be read.
    static constexpr const char* kFailureText = "兑换失败，请稍后再试";

    static ExchangeLayer* create();
    bool init() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;

    // The first limit - 2 characters and ".." for a text of `limit` characters (bytes) or more.
    static std::string scoredeal(const std::string& text, size_t limit);
    // The figures as the view shows them, before scoredeal.
    static std::string beansText(double beans);
    static std::string coinsText(int64_t coins);

    void Beaninit();
    void updateScore();
    void sendExchangeParameter();
    void sendExchangeBean(double amount);
    void BeanExchangeEvent(eng::Ref* sender, eng::ui::Widget::TouchEventType type);

    // Replies: parameter (321 / 401), exchange result (326 / 406), score (328 / 408).
    // The replies of either connection, read through their tables.
    void ExchangeParameterResult();
    void ExchangeResult(const std::optional<exchangemsg::ExchangeResultReply>& reply);
    // The result as it travels, on either connection.
    void ExchangeResult(void* data, uint16_t size);
    void queryScoreResult(const roommsg::ScoreQueryReply& reply);

    int mode() const { return m_nMode; }
    bool requeried() const { return m_bRequery; }
    eng::Node* beanView() const { return getChildByTag(kTagBeanView); }
    eng::Label* beansLabel() const;
    eng::Label* coinsLabel() const;

private:
    void sendScoreQuery();

    int m_nMode = 0; // the session's connection mode when the panel was made
    bool m_bRequery = false;
    bool m_bStarted = false;
    bool m_bReleased = false; // the login connection held from the start (mode 1)
};

// Installs the panel's maker for the bar's coins "+" button.
void registerExchangePanel();
