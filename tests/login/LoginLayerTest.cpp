/*
 * Drives the login scene as a player would, with taps, typed text and keys on stepped frames, and
 * checks the screen, the session, the packets received and the account store. Tests on the bare
 * scene cover panels, popups, input checks and replies handed straight to the layer; other
 * fixtures add the login and web services. Replies arrive only while frames are stepped, so a test
 * acts, steps until a condition holds and then compares. The session, settings and saved account
 * list are singletons, so looped cases first clear what the previous case left in them.
 */
#include "LoginSceneFixture.h"

#include <httplib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/LoginMessages.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "app/DesktopHostBridge.h"
#include "app/HostCallbacks.h"
#include "app/Settings.h"
#include "common/ModeLayer.h"
#include "common/QVHelpers.h"
#include "engine/platform/TextInput.h"
#include "engine/ui/Button.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/ScrollView.h"
#include "login/CFramList.h"
#include "lobby/RoomLayer.h"
#include "server/core/PacketServer.h"

using eng::EventKeyboard;
using logintest::LoginSceneTest;

namespace {

// --- creation, panels, back key ---

TEST_F(LoginSceneTest, TheBeginPanelOffersEveryLoginAndTheHostIsAskedForPushAndUpdates) {
    LoginLayer* l = runLoginScene();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getPanelKind(), LoginLayer::kPanelBegin);
    EXPECT_EQ(l->getOverlayState(), LoginLayer::kOverlayNone);
    // A path of tags leads from the login layer, tag 10, through its bottom node to the button, so
    // a missing node at any level shows up as null here.
    for (int tag : {LoginLayer::kBtnNotice, LoginLayer::kBtnBegin, LoginLayer::kBtnAccountPanel,
                    LoginLayer::kBtnRegister, LoginLayer::kBtnVisitor})
        EXPECT_NE(findByTags({10, LoginLayer::kTagBottom, tag}), nullptr) << tag;
    EXPECT_TRUE(host->called("initPush"));
    EXPECT_TRUE(host->called("autoUpdate"));

    // The begin button asks the host for a P360 login; nothing else happens until it answers.
    tapNode(findByTags({10, LoginLayer::kTagBottom, LoginLayer::kBtnBegin}));
    EXPECT_TRUE(host->called("threeLogin P360"));
    // The login kind is set by the tap itself, before the host has answered, because the answer is
    // handled according to it.
    EXPECT_EQ(HallDataMgr::getInstance()->m_loadtype, Load_P360);
    EXPECT_EQ(popupType(), -1);
}

TEST_F(LoginSceneTest, BackKeyByPanelAndOverlay) {
    LoginLayer* l = runLoginScene();
    struct Case {
        std::function<void()> open;
        int panelAfter;
        int overlayAfter;
        const char* hostCall;
    };
    // The begin panel comes last on purpose: its back key leaves the quit overlay up, and the
    // steps after the loop start from that state. The other three panels lead back to the begin
    // panel with no overlay and no call to the host.
    const Case cases[] = {
        {[&] { l->logininit(); }, LoginLayer::kPanelBegin, LoginLayer::kOverlayNone, nullptr},
        {[&] { l->methodinit(); }, LoginLayer::kPanelBegin, LoginLayer::kOverlayNone, nullptr},
        {[&] { l->registerinit(); }, LoginLayer::kPanelBegin, LoginLayer::kOverlayNone, nullptr},
        {[&] { l->begininit(); }, LoginLayer::kPanelBegin, LoginLayer::kOverlayQuit, "doQuite"},
    };
    for (const Case& c : cases) {
        // The recorded calls are cleared per case, or a "doQuite" from an earlier case would
        // answer for this one.
        host->calls.clear();
        c.open();
        step();
        pressKey(EventKeyboard::KeyCode::KEY_BACK);
        advance(0.5f); // the registration panel slides out
        EXPECT_EQ(l->getPanelKind(), c.panelAfter);
        EXPECT_EQ(l->getOverlayState(), c.overlayAfter);
        EXPECT_EQ(host->called("doQuite"), c.hostCall != nullptr);
        EXPECT_EQ(findByTags({10, LoginLayer::kTagRegisterPanel}), nullptr);
        // The accessor has to return null once the login panel is gone; a pointer kept to the
        // removed box would dangle.
        EXPECT_EQ(l->getLoginAccountBox(), nullptr);
    }
    // Quit requested: the next back withdraws it; then the begin panel asks again.
    pressKey(EventKeyboard::KeyCode::KEY_BACK);
    EXPECT_EQ(l->getOverlayState(), LoginLayer::kOverlayNone);
    // The nickname panel ignores the back key.
    l->nickErrorinit();
    // The overlay stays up after the key, unlike the quit overlay above, so the player has to use
    // one of the panel's own buttons.
    pressKey(EventKeyboard::KeyCode::KEY_BACK);
    EXPECT_EQ(l->getOverlayState(), LoginLayer::kOverlayNickname);
    EXPECT_NE(findByTags({10, LoginLayer::kTagNicknamePanel}), nullptr);
    // Its close button removes it and gives the back key its meaning again.
    tapNode(findByTags({10, LoginLayer::kTagNicknamePanel})
                ->getChildren()
                .front()
                ->getChildByTag(LoginLayer::kBtnClose));
    EXPECT_EQ(findByTags({10, LoginLayer::kTagNicknamePanel}), nullptr);
    EXPECT_EQ(l->getOverlayState(), LoginLayer::kOverlayNone);
}

