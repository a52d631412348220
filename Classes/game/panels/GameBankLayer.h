// The bank popup over the fishing game: the player sets a bank password when the account has none yet,
// then withdraws bank coins into the coins he plays with (a withdrawal needs the bank password and costs
// the server's fee). Nothing is deposited or given from here. Every request goes over the game
// connection (main 5); the replies are heard while the popup is on the scene.
//
// A withdrawal's reply is the server's figure of the player's coins: it goes to his wallet, which the
// game's bar and the popup's labels draw from, so that they follow at once. A reply the popup cannot read is
// dropped with a log line and the player is told the operation failed; nobody is left waiting.
#pragma once

#include <cstdint>
#include <string>

#include "DataMgrSrc/NetScreen.h"
#include "engine/ui/EditBox.h"
#include "game/panels/GamePanel.h"
#include "net/RecordRoutes.h"
#include "protocol/BankRecords.h"

namespace eng {
class Label;
namespace ui {
class Text;
}
} // namespace eng

class GameBankLayer : public NetScreen<GamePanel>, public eng::ui::EditBoxDelegate {
public:
    // Children of the panel.
    static constexpr int kTagBackground = 0;
    static constexpr int kTagOpenView = 1;   // set-password view, 590 x 310
    static constexpr int kTagAccessView = 5; // withdraw view, 740 x 350
    // Set-password view.
    static constexpr int kTagNewPassword = 2;
    static constexpr int kTagConfirmPassword = 3;
    static constexpr int kTagOpen = 4;
    // Withdraw view.
    static constexpr int kTagFeeNotice = 6;
    static constexpr int kTagCoinsLabel = 7;
    static constexpr int kTagInsureLabel = 8;
    static constexpr int kTagAmount = 9;
    static constexpr int kTagBankPassword = 10;
    static constexpr int kTagTake = 11;
    // On the background.
    static constexpr int kTagClose = 12;
    static constexpr int kTagTitle = 13;
    static constexpr int kTagReminder = 14; // on the set-password view

    // The fee the notice names until the server's arrives, per mille.
    static constexpr uint16_t kFeeBeforeReply = 10;

    static GameBankLayer* create();
    bool init() override;

    // Views.
    void openinit();
    void accessinit();
    // Tells the game its score changed and redraws the figures of the withdraw view.
    void updateScore();

    // The open button (tag 4) and the take button (tag 11), when a touch ends on them.
    void touchEvent(eng::Ref* sender, eng::ui::Widget::TouchEventType type);

    // Requests on the game connection.
    void sendInsureEnable(const std::string& password);
    void sendInsureInfo();
    void sendTakeScore(int64_t amount, const std::string& password);

    // Replies of main 5: subs 100, 101, 102 and 104; others are not the popup's.
    void BankInsureResult(uint16_t sub, void* data, uint16_t size);

    // EditBoxDelegate: the amount is capped at the bank balance while typing.
    void editBoxTextChanged(eng::ui::EditBox* box, const std::string& text) override;
    void editBoxReturn(eng::ui::EditBox*) override {}

    // The digest the balance query carries: the session's login password digest for an account login,
    // the digest of the deployment's default bank password for every other login kind.
    static std::string queryDigest();
    // What the game coins label shows: the own record's coins in full when the record is there, else
    // the session's coins, shortened.
    static std::string coinsText();

    eng::Node* view(int tag) const { return getChildByTag(tag); }
    // A part of a view by its tag, or null.
    eng::Node* part(int viewTag, int tag) const;
    eng::ui::EditBox* box(int viewTag, int tag) const;

private:
    void onEnableReply(const bankmsg::InsureEnableReply& reply);
    void onInfo(const bankmsg::InsureInfoBlock& block);
    void onSuccess(const bankmsg::InsureSuccessReply& reply);
    // A reply that could not be read (its drop is logged): the player hears that it failed.
    void onUnreadable();
    // The two figures of the withdraw view as the session and the user table hold them.
    void showAmounts();
    void showMessage(const std::string& title, const std::string& text);
    void routeReplies();
    RecordRoutes m_routes{wire::Peer::Game, roommsg::MDM_GR_INSURE};
};
