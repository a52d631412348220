// The bank panel of the lobby: the player keeps game coins in a bank on the server. The first time the
// player sets a bank password (set-password view); then two tabs lead to depositing and withdrawing
// (save/take view; a withdrawal needs the bank password and costs a fee) and to giving bank coins to
// another player named by game ID or by nickname (transfer view).
//
// The session's connection mode picks the server: in the room list (mode 1) every request goes to the
// login server's account services (main 3) over a short connection opened for it, closed 0.05 s after
// its final reply; in a room (mode 2) over the game connection (main 5). A reply the panel cannot read
// is dropped with a log line and the player is told the operation failed; nobody is left waiting.
//
// The panel's views are created on first use and kept; the tabs hide and show them. When the panel
// leaves, the bar redraws the coins ("qvEvent_User_Data_Change" with 3).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/BankParts.h"
#include "engine/ui/EditBox.h"
#include "lobby/LobbyPanel.h"
#include "lobby/LobbyRequests.h"
#include "net/RecordRoutes.h"
#include "protocol/BankRecords.h"

namespace eng {
class Label;
namespace ui {
class Button;
class Text;
} // namespace ui
} // namespace eng

class BankLayer : public LobbyPanel, public eng::ui::EditBoxDelegate {
public:
    // Children of the panel (from 30: the frame's own parts take the low tags).
    static constexpr int kTagOpenView = 30;      // set-password view, 590 x 310
    static constexpr int kTagAccessView = 31;    // save/take view, 740 x 350
    static constexpr int kTagPresentedView = 32; // transfer view, 550 x 340
    static constexpr int kTagReminder = 33;
    static constexpr int kTagAccessTab = 37;
    static constexpr int kTagPresentedTab = 38;
    // Set-password view.
    static constexpr int kTagNewPassword = 4;
    static constexpr int kTagConfirmPassword = 5;
    static constexpr int kTagOpen = 6;
    // Save/take view.
    static constexpr int kTagSave = 9;
    static constexpr int kTagTake = 10;
    static constexpr int kTagAmount = 11;
    static constexpr int kTagBankPassword = 12;
    static constexpr int kTagCoinsLabel = 19;
    static constexpr int kTagInsureLabel = 20;
    static constexpr int kTagFeeNotice = 21;
    // Transfer view.
    static constexpr int kTagByGameId = 13;
    static constexpr int kTagByNickname = 14;
    static constexpr int kTagEnsure = 15;
    static constexpr int kTagReceiver = 16;
    static constexpr int kTagGiveAmount = 17;
    static constexpr int kTagGivePassword = 18;
    static constexpr int kTagInsureText = 22;
    static constexpr int kTagReceiverCaption = 23;

    // Transfer target kinds.
    static constexpr int kByGameId = bankparts::kByGameId;
    static constexpr int kByNickname = bankparts::kByNickname;

    static constexpr float kCloseDelay = 0.05f;
    // Told when a reply cannot be read.
    static constexpr const char* kUnreadable = bankparts::kUnreadable;

    // The checks of common/BankParts.h, under the names the panel has always had.
    static std::string passwordFault(const std::string& text, const std::string& name);
    static std::string openFault(const std::string& password, const std::string& confirmation);
    static std::string saveFault(const std::string& amount, int64_t coins);
    static std::string takeFault(const std::string& amount, int64_t insure, const std::string& password);
    static std::string transferFault(const std::string& receiver, int kind, const std::string& amount,
                                     const std::string& password);
    static std::string feeNotice(uint16_t feePerMille);

    static BankLayer* create();
    bool init() override;
    void onExit() override;

    // Views.
    void openinit();
    void typeinit();
    void accessinit();
    void presentedinit();
    void updateScore();

    void touchEvent(eng::Ref* sender, eng::ui::Widget::TouchEventType type);

    // Requests, on the connection of the panel's mode; in any other mode nothing is sent.
    void sendInsureEnable(const std::string& password);
    void sendInsureInfo();
    void sendSaveScore(int64_t amount);
    void sendTakeScore(int64_t amount, const std::string& password);
    void sendTransferScore(int64_t amount, const std::string& password, int kind,
                           const std::string& receiver);

    // Replies of the login server (mode 1), each read through its table.
    void InsureEnableResult(void* data, uint16_t size);
    void InsureInfoResult(void* data, uint16_t size);
    void BankSuccedResult(void* data, uint16_t size);
    void BankFailureResult(void* data, uint16_t size);
    void BankUserInfoResult(void* data, uint16_t size);
    // Replies of the game server (mode 2, main 5): subs 100 to 104, routed to their tables.
    void BankInsureResult(uint16_t sub, void* data, uint16_t size);

    // EditBoxDelegate: amounts are capped while typing.
    void editBoxTextChanged(eng::ui::EditBox* box, const std::string& text) override;
    void editBoxReturn(eng::ui::EditBox*) override {}

    int getMode() const { return m_nMode; }
    int getTargetKind() const { return m_nTargetKind; }
    bool hasPendingTransfer() const { return m_pending.has_value(); }
    const bankmsg::InsureInfoBlock& getInfoBlock() const { return m_info; }
    eng::Node* view(int tag) const { return getChildByTag(tag); }
    // A part of a view by its tag, or null.
    eng::Node* part(int viewTag, int tag) const;
    eng::ui::EditBox* box(int viewTag, int tag) const;

private:
    struct PendingTransfer {
        int64_t amount = 0;
        std::string password;
    };

    void onEnableReply(const bankmsg::InsureEnableReply& reply);
    void onInfo(const bankmsg::InsureInfoBlock& block);
    void onSuccess(const bankmsg::InsureSuccessReply& reply);
    void onFailure(const bankmsg::InsureFailureReply& reply);
    void onUserInfo(const bankmsg::InsureUserInfoReply& reply);
    // A reply that could not be read (its drop is logged): the player hears that it failed.
    void onUnreadable();
    // Mode 1: closes the connection that carried this reply 0.05 s later, unless a newer request
    // has replaced it by then.
    void closeOnceLater();
    // A request on the connection of the panel's mode, through that connection's table.
    template <class GP, class GR, class V> void send(const GP& login, const GR& room, const V& record);
    // A reply that cannot be read still ends the wait it answers.
    template <class T> auto either(void (BankLayer::*act)(const T&)) {
        return [this, act](const std::optional<T>& reply) {
            if (reply)
                (this->*act)(*reply);
            else
                onUnreadable();
        };
    }
    void routeReplies();
    void onRoomInfo(const bankmsg::RoomInsureInfo& info);

    RecordRoutes m_serviceRoutes{wire::Peer::Login, loginmsg::MDM_GP_USER_SERVICE};
    RecordRoutes m_roomRoutes{wire::Peer::Game, roommsg::MDM_GR_INSURE};
    void selectTab(int tag);
    void selectTarget(int kind);
    void showMessage(const std::string& title, const std::string& text);

    int m_nMode = 0;
    int m_nTargetKind = kByGameId;
    std::optional<PendingTransfer> m_pending;
    bankmsg::InsureInfoBlock m_info{};
};

// Installs the bank's maker on the bottom bar (tag 11).
void registerBankPanel();