TEST_F(LoginSceneTest, BackKeyTakesThePopupFirstThenThePanelThenTheScene) {
    LoginLayer* l = runLoginScene();
    // The button is looked up at the time of the tap, since the registration panel does not exist
    // until the case opens it. The panel's last child is the background that carries the buttons.
    auto registerButton = [&] {
        return findByTags({10, LoginLayer::kTagRegisterPanel})
            ->getChildren()
            .back()
            ->getChildByTag(LoginLayer::kBtnRegister);
    };
    struct Case {
        const char* what;
        std::function<void()> open;  // the panel
        std::function<void()> popup; // what puts a popup over it
        int popupKind;
        bool popupClosesOnBack;
        int panel; // the panel kind, with the popup up and after it is gone
    };
    // No service is started in this test, so both refusals come from the layer's own checks. The
    // wait spinner is the one popup here that the back key must not close, because the work it
    // stands for is still under way.
    const Case cases[] = {
        {"a refused login over the login panel", [&] { l->logininit(); },
         [&] {
             tapNode(findByTags({10, LoginLayer::kTagBottom, LoginLayer::kBtnLogin}));
         },
         MODE_ENSURE, true, LoginLayer::kPanelLogin},
        {"a refused registration over its panel", [&] { l->registerinit(); },
         [&] { tapNode(registerButton()); }, MODE_ENSURE, true, LoginLayer::kPanelRegister},
        {"a question over the begin panel", [&] { l->begininit(); },
         [&] { HallDataMgr::getInstance()->AddpopLayer("提示", "确定?", MODE_ENSURE_CANCEL); },
         MODE_ENSURE_CANCEL, true, LoginLayer::kPanelBegin},
        {"a wait spinner over the login panel", [&] { l->logininit(); },
         [&] { HallDataMgr::getInstance()->AddpopLayer("", "", MODE_WAIT); }, MODE_WAIT, false,
         LoginLayer::kPanelLogin},
    };
    for (const Case& c : cases) {
        // A popup left by the case before would be taken for this case's popup, so it goes first,
        // along with the recorded host calls.
        closePopup();
        host->calls.clear();
        c.open();
        step();
        c.popup();
        advance(0.3f);
        ASSERT_EQ(popupType(), c.popupKind) << c.what;
        pressKey(EventKeyboard::KeyCode::KEY_BACK);
        advance(0.5f);
        EXPECT_EQ(popupType(), c.popupClosesOnBack ? -1 : c.popupKind) << c.what;
        EXPECT_EQ(l->getPanelKind(), c.panel) << "the panel behind stays, " << c.what;
        EXPECT_EQ(l->getOverlayState(), LoginLayer::kOverlayNone) << c.what;
        EXPECT_FALSE(host->called("doQuite")) << c.what;
        if (c.panel == LoginLayer::kPanelRegister) {
            EXPECT_NE(findByTags({10, LoginLayer::kTagRegisterPanel}), nullptr) << c.what;
        }
        // For the first three cases the popup is already gone and this changes nothing. For the
        // spinner it is needed: the next back key would otherwise go to the spinner again and
        // never reach the panel.
        closePopup();
        // With the popup gone, the next back key closes the panel; on the begin panel it asks to quit.
        pressKey(EventKeyboard::KeyCode::KEY_BACK);
        advance(0.5f);
        EXPECT_EQ(l->getPanelKind(), LoginLayer::kPanelBegin) << c.what;
        EXPECT_EQ(host->called("doQuite"), c.panel == LoginLayer::kPanelBegin) << c.what;
        // The case on the begin panel ends with the quit overlay up; one more back key withdraws
        // it, so the next case starts with no overlay.
        if (l->getOverlayState() == LoginLayer::kOverlayQuit) pressKey(EventKeyboard::KeyCode::KEY_BACK);
    }
}

TEST_F(LoginSceneTest, OnTheDesktopTheBackKeyOnTheBeginPanelAsksBeforeQuitting) {
    // The desktop bridge takes the place of the recording one that host points to, so the pointer
    // is cleared and must not be used in the rest of the test.
    HostBridge::setInstance(std::make_unique<DesktopHostBridge>());
    host = nullptr;
    LoginLayer* l = runLoginScene();
    eng::Director* director = eng::Director::getInstance();
    // Each call starts from the begin panel with no popup and ends with the question on screen.
    // The three uses below answer it by back key, by cancel and by ensure.
    auto ask = [&] {
        pressKey(EventKeyboard::KeyCode::KEY_BACK); // Esc, or Backspace outside an edit box
        advance(0.3f);
        EXPECT_EQ(popupType(), MODE_ENSURE_CANCEL);
        EXPECT_TRUE(popupShows("退出游戏"));
        EXPECT_EQ(l->getOverlayState(), LoginLayer::kOverlayQuit);
        EXPECT_FALSE(director->isEnded()) << "asking is not quitting";
    };
    // The back key on the question is its cancel: the player stays, and the next back key asks again.
    ask();
    pressKey(EventKeyboard::KeyCode::KEY_BACK);
    step();
    EXPECT_EQ(popupType(), -1);
    EXPECT_EQ(l->getOverlayState(), LoginLayer::kOverlayNone);
    EXPECT_FALSE(director->isEnded());
    // So does the cancel button.
    ask();
    // A question has two buttons and the second is its cancel. Besides closing the popup it must
    // reset the overlay, or the next back key would be read as withdrawing the quit instead of
    // asking again.
    tapNode(HallDataMgr::getInstance()->m_popLayer->getSecondButton());
    EXPECT_EQ(popupType(), -1);
    EXPECT_EQ(l->getOverlayState(), LoginLayer::kOverlayNone);
    EXPECT_FALSE(director->isEnded());
    // Ensure quits.
    ask();
    tapNode(HallDataMgr::getInstance()->m_popLayer->getEnsureButton());
    step();
    EXPECT_TRUE(director->isEnded());
}

TEST_F(LoginSceneTest, GenderTogglesSwapAndSetTheSession) {
    LoginLayer* l = runLoginScene();
    HallDataMgr* s = HallDataMgr::getInstance();
    // The session starts as female (0), so the first tap on the male button is a visible change
    // and not a value left over from another test.
    s->m_cbGender = 0;
    l->registerinit();
    step();
    eng::Node* panel = findByTags({10, LoginLayer::kTagRegisterPanel});
    ASSERT_NE(panel, nullptr);
    eng::Node* bg = panel->getChildren().back();
    auto* male = dynamic_cast<eng::ui::Button*>(bg->getChildByTag(LoginLayer::kBtnMale));
    auto* female = dynamic_cast<eng::ui::Button*>(bg->getChildByTag(LoginLayer::kBtnFemale));
    ASSERT_TRUE(male && female);
    tapNode(male);
    EXPECT_EQ(s->m_cbGender, 1);
    // The buttons work as a pair of radio buttons and not as a switch: a second tap on the
    // selected one must not flip the gender back to 0.
    tapNode(male); // already selected: nothing changes
    EXPECT_EQ(s->m_cbGender, 1);
    tapNode(female);
    EXPECT_EQ(s->m_cbGender, 0);
}

// --- input checks ---

TEST_F(LoginSceneTest, InputChecksInOrderWithTheirMessages) {
    runLoginScene();
    // These texts are compared whole with what the popup shows, so a change of wording in the
    // layer has to be made here too.
    const std::string empty = "用户名或密码不能为空，请重新输入";
    const std::string tooShort = "用户名或密码长度小于6位，请重新输入";
    const std::string tooLong = "用户名或密码长度超过32位，请重新输入";
    const std::string space = "用户名或密码中不能有空格，请重新输入";
    struct Case {
        std::string account, password;
        std::string message; // "" = passes
    };
    // The table also fixes the order of the checks: "a b" with an empty password reports the space
    // and not the empty field, and 40 spaces report the space and not the length. Account length
    // counts a Chinese character as two, so three make 6 and pass; UTF-8 bytes would give 6 for
    // two characters already. In the password each counts one, so five are too short.
    const Case cases[] = {
        {"player01", std::string(32, 'p'), ""},
        {"player01", std::string(33, 'p'), tooLong},
        {"player01", "12345", tooShort},
        {"player01", "123456", ""},
        {"player01", "", empty},
        {"", "123456", empty},
        {std::string(32, 'a'), "123456", ""},
        {std::string(33, 'a'), "123456", tooLong},
        {"abcde", "123456", tooShort},
        {"海盗王", "123456", ""},     // three Chinese characters count 6
        {"海盗", "123456", tooShort}, // two count 4
        {"player01", "12 3", space},  // a space is refused before any length check
        {"a b", "", space},
        {"player01", std::string(40, ' '), space},
        {"player01", "密码密码密码", ""}, // the password counts each Chinese character once
        {"player01", "密码密码密", tooShort},
    };
    for (const Case& c : cases) {
        // The popup of the previous case is removed first, since a passing case is recognised by
        // there being no popup.
        closePopup();
        const bool passed = LoginLayer::checkInput(c.account, c.password);
        EXPECT_EQ(passed, c.message.empty()) << c.account << " / " << c.password;
        if (c.message.empty()) {
            EXPECT_EQ(popupType(), -1);
        } else {
            EXPECT_EQ(popupType(), MODE_ENSURE);
            EXPECT_TRUE(popupShows("提示"));
            EXPECT_TRUE(popupShows(c.message)) << c.account << " / " << c.password;
        }
    }
}

