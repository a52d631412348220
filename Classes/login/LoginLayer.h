// The login scene: background and logo with a bottom panel of buttons. It starts the login kinds
// (platform logins through the host, visitor, account; registration of a new account), opens the
// notice board, handles the login server's replies, stores the account and the room list in the
// session and moves on to the room list once it is complete.
#pragma once

#include <string>

#include "DataMgrSrc/NetScreen.h"
#include "engine/2d/Scene.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Widget.h"
#include "protocol/LoginRecords.h"

namespace eng {
class HttpClient;
class HttpResponse;
class EventListenerKeyboard;
} // namespace eng
namespace eng::ui {
class Button;
class Layout;
} // namespace eng::ui

class LoginLayer : public NetScreen<eng::Layer>, public eng::ui::EditBoxDelegate {
public:
    // Panel kinds.
    enum PanelKind { kPanelBegin = 0, kPanelLogin = 1, kPanelMethod = 2, kPanelRegister = 3 };
    // Overlay states.
    enum OverlayState { kOverlayNone = 0, kOverlayNotice = 4, kOverlayNickname = 5, kOverlayQuit = 6 };

    // The layer's tag in its scene: other screens recognise the login scene by it.
    static constexpr int kLayerTag = 10;
    // Child tags.
    static constexpr int kTagBottom = 7;
    static constexpr int kTagRegisterPanel = 8;
    static constexpr int kTagNoticePanel = 10;
    static constexpr int kTagNicknamePanel = 11;
    // Button tags.
    static constexpr int kBtnBegin = 0;
    static constexpr int kBtnMethod = 1;
    static constexpr int kBtnRegister = 2; // opens the registration panel; in it: register
    static constexpr int kBtnNotice = 3;
    static constexpr int kBtnLogin = 4;
    static constexpr int kBtnMale = 5;
    static constexpr int kBtnFemale = 6;
    static constexpr int kBtnSina = 12;
    static constexpr int kBtnP360 = 14;
    static constexpr int kBtnKQ = 15;
    static constexpr int kBtnVisitor = 17;
    // The desktop's extra button on the begin panel that opens the account-login panel.
    static constexpr int kBtnAccountPanel = 18;
    // Inside panels: return and close buttons, the nickname panel's box and ensure button.
    static constexpr int kBtnReturn = 30;
    static constexpr int kBtnClose = 31;
    static constexpr int kBtnNickEnsure = 32;
    static constexpr int kTagAccountBox = 40;
    static constexpr int kTagPasswordBox = 41;
    static constexpr int kTagNickBox = 42;
    static constexpr int kTagNoticeScroll = 43;
    static constexpr int kTagNoticeText = 44;

    static eng::Scene* createScene();
    static LoginLayer* create();
    bool init() override;
    ~LoginLayer() override;

    void onEnterTransitionDidFinish() override;

    // Panels.
    void begininit();
    void logininit();
    void methodinit();
    void registerinit();
    void nickErrorinit();
    void noticeinit();

    // Touch handlers (they act when a touch ends on the button).
    void touchEvent(eng::Ref* sender, eng::ui::Widget::TouchEventType type);
    void methodtouchEvent(eng::Ref* sender, eng::ui::Widget::TouchEventType type);
    void registertouchEvent(eng::Ref* sender, eng::ui::Widget::TouchEventType type);

    // Input checks: each shows its message and returns whether the input may pass.
    static bool checkStrkongge(const std::string& text);
    static bool checkAccountLength(const std::string& text);
    static bool checkStrlength(int count);
    // The account and the password in the order the panels check them.
    static bool checkInput(const std::string& account, const std::string& password);

    // Login-server replies (main 100 and main 101).
    void loginResult(uint16_t sub, void* data, uint16_t size);
    void roomlistResult(uint16_t sub, void* data, uint16_t size);

