// The personal data panel that the bottom bar's avatar opens: the player's account data in an
// information view (avatar with its upload button, account, nickname box, ID, gender toggles, beans,
// coins and bank balance) and a password view (login and bank password, old / new / confirmation each).
// Every change goes to the login server's account services on a fresh login connection, from either
// lobby scene; the replies (sub 500 success, 501 failure, 120 the new faces after an upload) are heard
// while the panel is in the scene graph.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/ui/EditBox.h"
#include "lobby/LobbyPanel.h"
#include "protocol/LoginRecords.h"

class HeaderRequest;
namespace eng {
class Texture2D;
}

class PersonDataLayer : public LobbyPanel, public eng::ui::EditBoxDelegate {
public:
    // Children of the panel (the shared frame holds tags 1 to 4).
    static constexpr int kTagInfoTab = 10;
    static constexpr int kTagPassTab = 11;
    static constexpr int kTagInfoView = 12;
    static constexpr int kTagPassView = 13;
    // Children of the information view.
    static constexpr int kTagNickname = 4;
    static constexpr int kTagMale = 5;
    static constexpr int kTagFemale = 6;
    static constexpr int kTagUpload = 7;
    static constexpr int kTagHeadFrame = 20;
    // Children of the password view: the save buttons and the six boxes.
    static constexpr int kTagSaveLogin = 8;
    static constexpr int kTagSaveBank = 9;
    static constexpr int kTagLoginOld = 21;
    static constexpr int kTagLoginNew = 22;
    static constexpr int kTagLoginConfirm = 23;
    static constexpr int kTagBankOld = 24;
    static constexpr int kTagBankNew = 25;
    static constexpr int kTagBankConfirm = 26;

    // Pending operations.
    static constexpr int kNone = 0;
    static constexpr int kNickname = 1;
    static constexpr int kGender = 2;
    static constexpr int kLoginPass = 3;
    static constexpr int kBankPass = 4;

    static constexpr const char* kWaitText = "正在提交......";
    // Shown when a reply cannot be read, so that the wait always ends.
    static constexpr const char* kFailureText = "提交失败，请稍后再试";

    // What a request's input checks decide.
    enum class Outcome { Send, Nothing, Restore, Refuse };
    struct Decision {
        Outcome outcome = Outcome::Send;
        std::string title;
        std::string text;
    };
    // The return key in the nickname box: `text` against the session's `current` nickname.
    static Decision decideNickname(int loginKind, const std::string& text, const std::string& current);
    // A gender toggle: `toggled` (1 male, 0 female) against the session's gender.
    static Decision decideGender(int loginKind, uint8_t toggled, uint8_t current);
    // The save buttons; the bank password may be changed by every kind of login (visitors never see it).
    static Decision decideLoginPass(int loginKind, const std::string& old, const std::string& next,
                                    const std::string& confirmation);
    static Decision decideBankPass(const std::string& old, const std::string& next,
                                   const std::string& confirmation);
    // The password rule, messages formed with `name`: empty when the text passes.
    static std::string checkStrlength(const std::string& text, const std::string& name);
    // The account as the information view shows it: longer than 15 bytes, the characters that fit in
    // 15 bytes and "...".
    static std::string accountText(const std::string& account);

    static PersonDataLayer* create();
    bool init() override;

    void infoinit();
    void passinit();
    void touchEvent(eng::Ref* sender, eng::ui::Widget::TouchEventType type);
    void editBoxReturn(eng::ui::EditBox* box) override;
    // Leaving the nickname box (a touch elsewhere, Tab) saves the change as Return does, once the press
    // that left it is over, unless that press closed the panel.
    void editBoxEditingDidEnd(eng::ui::EditBox* box) override;

    void sendAlterIndividual(const std::string& nickname, uint8_t gender);
    void sendAlterloginPass(const std::string& old, const std::string& next);
    void sendAlterBankPass(const std::string& old, const std::string& next);

    // Replies (login server, main 3).
    // The replies read through their tables (nullopt: one that could not be read).
    void userFaceinfoResult(const std::optional<loginmsg::UserFaceInfoReply>& reply);
    void operatesuccessResult(const std::optional<loginmsg::OperateReply>& reply);
    void operatefailureResult(const std::optional<loginmsg::OperateReply>& reply);

    int getPending() const { return m_nPending; }
    uint8_t getChosenGender() const { return m_cbGender; }
    HeaderRequest* getAvatar() const { return m_pAvatar; }
    eng::ui::EditBox* getPasswordBox(int tag) const;
    // The picture of the file at `path` as a 48 x 48 texture; null when it cannot be read.
    static eng::Texture2D* faceTextureFromFile(const std::string& path);

private:
    void showTabs(bool info);
    // Hides the other view and shows this one; a view still to be built is made (centred 80 below the
    // middle) and returned, an existing one gives null.
    eng::Node* showView(int tag, int otherTag, const eng::Size& size);
    void toggleGender(uint8_t gender);
    void saveNickname(eng::ui::EditBox* box);
    void saveLeftNickname();
    void showToggles(uint8_t gender);
    // Shows the decision's refusal; true when the request is to be sent.
    static bool goAhead(const Decision& d);
    // The end of every reply: the login connection closes and nothing is pending any more.
    void endRequest();

    int m_nPending = kNone;
    uint8_t m_cbGender = 0;
    // What the pending request sent, taken into the session when it succeeds.
    std::string m_sentNickname;
    uint8_t m_sentGender = 0;
    std::string m_sentLoginDigest;
    HeaderRequest* m_pAvatar = nullptr;
};

// Installs the panel's maker for the bar's tag 17.
void registerPersonDataPanel();