TEST_F(LoginSceneTest, ARefusedInputSendsNothing) {
    startServers();
    LoginLayer* l = runLoginScene();
    l->logininit();
    step();
    typeInto(l->getLoginAccountBox(), "bad account");
    // The password is valid by itself, so the refusal can only come from the space in the account.
    typeInto(l->getLoginPasswordBox(), "123456");
    tapNode(findByTags({10, LoginLayer::kTagBottom, LoginLayer::kBtnLogin}));
    EXPECT_TRUE(popupShows("用户名或密码中不能有空格，请重新输入"));
    // No socket exists, so the input is checked before a connection is opened; the service's empty
    // packet count then confirms it from the other side.
    EXPECT_EQ(NetworkMgr::getInstance()->getSocketOnce(), nullptr);
    EXPECT_EQ(login->packets().receivedCount(), 0u);
}

// --- login flows against the real login service ---

class LoginFlowTest : public LoginSceneTest {
protected:
    void SetUp() override {
        LoginSceneTest::SetUp();
        // Three rooms are started, and the room list test below counts on exactly three records
        // and three buttons.
        startServers(3);
    }
    // The account login as the player does it: panel, boxes, login button.
    void loginWithPanel(LoginLayer* l, const std::string& account, const std::string& password) {
        l->logininit();
        step();
        // The panel may open with a saved account filled in, and typed text is added to what a box
        // holds, so both boxes are emptied before typing.
        eng::ui::EditBox* a = l->getLoginAccountBox();
        eng::ui::EditBox* p = l->getLoginPasswordBox();
        a->setText("");
        p->setText("");
        typeInto(a, account);
        typeInto(p, password);
        tapNode(findByTags({10, LoginLayer::kTagBottom, LoginLayer::kBtnLogin}));
    }
    server::AccountRecord registered(const std::string& account, const std::string& password) {
        server::AccountRecord r;
        r.account = account;
        // The nickname differs from the account, so a test can tell which of the two a field was
        // filled from. The password goes in as its MD5 text, the form in which the client sends
        // it.
        r.nickname = account + "昵称";
        r.passwordMd5 = MD5Encrypt(password);
        r.score = 4242;
        EXPECT_EQ(store.create(r), server::AccountStore::Result::kOk);
        return r;
    }
    std::vector<server::Packet> loginRequests() const {
        std::vector<server::Packet> out;
        // Main command 100 carries the logon requests. The filter keeps out other traffic, such as
        // the level request of the room list (main 3, sub 300), so tests can count logins exactly.
        for (auto& p : login->packets().received())
            if (p.main == 100) out.push_back(p);
        return out;
    }
};

TEST_F(LoginFlowTest, AccountLoginMovesOnWithExactlyTheRoomsTheServiceSent) {
    const server::AccountRecord account = registered("player01", "secret1");
    LoginLayer* l = runLoginScene();
    loginWithPanel(l, "player01", "secret1");
    // The wait popup is up right after the tap, before any reply; the login itself completes while
    // stepUntil runs frames.
    EXPECT_EQ(popupType(), MODE_WAIT);
    EXPECT_TRUE(host->called("setLoginType 0"));
    ASSERT_TRUE(stepUntil([&] { return onRoomScene(); }));

    HallDataMgr* s = HallDataMgr::getInstance();
    EXPECT_EQ(s->m_dwUserID, account.userId);
    EXPECT_EQ(s->m_pAccountData.m_Accounts, "player01");
    EXPECT_EQ(s->m_pAccountData.m_Nickname, "player01昵称");
    EXPECT_EQ(s->ownCoins(), 4242);
    // The dynamic password is issued by the service at login. Matching it against the store shows
    // that the session holds the issued value, which later requests have to present.
    EXPECT_TRUE(store.dynamicPasswordMatches(account.userId, s->m_pAccountData.m_Dynamicpass));
    EXPECT_TRUE(host->called("doUserId " + std::to_string(account.userId) + " 4242"));
    EXPECT_TRUE(logged(eng::Info, "LoginLayer", "登录成功"));

    const std::vector<uint8_t> sent = login->service().roomListPayload();
    ASSERT_EQ(s->m_roomList.size(), 3u);
    // Each room record takes 176 bytes on the wire, so room 2 starts at byte 352. Comparing raw
    // memory requires the session's struct to have the same layout as the wire record, with no
    // extra padding.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(s->m_roomList[i], sent.data() + 176 * i, 176), 0) << "room " << i;
    auto* rooms = dynamic_cast<RoomLayer*>(findByTags({RoomLayer::kLayerTag}));
    ASSERT_NE(rooms, nullptr);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(rooms->getRoomButton(i), nullptr) << "room " << i;
        // The button carries a pointer to the session's own record and not to a copy, so the
        // records in m_roomList must stay alive as long as the buttons do.
        EXPECT_EQ(rooms->getRoomButton(i)->getUserData(), s->m_roomList[i]);
    }
    EXPECT_EQ(rooms->getRoomButton(3), nullptr);
    // The login's connection is dropped; the room list opens one of its own for the level request.
    server::PacketServer& packets = login->packets();
    EXPECT_TRUE(stepUntil([&] {
        for (const auto& p : packets.received())
            if (p.main == 3 && p.sub == 300) return true;
        return false;
    }));
    // One connection was accepted for the login and one for the level request; a third would mean
    // something had reconnected.
    EXPECT_EQ(packets.acceptedCount(), 2u);
    EXPECT_TRUE(stepUntil([&] { return packets.connectionCount() == 1; }));

    // The account is saved, most recent first, with the digest that was sent.
    CFramList::getInstance()->readAccountList();
    EXPECT_EQ(CFramList::getInstance()->getAccountListWithIndex(0).accountText(), "player01");
    EXPECT_EQ(CFramList::getInstance()->getAccountListWithIndex(0).passwordText(), MD5Encrypt("secret1"));
}

// The keyboard alone, as at a desk: Return in the account box with no password yet goes on to the
// password box, Tab goes back to the account box and on again, Return in the password box logs in.
TEST_F(LoginFlowTest, TheKeyboardAloneFillsTheFormAndLogsIn) {
    const server::AccountRecord account = registered("keyboard1", "secret1");
    LoginLayer* l = runLoginScene();
    l->logininit();
    step();
    eng::ui::EditBox* name = l->getLoginAccountBox();
    eng::ui::EditBox* password = l->getLoginPasswordBox();
    name->setText("");
    password->setText("");
    // The tap gives the box the focus. After that the text goes to whichever box is being edited,
    // so the test never names the password box when it types into it.
    tapNode(name);
    eng::TextInput* keys = eng::TextInput::getInstance();
    keys->insertText("keyboard1");
    keys->returnPressed();
    EXPECT_TRUE(password->isEditing()) << "no password yet: on to its box";
    EXPECT_TRUE(loginRequests().empty());
    keys->tabPressed();
    EXPECT_TRUE(name->isEditing()) << "after the last box comes the first";
    keys->tabPressed();
    ASSERT_TRUE(password->isEditing());
    keys->insertText("secret1");
    keys->returnPressed();
    ASSERT_TRUE(stepUntil([&] { return onRoomScene(); }));
    EXPECT_EQ(HallDataMgr::getInstance()->m_dwUserID, account.userId);
    // Exactly one request means that the first Return and both Tabs only moved the focus and sent
    // nothing.
    EXPECT_EQ(loginRequests().size(), 1u);
}