    // Notice board, update check.
    void NoticeDataRequest();
    void NoticeDataRequestComplete(eng::HttpClient* client, eng::HttpResponse* response);
    void autoUpdate();

    // The back key (on release).
    void onKeyReleased(eng::EventKeyboard::KeyCode key, eng::Event* event);

    // Edit box delegate: the first edit of a saved password box starts it afresh (the stars stand for the
    // digest, not for what the player once typed), and another account name drops the saved digest.
    void editBoxTextChanged(eng::ui::EditBox* box, const std::string& text) override;
    void editBoxReturn(eng::ui::EditBox* box) override;

    // Scripted runs ("auto_login" setting): starts the login without a touch; once per process.
    void startScriptedLogin(const std::string& mode);
    // A new run as far as the scripted login goes: the next login scene starts it again. The tests
    // run many in one process.
    static void forgetScriptedLogin();

    int getPanelKind() const { return m_panelKind; }
    int getOverlayState() const { return m_overlayState; }
    bool isSavedPassword() const { return m_bSavedPassword; }
    const std::string& getNoticeText() const { return m_noticeText; }
    eng::ui::EditBox* getLoginAccountBox() const { return m_pAccountEdit; }
    eng::ui::EditBox* getLoginPasswordBox() const { return m_pPasswordEdit; }
    eng::ui::EditBox* getRegisterAccountBox() const { return m_pRegAccountEdit; }
    eng::ui::EditBox* getRegisterPasswordBox() const { return m_pRegPasswordEdit; }

private:
    // The bottom panel shared by the begin, login and method panels (replaces the old one).
    eng::ui::Layout* bottomPanel();
    eng::ui::Button* addButton(eng::Node* parent, int tag, const std::string& normal,
                               const std::string& pressed, const eng::Vec2& position,
                               void (LoginLayer::*handler)(eng::Ref*, eng::ui::Widget::TouchEventType));
    eng::ui::Button* addTextButton(eng::Node* parent, int tag, const std::string& title,
                                   const eng::Vec2& position,
                                   void (LoginLayer::*handler)(eng::Ref*, eng::ui::Widget::TouchEventType));
    void closeRegisterPanel();
    void closeNoticePanel();
    void closeNicknamePanel();
    void sendAccountLoginFromPanel();
    void startVisitorLogin();
    void startPlatformLogin(int loginKind);
    // The begin button: the host's platform login (P360 first) where the host offers one; otherwise (a
    // desktop without a platform identity) the first saved account, or the account-login panel.
    void beginGame();
    // Opens the account-login panel and sends its saved account; false when none is saved.
    bool loginWithSavedAccount();
    void nicknameEnsure();
    bool storeLogonSuccess(const loginmsg::LogonSuccess& reply);
    void routeReplies();
    RecordRoutes m_logonRoutes{wire::Peer::Login, loginmsg::MDM_GP_LOGON};
    RecordRoutes m_listRoutes{wire::Peer::Login, loginmsg::MDM_GP_SERVER_LIST};
    // A login reply the client cannot read ends the attempt: connection closed, failure message.
    void endUnreadableLogin();
    void panelTouch(eng::Ref* sender, eng::ui::Widget::TouchEventType type);

    int m_panelKind = kPanelBegin;
    int m_overlayState = kOverlayNone;
    bool m_bSavedPassword = false;
    std::string m_savedDigest;
    // A LogonSuccess of the current attempt has been stored: only then may the room list move on.
    bool m_bLogonStored = false;
    eng::ui::EditBox* m_pAccountEdit = nullptr;
    eng::ui::EditBox* m_pPasswordEdit = nullptr;
    eng::ui::EditBox* m_pRegAccountEdit = nullptr;
    eng::ui::EditBox* m_pRegPasswordEdit = nullptr;
    eng::ui::EditBox* m_pNickEdit = nullptr;
    std::string m_noticeText;
    eng::EventListenerKeyboard* m_keyListener = nullptr;
};