TEST_F(LoginFlowTest, ASavedDigestIsSentUnchangedUntilThePasswordIsTyped) {
    const server::AccountRecord account = registered("saved01", "secret1");
    // The saved list holds the digest and not the password. The panel has to send it as it is:
    // digesting it a second time would give the MD5 of an MD5, which the service would refuse.
    CFramList::getInstance()->addAccountListWithString("saved01", MD5Encrypt("secret1"));
    LoginLayer* l = runLoginScene();
    l->logininit();
    step();
    EXPECT_TRUE(l->isSavedPassword());
    EXPECT_EQ(l->getLoginAccountBox()->getText(), "saved01");
    // The panel opens with no box being edited: Return alone sends it, and a second Return under the
    // login's popup sends nothing more.
    ASSERT_FALSE(eng::TextInput::getInstance()->isActive());
    pressKey(eng::EventKeyboard::KeyCode::KEY_ENTER);
    pressKey(eng::EventKeyboard::KeyCode::KEY_ENTER);
    ASSERT_TRUE(stepUntil([&] { return onRoomScene(); }));
    auto requests = loginRequests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].payload.size(), loginmsg::kLogonAccountsSize);
    // The digest field starts after 7 bytes and takes 66, which is 33 two-byte characters: the 32
    // hex digits and a terminator.
    const std::string sentDigest = QVConverUnicodeBytesToUtf8(requests[0].payload.data() + 7, 66);
    EXPECT_EQ(sentDigest, MD5Encrypt("secret1"));

    // A new scene; typing in the password box makes the client digest the typed text.
    login->packets().clearReceived();
    l = runLoginScene();
    l->logininit();
    step();
    ASSERT_TRUE(l->isSavedPassword());
    // The box holds the saved digest at this point, so it is emptied before typing. From the first
    // typed character on, the box counts as a typed password and its text is digested before
    // sending.
    l->getLoginPasswordBox()->setText("");
    typeInto(l->getLoginPasswordBox(), "secret1");
    EXPECT_FALSE(l->isSavedPassword());
    tapNode(findByTags({10, LoginLayer::kTagBottom, LoginLayer::kBtnLogin}));
    ASSERT_TRUE(stepUntil([&] { return onRoomScene(); }));
    requests = loginRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(QVConverUnicodeBytesToUtf8(requests[0].payload.data() + 7, 66), MD5Encrypt("secret1"));
    // A second login of the run sends the module ID of the first reply: the player's game ID.
    EXPECT_EQ(requests[0].payload[0] | requests[0].payload[1] << 8,
              static_cast<int>(account.userId & 0xFFFF));
}

TEST_F(LoginFlowTest, TheFirstEditOfASavedPasswordOrAnotherAccountNameDropsTheWholeDigest) {
    registered("saved01", "secret1");
    registered("other02", "secret2");
    CFramList::getInstance()->addAccountListWithString("saved01", MD5Encrypt("secret1"));
    struct Case {
        const char* what;
        bool inAccountBox;
        std::string typed;
        int backspaces;
        std::string account, password; // the boxes afterwards
    };
    // The box holds a digest of 32 characters that the player never typed. Removing or adding one
    // character would leave text that matches no password, so the first edit discards the whole of
    // it. A changed account name does the same, since the digest belongs to the saved account:
    // "saved01" plus x is "saved01x", and one backspace gives "saved0".
    const Case cases[] = {
        {"a backspace empties the box", false, "", 1, "saved01", ""},
        {"a typed character is all the box holds", false, "s", 0, "saved01", "s"},
        {"another account name empties the password", true, "x", 0, "saved01x", ""},
        {"a backspace in the account name too", true, "", 1, "saved0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoginLayer* l = runLoginScene();
        l->logininit();
        step();
        ASSERT_TRUE(l->isSavedPassword());
        eng::ui::EditBox* box = c.inAccountBox ? l->getLoginAccountBox() : l->getLoginPasswordBox();
        // The edits go through the box's keyboard calls and not through setText, because what is
        // tested is the box reacting to typing.
        box->openKeyboard();
        for (int i = 0; i < c.backspaces; ++i)
            box->pressBackspace();
        if (!c.typed.empty()) box->typeText(c.typed);
        box->closeKeyboard();
        EXPECT_FALSE(l->isSavedPassword());
        EXPECT_EQ(l->getLoginAccountBox()->getText(), c.account);
        EXPECT_EQ(l->getLoginPasswordBox()->getText(), c.password);
    }

    // Another account typed with its own password logs in with that password's digest.
    login->packets().clearReceived();
    // A new scene opens the panel with the saved account again, so this part starts from an intact
    // digest and not from the last case's edits.
    LoginLayer* l = runLoginScene();
    l->logininit();
    step();
    l->getLoginAccountBox()->setText("");
    typeInto(l->getLoginAccountBox(), "other02");
    typeInto(l->getLoginPasswordBox(), "secret2");
    tapNode(findByTags({10, LoginLayer::kTagBottom, LoginLayer::kBtnLogin}));
    ASSERT_TRUE(stepUntil([&] { return onRoomScene(); }));
    const auto requests = loginRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(QVConverUnicodeBytesToUtf8(requests[0].payload.data() + 7, 66), MD5Encrypt("secret2"));
}

TEST_F(LoginFlowTest, AWrongPasswordShowsTheServersTextAndDropsTheConnection) {
    registered("player01", "secret1");
    LoginLayer* l = runLoginScene();
    loginWithPanel(l, "player01", "wrong12");
    ASSERT_TRUE(stepUntil([&] { return popupType() == MODE_ENSURE; }));
    EXPECT_TRUE(popupShows("帐号不存在或者密码输入有误"));
    EXPECT_TRUE(logged(eng::Info, "LoginLayer", "登录失败"));
    // The connection may close some frames after the popup appears, so its end is waited for and
    // not checked at once.
    ASSERT_TRUE(stepUntil([&] { return NetworkMgr::getInstance()->getSocketOnce() == nullptr; }));
    EXPECT_FALSE(onRoomScene());
    // An account is saved only after a successful login; a mistyped one must not enter the list.
    EXPECT_EQ(CFramList::getInstance()->AccountListCount(), 0);
}

TEST_F(LoginFlowTest, RegistrationLogsInAndSavesTheAccountInFrontOfTheCarriedOnes) {
    // Five filled slots, and the account panel never opened: the registration is the first addition.
    std::vector<uint8_t> file(CFramList::kFileSize, 0);
    for (int i = 0; i < CFramList::kSlotCount; ++i) {
        const std::string account = "saved0" + std::to_string(i);
        // A slot holds the account from offset 0 and the password from offset 33, and the zeroed
        // buffer supplies the terminators. Slot 1, for example, becomes "saved01" with a password
        // of 32 times 'B'.
        std::memcpy(file.data() + i * sizeof(Account), account.data(), account.size());
        std::memset(file.data() + i * sizeof(Account) + 33, 'A' + i, 32);
    }
    // The encryption works in place, so it is applied to a copy; the plain bytes in file are
    // needed for the comparison at the end.
    std::vector<uint8_t> onDisk = file;
    CFramList::AccountEncrypt(onDisk.data(), CFramList::kFileSize);
    ASSERT_TRUE(eng::FileUtils::getInstance()->writeFileAtomically(CFramList::getInstance()->getFilePaht(),
                                                                   onDisk.data(), onDisk.size()));
    LoginLayer* l = runLoginScene();
    tapNode(findByTags({10, LoginLayer::kTagBottom, LoginLayer::kBtnRegister}));
    ASSERT_EQ(l->getPanelKind(), LoginLayer::kPanelRegister);
    typeInto(l->getRegisterAccountBox(), "newplayer");
    typeInto(l->getRegisterPasswordBox(), "secret1");
    eng::Node* bg = findByTags({10, LoginLayer::kTagRegisterPanel})->getChildren().back();
    tapNode(bg->getChildByTag(LoginLayer::kBtnRegister));
    ASSERT_TRUE(stepUntil([&] { return onRoomScene(); }));
    auto created = store.findByAccount("newplayer");
    ASSERT_TRUE(created);
    // The store keeps a hash of its own and not the digest the client sent, so the password can be
    // tested only through checkPassword.
    EXPECT_NE(created->passwordHash, MD5Encrypt("secret1"));
    EXPECT_TRUE(store.checkPassword(*created, MD5Encrypt("secret1")));
    EXPECT_FALSE(store.checkPassword(*created, MD5Encrypt("secret2")));
    EXPECT_EQ(created->nickname, "newplayer");
    CFramList* list = CFramList::getInstance();
    // The list in memory is dropped before reading, so what follows describes the file on disk.
    list->clear();
    list->readAccountList();
    EXPECT_EQ(list->getAccountListWithIndex(0).accountText(), "newplayer");
    // The new account goes in front and the first two saved ones each move back one place, which
    // makes saved02 the entry that gives way. Slots 3 and 4 must keep their old bytes in place, so
    // saved03 is still at index 3.
    EXPECT_EQ(list->getAccountListWithIndex(1).accountText(), "saved00");
    EXPECT_EQ(list->getAccountListWithIndex(2).accountText(), "saved01");
    for (int i = 3; i < CFramList::kSlotCount; ++i) {
        const Account carried = list->getAccountListWithIndex(i);
        EXPECT_EQ(std::memcmp(&carried, file.data() + i * sizeof(Account), sizeof(Account)), 0) << i;
    }
}

TEST_F(LoginFlowTest, VisitorLoginTakesTheNicknameAsAccount) {
    LoginLayer* l = runLoginScene();
    tapNode(findByTags({10, LoginLayer::kTagBottom, LoginLayer::kBtnVisitor}));
    (void)l;
    ASSERT_TRUE(stepUntil([&] { return onRoomScene(); }));
    HallDataMgr* s = HallDataMgr::getInstance();
    // The login kind stays in the session after the login, where later screens can tell a visitor
    // from a registered player.
    EXPECT_EQ(s->m_loadtype, Load_Visitor);
    EXPECT_FALSE(s->m_pAccountData.m_Nickname.empty());
    EXPECT_EQ(s->m_pAccountData.m_Accounts, s->m_pAccountData.m_Nickname);
    EXPECT_EQ(CFramList::getInstance()->AccountListCount(), 0) << "visitors are not saved";
}

// A visitor keeps his account, and his coins, only where the login carries the machine ID: the head
// alone (as login servers read it) is a new visitor every time.
TEST_F(LoginFlowTest, AVisitorComesBackToHisOwnAccountOnlyWhenTheLoginCarriesTheMachineId) {
    // Each visit builds a new login scene, so the wait for the room scene cannot be satisfied by
    // the visit before. The returned ID shows which account the service chose.
    auto visit = [&] {
        runLoginScene();
        tapNode(findByTags({10, LoginLayer::kTagBottom, LoginLayer::kBtnVisitor}));
        EXPECT_TRUE(stepUntil([&] { return onRoomScene(); }));
        return HallDataMgr::getInstance()->m_dwUserID;
    };
    const uint32_t first = visit();
    ASSERT_NE(first, 0u);
    EXPECT_NE(visit(), first) << "the head alone";

    // The setting decides whether the visitor login carries the machine ID. The first visit with
    // it still creates an account, and the ones after that find it again.
    Settings::getInstance()->visitorLogin = "machine";
    const uint32_t own = visit();
    // The coins are changed in the store between two visits. If the next login created a new
    // account or kept the session's old figure, it would show 5000 and not 4300.
    ASSERT_TRUE(store.changeScore(own, -700, server::LedgerKind::kShot));
    EXPECT_EQ(visit(), own);
    EXPECT_EQ(HallDataMgr::getInstance()->ownCoins(), store.findById(own)->score) << "with his coins";
    EXPECT_EQ(store.findById(own)->score, 5000 - 700);
}

TEST_F(LoginFlowTest, ATakenNicknameAfterAKqLoginAsksForAnotherAndResendsWithPlatform7) {
    // An account of another platform (6) already owns the nickname, so the login below, as a
    // different user on platform 7, collides on the nickname alone.
    server::AccountRecord owner;
    owner.kind = server::AccountRecord::kMethod;
    owner.platform = 6;
    owner.platformUser = "someone";
    owner.nickname = "海盗";
    ASSERT_EQ(store.create(owner), server::AccountStore::Result::kOk);

    LoginLayer* l = runLoginScene();
    HallDataMgr::getInstance()->m_loadtype = Load_KQ;
    // This is the host's answer to a platform login, called directly. It starts the login without
    // a tap on the begin button.
    HostCallbacks::platformLoginResult(7, "kq-user-1", "", "海盗", 1);
    ASSERT_TRUE(stepUntil([&] { return findByTags({10, LoginLayer::kTagNicknamePanel}) != nullptr; }));
    EXPECT_EQ(l->getOverlayState(), LoginLayer::kOverlayNickname);
    EXPECT_EQ(popupType(), -1) << "the panel replaces any popup";

    eng::Node* frame = findByTags({10, LoginLayer::kTagNicknamePanel})->getChildren().front();
    auto* box = dynamic_cast<eng::ui::EditBox*>(frame->getChildByTag(LoginLayer::kTagNickBox));
    ASSERT_NE(box, nullptr);
    // Empty first: refused with its message, nothing sent.
    login->packets().clearReceived();
    tapNode(frame->getChildByTag(LoginLayer::kBtnNickEnsure));
    EXPECT_TRUE(popupShows("昵称不能为空"));
    EXPECT_TRUE(popupShows("提示"));
    closePopup();
    step();
    typeInto(box, "海盗船长");
    tapNode(frame->getChildByTag(LoginLayer::kBtnNickEnsure));
    EXPECT_EQ(popupType(), MODE_WAIT);
    ASSERT_TRUE(stepUntil([&] { return onRoomScene(); }));

    auto requests = loginRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].sub, loginmsg::SUB_GP_LOGON_METHOD);
    ASSERT_EQ(requests[0].payload.size(), loginmsg::kLogonMethodSize);
    // The platform is the byte at offset 8, and it is not the same number as the login kind in the
    // session. The user name follows at 9 with 66 bytes, so the nickname starts at 9 + 66 = 75 and
    // takes 64.
    EXPECT_EQ(requests[0].payload[8], 7) << "KQ although the login kind is 5";
    EXPECT_EQ(QVConverUnicodeBytesToUtf8(requests[0].payload.data() + 75, 64), "海盗船长");
    EXPECT_EQ(QVConverUnicodeBytesToUtf8(requests[0].payload.data() + 9, 66), "kq-user-1");
    EXPECT_TRUE(store.findByPlatform(7, "kq-user-1"));
}

TEST_F(LoginFlowTest, TooOldClientGetsTheUpdateMessage) {
    // A service that wants a newer client than this one.
    login->stop();
    server::LoginServiceConfig config;
    config.minClientVersion = 0x0700;
    login = std::make_unique<server::LoginServer>(store, config);
    ASSERT_TRUE(login->start(0));
    Settings::getInstance()->loginPort = login->port();
    runLoginScene();
    tapNode(findByTags({10, LoginLayer::kTagBottom, LoginLayer::kBtnVisitor}));
    ASSERT_TRUE(stepUntil([&] { return popupType() == MODE_ENSURE; }));
    EXPECT_TRUE(popupShows("系统提示"));
    EXPECT_TRUE(popupShows("当前版本不是最新版本，请升级到最新版本"));
    ASSERT_TRUE(stepUntil([&] { return NetworkMgr::getInstance()->getSocketOnce() == nullptr; }));
}

// --- replies fed directly: sizes and failure codes ---

const char* const kUnreadableLogin = "登录数据异常，请重新登录";

TEST_F(LoginSceneTest, ShortRepliesAreDroppedAndChangeNothing) {
    LoginLayer* l = runLoginScene();
    HallDataMgr* s = HallDataMgr::getInstance();
    // These two values stand for an existing session. A reader that filled fields before checking
    // the size would overwrite them.
    s->m_dwUserID = 77;
    s->m_pAccountData.m_Accounts = "keep";
    std::vector<uint8_t> tiny(10, 0xAB);
    struct Case {
        uint16_t sub;
        const uint8_t* data;
        uint16_t size;
        const char* record;
    };
    // Ten bytes are fewer than a LogonSuccess needs and two bytes fewer than the four of a failure
    // code. The null pointer with size 0 checks that the size is tested before the data is
    // touched.
    const Case cases[] = {
        {loginmsg::SUB_GP_LOGON_SUCCESS, tiny.data(), 10, "LogonSuccess"},
        {loginmsg::SUB_GP_LOGON_FAILURE, tiny.data(), 2, "LogonFailure"},
        {loginmsg::SUB_GP_LOGON_SUCCESS, nullptr, 0, "LogonSuccess"},
    };
    for (const Case& c : cases) {
        // LogonSuccess occurs in two cases, so without clearing the log the warning of the first
        // would also satisfy the third.
        clearLog();
        HallDataMgr::getInstance()->AddpopLayer("", "", MODE_WAIT);
        l->loginResult(c.sub, const_cast<uint8_t*>(c.data), c.size);
        EXPECT_EQ(s->m_dwUserID, 77u);
        EXPECT_EQ(s->m_pAccountData.m_Accounts, "keep");
        EXPECT_TRUE(logged(eng::Warn, "protocol", c.record)) << c.record;
        // The wait popup gives way to the failure at once.
        EXPECT_EQ(popupType(), MODE_ENSURE) << c.record << " " << c.size;
        EXPECT_TRUE(popupShows("系统提示"));
        EXPECT_TRUE(popupShows(kUnreadableLogin));
    }

    // A room list shorter than one record empties the list; stray bytes after whole records are ignored.
    std::vector<uint8_t> rooms(2 * 176 + 10, 0);
    l->roomlistResult(loginmsg::SUB_GP_LIST_SERVER, rooms.data(), static_cast<uint16_t>(rooms.size()));
    // 2 * 176 + 10 = 362 bytes hold two whole records, and the last 10 bytes are dropped. The 100
    // bytes of the next call hold none, and the two rooms already stored must go too.
    EXPECT_EQ(s->m_roomList.size(), 2u);
    l->roomlistResult(loginmsg::SUB_GP_LIST_SERVER, rooms.data(), 100);
    EXPECT_TRUE(s->m_roomList.empty());

    // The end of a room list after an unreadable LogonSuccess does not move the player on.
    closePopup();
    // The three replies come in the order of a normal login, with only the first unreadable. The
    // room list that follows is well formed, so the failed LogonSuccess must itself be what holds
    // the player back.
    l->loginResult(loginmsg::SUB_GP_LOGON_SUCCESS, tiny.data(), 10);
    l->roomlistResult(loginmsg::SUB_GP_LIST_SERVER, rooms.data(), static_cast<uint16_t>(rooms.size()));
    l->roomlistResult(loginmsg::SUB_GP_LIST_FINISH, nullptr, 0);
    advance(1.0f);
    EXPECT_FALSE(onRoomScene());
    EXPECT_TRUE(popupShows(kUnreadableLogin));
}

// A login server that answers the visitor login with replies the client cannot read.
TEST_F(LoginSceneTest, AnUnreadableLoginReplyEndsTheAttemptAtOnce) {
    server::PacketServer bad;
    ASSERT_TRUE(bad.start(0));
    Settings::getInstance()->loginHost = "127.0.0.1";
    Settings::getInstance()->loginPort = bad.port();

    loginmsg::LogonSuccess success;
    success.userId = 4242;
    success.nickname = "someone";
    // A correctly written reply is cut to 185 bytes, so its first fields, user ID 4242 among them,
    // are intact. A reader that used what it could would take that ID over, which the checks at
    // the end of the loop would show.
    std::vector<uint8_t> shortSuccess = wire::write(loginmsg::kLogonSuccess, success);
    shortSuccess.resize(185);
    tagGameServer room;
    room.wServerPort = 8500;
    const std::vector<uint8_t> rooms = wire::writeRun(loginmsg::kGameServer, &room, 1);
    struct Reply {
        uint16_t main, sub;
        std::vector<uint8_t> payload;
    };
    struct Case {
        const char* name;
        std::vector<Reply> replies;
    };
    const Case cases[] = {
        {"short LogonSuccess, then the room list",
         {{100, 100, shortSuccess}, {101, 101, rooms}, {101, 200, {}}}},
        {"LogonFailure without its code", {{100, 101, {30, 0}}}},
        {"a room list and no LogonSuccess", {{101, 101, rooms}, {101, 200, {}}}},
    };
    LoginLayer* l = runLoginScene();
    HallDataMgr* s = HallDataMgr::getInstance();
    for (const Case& c : cases) {
        s->m_dwUserID = 77;
        closePopup();
        step();
        // Each case replaces the handler of the visitor logon. The handler keeps its own copy of
        // the replies and sends them one after another for a single request.
        bad.setHandler(100, loginmsg::SUB_GP_LOGON_VISITOR,
                       [replies = c.replies](server::PacketServer& srv, const server::Packet& p) {
                           for (const Reply& r : replies)
                               srv.send(p.conn, r.main, r.sub, r.payload.data(), r.payload.size());
                       });
        eng::Node* visitor = findByTags({10, LoginLayer::kTagBottom, LoginLayer::kBtnVisitor});
        ASSERT_NE(visitor, nullptr);
        const eng::Size size = visitor->getContentSize();
        // The tap goes to the middle of the button in world coordinates, with no frame stepped
        // before the popup is checked.
        tap(visitor->convertToWorldSpace(eng::Vec2(size.width / 2, size.height / 2)));
        // The wait comes with the touch: the whole exchange may be over within the next frame.
        ASSERT_EQ(popupType(), MODE_WAIT) << c.name;
        ASSERT_TRUE(stepUntil([&] { return popupType() == MODE_ENSURE; })) << c.name;
        EXPECT_TRUE(popupShows("系统提示")) << c.name;
        EXPECT_TRUE(popupShows(kUnreadableLogin)) << c.name;
        EXPECT_EQ(NetworkMgr::getInstance()->getSocketOnce(), nullptr) << c.name << ": closed with the reply";
        // A second of frames gives a wrongly started scene change time to show before the scene is
        // checked.
        advance(1.0f);
        EXPECT_FALSE(onRoomScene()) << c.name;
        EXPECT_EQ(layer(), l) << c.name;
        EXPECT_EQ(s->m_dwUserID, 77u) << c.name;
        EXPECT_FALSE(host->called("doUserId 4242 0")) << c.name;
    }
    bad.stop();
}

// The four bytes 30, 0, 0, 0 are the code in little-endian order, and the text after them is "x"
// as one two-byte character with its terminator. Code 30 asks for another nickname, which makes
// sense only for logins whose nickname came from a platform; for the others it is an ordinary
// failure and the text is shown.
TEST_F(LoginSceneTest, FailureCode30OpensTheNicknamePanelOnlyForPlatformLogins) {
    LoginLayer* l = runLoginScene();
    std::vector<uint8_t> failure = {30, 0, 0, 0, 'x', 0, 0, 0};
    struct Case {
        int loginKind;
        bool panel;
    };
    for (Case c : {Case{Load_P360, true}, Case{Load_KQ, true}, Case{Load_Sina, true},
                   Case{Load_Normal, false}, Case{Load_Visitor, false}}) {
        // The panel of the case before would make this case look as if it had opened one, so it is
        // removed first.
        l->removeChildByTag(LoginLayer::kTagNicknamePanel);
        closePopup();
        HallDataMgr::getInstance()->m_loadtype = c.loginKind;
        l->loginResult(loginmsg::SUB_GP_LOGON_FAILURE, failure.data(), static_cast<uint16_t>(failure.size()));
        EXPECT_EQ(findByTags({10, LoginLayer::kTagNicknamePanel}) != nullptr, c.panel) << c.loginKind;
        EXPECT_EQ(popupType(), c.panel ? -1 : MODE_ENSURE) << c.loginKind;
        if (!c.panel) {
            EXPECT_TRUE(popupShows("x"));
        }
    }
}

// --- notice board against the real web service ---

class NoticeBoardTest : public LoginSceneTest {
protected:
    void openBoard() {
        eng::Node* button = findByTags({10, LoginLayer::kTagBottom, LoginLayer::kBtnNotice});
        ASSERT_NE(button, nullptr);
        const eng::Size size = button->getContentSize();
        tap(button->convertToWorldSpace(eng::Vec2(size.width / 2, size.height / 2)));
        // Touches are handled at once; the reply can only arrive in a later frame.
        EXPECT_EQ(popupType(), MODE_WAIT);
        EXPECT_EQ(layer()->getOverlayState(), LoginLayer::kOverlayNotice);
        // The wait ends either with no popup, when the board opened, or with the failure message.
        // Which of the two is right is left to the calling test.
        EXPECT_TRUE(stepUntil([&] { return popupType() != MODE_WAIT; }));
    }
    // Walks from the panel through its frame and the scroll view to the text, returning null when
    // the panel or the scroll view is missing or has another type, so a test can assert on the
    // label first.
    eng::Label* noticeLabel() const {
        eng::Node* panel = findByTags({10, LoginLayer::kTagNoticePanel});
        if (!panel) return nullptr;
        eng::Node* scroll = panel->getChildren().front()->getChildByTag(LoginLayer::kTagNoticeScroll);
        auto* view = dynamic_cast<eng::ui::ScrollView*>(scroll);
        if (!view) return nullptr;
        return dynamic_cast<eng::Label*>(
            view->getInnerContainer()->getChildByTag(LoginLayer::kTagNoticeText));
    }
};

TEST_F(NoticeBoardTest, NoNoticesOpenAnEmptyBoard) {
    // The log is captured from debug level on, because the request path checked at the end is
    // logged at that level.
    captureLog(eng::Debug);
    startServers();
    runLoginScene();
    openBoard();
    EXPECT_EQ(popupType(), -1);
    ASSERT_NE(noticeLabel(), nullptr);
    EXPECT_EQ(noticeLabel()->getString(), "");
    EXPECT_TRUE(logged(eng::Debug, "LoginLayer", "/Mobile/GetMobileNotice/"));
}

TEST_F(NoticeBoardTest, ThreeNoticesInOrderEachWithALineBreakThenClose) {
    // The notices are stored before the services start and have to appear in the order they were
    // added.
    store.addNotice("欢迎来到捕鱼");
    store.addNotice("second");
    store.addNotice("第三条");
    startServers();
    LoginLayer* l = runLoginScene();
    openBoard();
    ASSERT_NE(noticeLabel(), nullptr);
    EXPECT_EQ(noticeLabel()->getString(), "欢迎来到捕鱼\nsecond\n第三条\n");
    EXPECT_EQ(l->getNoticeText(), "欢迎来到捕鱼\nsecond\n第三条\n");
    // The back key closes the board and rebuilds the begin panel.
    pressKey(EventKeyboard::KeyCode::KEY_BACK);
    EXPECT_EQ(findByTags({10, LoginLayer::kTagNoticePanel}), nullptr);
    EXPECT_EQ(l->getOverlayState(), LoginLayer::kOverlayNone);
    EXPECT_EQ(l->getPanelKind(), LoginLayer::kPanelBegin);
}

TEST_F(NoticeBoardTest, BrokenRepliesShowTheFailureMessageAndNoBoard) {
    // A stand-in for a misconfigured operator server.
    httplib::Server bad;
    // Set here, read on the server's thread: the request on the wire orders them, but no lock does.
    std::mutex replyMutex;
    std::string body;
    int status = 200;
    bad.Post("/Mobile/GetMobileNotice/", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(replyMutex);
        res.status = status;
        res.set_content(body, "text/html");
    });
    bad.set_keep_alive_max_count(1); // no idle connection keeps stop() waiting
    // Binding on this thread makes the port known before the server's thread starts; only the
    // listening happens there.
    const int port = bad.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { bad.listen_after_bind(); });
    // Waiting until the server runs keeps the first request from meeting a server that is not
    // serving yet.
    while (!bad.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    struct Case {
        std::string body;
        int status;
    };
    // The bodies fail at different depths: no JSON at all, JSON cut short, an array at the top,
    // text where "data" should be an object, and an object where "system" should be an array. The
    // last body is a valid empty list, so only its status of 500 makes it a failure.
    const Case cases[] = {
        {"<!DOCTYPE html><html>oops</html>", 200},
        {"{\"data\": {\"system\": [", 200},
        {"[1, 2, 3]", 200},
        {"{\"data\": \"none\"}", 200},
        {"{\"data\": {\"system\": {\"MessageString\": \"x\"}}}", 200},
        {"{\"data\":{\"system\":[]}}", 500},
    };
    runLoginScene();
    for (const Case& c : cases) {
        {
            // The lock is released before the board is opened. The server's handler takes the same
            // mutex, so holding it while waiting for the reply would leave both sides waiting.
            std::lock_guard<std::mutex> lock(replyMutex);
            body = c.body;
            status = c.status;
        }
        Settings::getInstance()->webBaseUrl = "http://127.0.0.1:" + std::to_string(port);
        closePopup();
        openBoard();
        EXPECT_EQ(popupType(), MODE_ENSURE) << c.body;
        EXPECT_TRUE(popupShows("获取信息失败")) << c.body;
        EXPECT_EQ(findByTags({10, LoginLayer::kTagNoticePanel}), nullptr) << c.body;
        // No board to close: the back key goes to the message, then to the begin panel again.
        EXPECT_EQ(layer()->getOverlayState(), LoginLayer::kOverlayNone) << c.body;
    }
    // Nobody listening at all.
    bad.stop();
    // stop() makes the listening call return, so the thread can be joined. It has to be joined
    // before it goes out of scope, as destroying a joinable std::thread ends the process.
    thread.join();
    closePopup();
    openBoard();
    EXPECT_TRUE(popupShows("获取信息失败"));
}

// --- the begin button on the desktop ---

TEST_F(LoginFlowTest, BeginOnTheDesktopUsesThePlatformIdentityElseTheFirstSavedAccountElseThePanel) {
    HostBridge::setInstance(std::make_unique<DesktopHostBridge>());
    host = nullptr;
    registered("saved01", "secret1");
    // A list an earlier version left: a long account saved cut inside a character, in front.
    Account cut{};
    // The account field takes 33 bytes. With one byte for "a" and three for each Chinese
    // character, ten characters reach byte 31, and the last two bytes are the start of the
    // eleventh, so the text ends in an incomplete character without a terminator.
    const std::string longAccount = "a" + std::string("海海海海海海海海海海海");
    std::memcpy(cut.account, longAccount.data(), sizeof(cut.account));
    std::memset(cut.password, 'C', 32);
    struct Case {
        const char* what;
        const char* platform; // the identity configured: "p360", "kq" or none
        bool saved;
        bool movesOn;
    };
    const Case cases[] = {
        {"nothing configured or saved: the account panel", nullptr, false, false},
        {"a saved account logs in", nullptr, true, true},
        {"a P360 identity logs in with it", "p360", true, true},
        {"so does a KQ identity", "kq", true, true},
    };
    for (const Case& c : cases) {
        CFramList* list = CFramList::getInstance();
        list->clear();
        if (c.saved) {
            // insertAccountList puts the cut entry in front of saved01, so a client that simply
            // took the first slot would pick the broken one.
            list->addAccountListWithString("saved01", MD5Encrypt("secret1"));
            list->insertAccountList(cut);
        }
        list->saveAccountList();
        // The reset removes the platform identity of the case before, so a P360 account cannot
        // answer for the KQ case. It also resets the login port, which is why the port is set
        // again below.
        Settings::getInstance()->resetToDefaults();
        if (c.platform) {
            const std::string prefix = c.platform;
            ASSERT_TRUE(Settings::getInstance()->set(prefix + "_account", prefix + "-user"));
            ASSERT_TRUE(Settings::getInstance()->set(prefix + "_nickname", prefix + "玩家"));
        }
        Settings::getInstance()->loginPort = login->port();
        login->packets().clearReceived();
        LoginLayer* l = runLoginScene();
        tapNode(findByTags({10, LoginLayer::kTagBottom, LoginLayer::kBtnBegin}));
        if (!c.movesOn) {
            EXPECT_EQ(l->getPanelKind(), LoginLayer::kPanelLogin) << c.what;
            EXPECT_EQ(l->getLoginAccountBox()->getText(), "") << c.what;
            EXPECT_EQ(popupType(), -1) << c.what;
            // With nothing to log in with, the button only opens the account panel; no connection
            // may be started for it.
            EXPECT_EQ(NetworkMgr::getInstance()->getSocketOnce(), nullptr) << c.what;
            continue;
        }
        ASSERT_TRUE(stepUntil([&] { return onRoomScene(); })) << c.what;
        auto requests = loginRequests();
        ASSERT_EQ(requests.size(), 1u) << c.what;
        if (c.platform) {
            const std::string prefix = c.platform;
            EXPECT_EQ(requests[0].sub, loginmsg::SUB_GP_LOGON_METHOD) << c.what;
            // The identity is stored under the platform's number, 6 for P360 and 7 for KQ. A saved
            // account is present in both cases and must not be preferred to the identity.
            EXPECT_TRUE(store.findByPlatform(prefix == "p360" ? 6 : 7, prefix + "-user")) << c.what;
        } else {
            // The cut entry is not offered: the first whole account is.
            EXPECT_EQ(HallDataMgr::getInstance()->m_pAccountData.m_Accounts, "saved01") << c.what;
            EXPECT_EQ(QVConverUnicodeBytesToUtf8(requests[0].payload.data() + 7, 66), MD5Encrypt("secret1"))
                << c.what;
        }
    }
}

// --- scripted runs ---

TEST_F(LoginFlowTest, ScriptedRunsLogInWithoutATouch) {
    // The desktop host answers platform logins from the settings.
    HostBridge::setInstance(std::make_unique<DesktopHostBridge>());
    host = nullptr;
    Settings* st = Settings::getInstance();
    ASSERT_TRUE(st->set("kq_account", "script-kq"));
    ASSERT_TRUE(st->set("kq_nickname", "脚本玩家"));
    // The setting has to be in place before the scene is created, as no tap follows that could
    // start the login.
    ASSERT_TRUE(st->set("auto_login", "platform"));
    runLoginScene();
    ASSERT_TRUE(stepUntil([&] { return onRoomScene(); }));
    EXPECT_TRUE(store.findByPlatform(7, "script-kq"));
    EXPECT_EQ(HallDataMgr::getInstance()->m_pAccountData.m_Nickname, "脚本玩家");
    // Once per run: coming back to the login scene does not log in again.
    runLoginScene();
    // Half a second of frames gives a second automatic login time to start, if the setting were
    // obeyed again.
    advance(0.5f);
    EXPECT_FALSE(onRoomScene());
}

} // namespace
