// The personal data panel: the input rules as tables, the two views, what each change sends to the login
// server and what its reply does to the session, the bar and the saved account list, the avatar upload
// through the host's picker, and replies too short to read.
#include "LobbyFixture.h"

#include <functional>
#include <memory>
#include <optional>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/LoginRequests.h"
#include "app/DesktopHostBridge.h"
#include "app/HostBridge.h"
#include "app/HostCallbacks.h"
#include "common/HeaderRequest.h"
#include "common/ModeLayer.h"
#include "common/QVHelpers.h"
#include "engine/2d/Label.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/ui/Button.h"
#include "lobby/PersonDataLayer.h"
#include "lobby/RoomBottomLayer.h"
#include "login/CFramList.h"
#include "net/CTCPSocket.h"
#include "protocol/LoginRecords.h"
#include "protocol/PersonDataRecords.h"

using namespace lobbytest;
using Panel = PersonDataLayer;
using Outcome = PersonDataLayer::Outcome;

namespace {

// The same digest the base fixture stores. Tests compare against it to show which password a
// request carried, or that a reply left it alone.
const std::string kDigest = "0123456789ABCDEF0123456789ABCDEF";

// Stands in for the platform and only counts requests for the picture picker. The bridge is handed
// over to HostBridge, so the count lives in the test and is reached through a pointer; the test's
// TearDown removes the bridge before that counter goes away.
struct PhotoHost : HostBridge {
    int* photos;
    explicit PhotoHost(int* p) : photos(p) {}
    void autoUpdate() override {}
    void threeLogin(const std::string&) override {}
    void sinaLogin() override {}
    void setLoginType(int) override {}
    void doQuite() override {}
    void doUserId(double, int64_t) override {}
    // Reports success without supplying a picture; the test delivers one itself through
    // HostCallbacks.
    bool openPhoto() override {
        ++*photos;
        return true;
    }
    void shop(const std::string&, double) override {}
    void share(const std::string&) override {}
    void initPush() override {}
};

// --- the rules ---

TEST(PersonDataRules, Nickname) {
    struct Case {
        int kind;
        const char* text;
        Outcome outcome;
        const char* message;
    };
    // The rows also fix the order of the rules: a visitor is refused even when the name is
    // unchanged, so the login kind is looked at first. Five Chinese characters are 15 bytes and
    // still too short, which shows that characters are counted. The two long names have 32 and 33
    // letters.
    const Case cases[] = {
        {Load_Normal, "current1", Outcome::Nothing, ""},
        {Load_Normal, "", Outcome::Restore, ""},
        {Load_Normal, "fiver", Outcome::Refuse, "请输入6～32位字符"},
        {Load_Normal, "渔夫渔夫渔", Outcome::Refuse, "请输入6～32位字符"},
        {Load_Normal, "渔夫渔夫渔夫", Outcome::Send, ""}, // one character each
        {Load_Normal, "abcdefghijabcdefghijabcdefghij12", Outcome::Send, ""},
        {Load_Normal, "abcdefghijabcdefghijabcdefghij123", Outcome::Refuse, "请输入6～32位字符"},
        {Load_Normal, "has space", Outcome::Refuse, "昵称中请不要输入空格字符,请重新输入"},
        {Load_KQ, "newname1", Outcome::Send, ""},
        {Load_Visitor, "newname1", Outcome::Refuse, "游客登录无法修改个人资料"},
        {Load_Visitor, "current1", Outcome::Refuse, "游客登录无法修改个人资料"},
    };
    for (const Case& c : cases) {
        const Panel::Decision d = Panel::decideNickname(c.kind, c.text, "current1");
        EXPECT_EQ(d.outcome, c.outcome) << c.text;
        EXPECT_EQ(d.text, c.message) << c.text;
        // Only a refusal has its title checked, and a visitor's differs from that of a broken
        // input rule.
        if (c.outcome == Outcome::Refuse) {
            EXPECT_EQ(d.title, c.kind == Load_Visitor ? "提示" : "系统提示") << c.text;
        }
    }
}

// Both password decisions run over the same inputs, since their rules match except for the login
// kind: decideBankPass is not given one, so players signed in through a third party can still
// change the bank password.
TEST(PersonDataRules, GenderAndPasswords) {
    EXPECT_EQ(Panel::decideGender(Load_Normal, 1, 1).outcome, Outcome::Nothing);
    EXPECT_EQ(Panel::decideGender(Load_Normal, 1, 7).outcome, Outcome::Nothing) << "non-zero is male";
    EXPECT_EQ(Panel::decideGender(Load_Normal, 0, 1).outcome, Outcome::Send);
    EXPECT_EQ(Panel::decideGender(Load_Visitor, 0, 1).text, "游客登录无法修改个人资料");

    struct Case {
        int kind;
        const char *old, *next, *confirmation;
        const char* login; // the login password's refusal, empty: sent
        const char* bank;
    };
    // Where a row breaks several rules, the expected text shows which is tested first. The new
    // password of 33 letters also differs from its confirmation \"x\", yet the length is reported.
    // In the last row everything is empty, and the login side still names the third-party login.
    const Case cases[] = {
        {Load_Normal, "", "newpass", "newpass", "登录密码不能为空，请重新输入",
         "银行密码不能为空，请重新输入"},
        {Load_Normal, "old12", "newpass", "newpass", "登录密码长度小于6位，请重新输入",
         "银行密码长度小于6位，请重新输入"},
        {Load_Normal, "oldpass", "new pass", "new pass", "登录新密码中不能有空格，请重新输入",
         "银行新密码中不能有空格，请重新输入"},
        {Load_Normal, "oldpass", "abcdefghijabcdefghijabcdefghijabc", "x",
         "登录新密码长度超过32位，请重新输入", "银行新密码长度超过32位，请重新输入"},
        {Load_Normal, "oldpass", "newpass", "", "登录确认密码不能为空，请重新输入",
         "银行确认密码不能为空，请重新输入"},
        {Load_Normal, "oldpass", "oldpass", "oldpass", "新密码与原密码相同，请重新输入",
         "新密码与原密码相同，请重新输入"},
        {Load_Normal, "oldpass", "newpass", "newpasz", "两次输入的密码不一致,请重新输入",
         "两次输入的密码不一致,请重新输入"},
        {Load_Normal, "oldpass", "newpass", "newpass", "", ""},
        {Load_KQ, "oldpass", "newpass", "newpass", "使用第三方登录无法修改登录密码", ""},
        {Load_Sina, "", "", "", "使用第三方登录无法修改登录密码", "银行密码不能为空，请重新输入"},
    };
    for (const Case& c : cases) {
        const Panel::Decision login = Panel::decideLoginPass(c.kind, c.old, c.next, c.confirmation);
        const Panel::Decision bank = Panel::decideBankPass(c.old, c.next, c.confirmation);
        EXPECT_EQ(login.text, c.login) << c.old << "/" << c.next << "/" << c.confirmation;
        // The first character of an empty string is the terminating zero, so an empty expected
        // text means the change is sent.
        EXPECT_EQ(login.outcome, *c.login ? Outcome::Refuse : Outcome::Send);
        EXPECT_EQ(bank.text, c.bank) << c.old << "/" << c.next << "/" << c.confirmation;
        EXPECT_EQ(bank.outcome, *c.bank ? Outcome::Refuse : Outcome::Send);
        if (*c.login) {
            EXPECT_EQ(login.title, "提示");
        }
    }
}

// The limit is 15 bytes: 15 letters stay whole, and the sixteenth is replaced by three dots. When
// byte 15 falls inside a character, the cut moves back to that character's start, here to 14.
TEST(PersonDataRules, LongAccountsAreCutBetweenCharacters) {
    EXPECT_EQ(Panel::accountText("player01"), "player01");
    EXPECT_EQ(Panel::accountText("abcdefghijklmno"), "abcdefghijklmno");
    EXPECT_EQ(Panel::accountText("abcdefghijklmnop"), "abcdefghijklmno...");
    // 14 ASCII bytes, then a three-byte character that would be cut after its first byte.
    EXPECT_EQ(Panel::accountText("abcdefghijklmn渔夫"), "abcdefghijklmn...");
}

// --- the panel on the bar ---

class PersonDataPanelTest : public LobbyTest {
protected:
    // The base part runs first because it resets the session, which would wipe the values set
    // here. The amounts all differ, so a test can tell from the text on screen which session value
    // was shown.
    void SetUp() override {
        LobbyTest::SetUp();
        HostBridge::setInstance(std::make_unique<PhotoHost>(&photos));
        registerPersonDataPanel();
        LoginRequests::installHostHandlers();
        HallDataMgr* s = HallDataMgr::getInstance();
        s->m_pAccountData.m_Accounts = "player01";
        s->m_pAccountData.m_Nickname = "current1";
        s->m_pAccountData.m_Password = kDigest;
        s->m_cbGender = 1;
        s->m_dwKindID = 8123;
        s->ownWallet().report(1000);
        s->m_UserInsure = 250;
        s->m_Bean = 2.5;
        s->m_wFaceID = 3;
        s->m_wCustomID = 0;
        s->resetLevelData();
        // With an empty list, the entry a test finds at index 0 is the one its own password change
        // saved.
        CFramList::getInstance()->clear();
    }
    // Undoes what this class installed before the base part shuts down the engine, so later tests
    // find neither its panel maker nor its host.
    void TearDown() override {
        RoomBottomLayer::setPanelMaker(RoomBottomLayer::kPanelPersonData, nullptr);
        HostBridge::setInstance(nullptr);
        HallDataMgr* s = HallDataMgr::getInstance();
        s->m_customFacePath.clear();
        s->m_wCustomID = 0;
        CFramList::getInstance()->clear();
        LobbyTest::TearDown();
    }
    RoomBottomLayer* bar() const { return HallDataMgr::getInstance()->m_pRoomBottom; }
    // Looked up anew on each call, so it turns null once the panel has left the bar, while a
    // pointer kept from open() would dangle.
    Panel* panel() const { return bar() ? dynamic_cast<Panel*>(bar()->getChildByTag(17)) : nullptr; }
    // The room list with its bar, and the panel opened from the bar's avatar.
    Panel* open() {
        runRooms();
        EXPECT_TRUE(loginAwaits(3, 300));
        // The level request is answered first, so that its exchange is out of the way when the
        // panel sends a request of its own.
        toClientFromLogin(3, 301, std::vector<uint8_t>(26, 0));
        advance(0.2f);
        tapNode(bar()->getButton(RoomBottomLayer::kTagAvatar));
        advance(0.5f);
        // Drops the packets of the opening, so an empty login.received() later means that the
        // panel itself sent nothing.
        login.clearReceived();
        return panel();
    }
    // Needs an open panel with its information view; neither lookup is checked for null.
    eng::Node* infoChild(int tag) const {
        return panel()->getChildByTag(Panel::kTagInfoView)->getChildByTag(tag);
    }
    eng::ui::EditBox* nicknameBox() const {
        return dynamic_cast<eng::ui::EditBox*>(infoChild(Panel::kTagNickname));
    }
    // Goes through a whole edit, since it is the end of editing that makes the panel judge the
    // name.
    void enterNickname(const std::string& text) {
        eng::ui::EditBox* box = nicknameBox();
        box->openKeyboard();
        box->setText(text);
        box->pressReturn();
    }
    // Sets the text directly, without an edit, because the password boxes are read when a save
    // button is tapped.
    void typePass(int tag, const std::string& text) { panel()->getPasswordBox(tag)->setText(text); }
    // The reply of the login server on the connection that carried the last request of main 3.
    void reply(uint16_t sub, const std::vector<uint8_t>& payload,
               const std::function<bool()>& handled = nullptr) {
        // The loop has no break, so the newest matching request wins; sub 300 is the level request
        // and is passed over. A failed ASSERT in here leaves only this helper, and the calling
        // test goes on.
        std::optional<server::ConnId> conn;
        ASSERT_TRUE(stepUntil([&] {
            for (const server::Packet& got : login.received())
                if (got.main == 3 && got.sub != 300) conn = got.conn;
            return conn.has_value();
        }));
        ASSERT_TRUE(login.send(*conn, 3, sub, payload.data(), payload.size()));
        // By default the reply counts as handled once the waiting popup is gone. A test whose
        // request shows no such popup must pass its own condition, or the wait could end before
        // the reply is read.
        const auto waitEnded = [this] { return !popupShows(Panel::kWaitText); };
        ASSERT_TRUE(stepUntil(handled ? handled : waitEnded));
        login.clearReceived();
    }
    // The code is 0 for successes and refusals alike; the panel tells them apart by the sub
    // command, 500 or 501.
    static std::vector<uint8_t> operate(const std::string& message) {
        return wire::write(loginmsg::kOperateReply, loginmsg::OperateReply{0, message});
    }
    // As the player's tap on its ensure button would.
    void closePopup() {
        HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
        step();
    }
    // Looks at the client's side only: the pointer is null when no login connection is held.
    bool onceOpen() const {
        CTCPSocket* once = NetworkMgr::getInstance()->getSocketOnce();
        return once != nullptr;
    }

    int photos = 0;
};

TEST_F(PersonDataPanelTest, TheInformationViewShowsTheSession) {
    // Set before the panel opens, so the view is built with it. Of its 24 letters the first 15 are
    // shown, followed by dots.
    HallDataMgr::getInstance()->m_pAccountData.m_Accounts = "averyveryverylongaccount";
    Panel* p = open();
    ASSERT_NE(p, nullptr);
    eng::Node* view = p->getChildByTag(Panel::kTagInfoView);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    const auto texts = textsUnder(view);
    for (const char* t : {"帐号：", "昵称：", "I  D：", "性别：", "珠豆：", "携带游戏币：", "银行游戏币：",
                          "averyveryverylo...", "8123", "男", "女", "2.50", "1000", "250"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << t;
    EXPECT_EQ(nicknameBox()->getText(), "current1");
    EXPECT_TRUE(shows(infoChild(Panel::kTagMale), "info_res/bt_check_yes.png"));
    EXPECT_TRUE(shows(infoChild(Panel::kTagFemale), "info_res/bt_check_no.png"));
    EXPECT_EQ(p->getAvatar()->getParent()->getTag(), Panel::kTagHeadFrame);
    EXPECT_TRUE(shows(p->getChildByTag(Panel::kTagInfoTab), "info_res/bt_info_1.png"));
}

// The second half changes the login kind while the panel is open, which shows that the kind is
// read at each tap and not once at opening.
TEST_F(PersonDataPanelTest, TheTabsSwitchTheViewsAndVisitorsStayOnTheInformation) {
    Panel* p = open();
    ASSERT_NE(p, nullptr);
    tapNode(p->getChildByTag(Panel::kTagPassTab));
    ASSERT_NE(p->getChildByTag(Panel::kTagPassView), nullptr);
    EXPECT_TRUE(p->getChildByTag(Panel::kTagPassView)->isVisible());
    EXPECT_FALSE(p->getChildByTag(Panel::kTagInfoView)->isVisible());
    EXPECT_TRUE(shows(p->getChildByTag(Panel::kTagInfoTab), "info_res/bt_info_0.png"));
    EXPECT_TRUE(shows(p->getChildByTag(Panel::kTagPassTab), "info_res/bt_modify_pass_1.png"));
    EXPECT_EQ(panel()->getPasswordBox(Panel::kTagBankOld)->getPlaceHolder(), " 请输入银行密码");
    tapNode(p->getChildByTag(Panel::kTagInfoTab));
    EXPECT_TRUE(p->getChildByTag(Panel::kTagInfoView)->isVisible());
    EXPECT_FALSE(p->getChildByTag(Panel::kTagPassView)->isVisible());

    HallDataMgr::getInstance()->m_loadtype = Load_Visitor;
    tapNode(p->getChildByTag(Panel::kTagPassTab));
    EXPECT_TRUE(popupShows("游客登录无法修改密码"));
    EXPECT_TRUE(p->getChildByTag(Panel::kTagInfoView)->isVisible());
    closePopup();
    tapNode(infoChild(Panel::kTagUpload));
    EXPECT_TRUE(popupShows("游客登录无法上传头像"));
    closePopup();
    enterNickname("newname1");
    EXPECT_TRUE(popupShows("游客登录无法修改个人资料"));
    EXPECT_EQ(photos, 0);
    // Ten frames give a request sent by mistake time to reach the server; checking at once could
    // miss it.
    step(1.0f / 60, 10);
    EXPECT_TRUE(login.received().empty()) << "a refusal sends nothing";
}

// Follows one change all the way: the pending mark and the waiting popup first, then the request's
// content, and after the reply the session, the bar's label and the closed connection.
TEST_F(PersonDataPanelTest, ANicknameChangeGoesOutAndItsSuccessReachesTheSessionAndTheBar) {
    Panel* p = open();
    ASSERT_NE(p, nullptr);
    enterNickname("渔夫渔夫渔夫");
    EXPECT_EQ(p->getPending(), Panel::kNickname);
    EXPECT_TRUE(popupShows(Panel::kWaitText));
    ASSERT_TRUE(loginAwaits(3, 152));
    const auto sent = loginGot(3, 152)[0].payload;
    wire::Drop drop;
    const auto req = personmsg::readAlterIndividual(sent.data(), sent.size(), drop);
    ASSERT_TRUE(req) << drop.line();
    // After 75 fixed bytes comes the nickname, sized by its UTF-8 length: six characters of three
    // bytes make 18 units, and a terminator adds one more. That is 75 + 36 + 2 = 113 bytes,
    // although the name itself fills only six units.
    EXPECT_EQ(sent.size(), 75u + 2 * 18 + 2);
    EXPECT_EQ(req->nickname, "渔夫渔夫渔夫");
    EXPECT_EQ(req->gender, 1);
    EXPECT_EQ(req->userId, 7001u);
    EXPECT_EQ(req->passwordDigest, kDigest);

    reply(500, operate("个人资料修改成功"));
    EXPECT_TRUE(popupShows("系统提示"));
    EXPECT_TRUE(popupShows("个人资料修改成功"));
    EXPECT_EQ(HallDataMgr::getInstance()->m_pAccountData.m_Nickname, "渔夫渔夫渔夫");
    EXPECT_EQ(bar()->getNicknameLabel()->getString(), "渔夫渔夫渔夫");
    EXPECT_EQ(p->getPending(), Panel::kNone);
    EXPECT_FALSE(onceOpen()) << "the reply ends the login connection";
}

// The toggle follows the tap at once, but the session's gender is written only on success, so
// after a refusal it is still 1.
TEST_F(PersonDataPanelTest, ARefusalShowsTheServersTextAndTheSessionKeepsItsValues) {
    Panel* p = open();
    ASSERT_NE(p, nullptr);
    tapNode(infoChild(Panel::kTagFemale));
    EXPECT_EQ(p->getPending(), Panel::kGender);
    EXPECT_TRUE(shows(infoChild(Panel::kTagFemale), "info_res/bt_check_yes.png"));
    ASSERT_TRUE(loginAwaits(3, 152));
    const auto sent = loginGot(3, 152)[0].payload;
    EXPECT_EQ(sent[0], 0) << "female";
    // Nine units are the eight letters of the name and its terminator. The request carries
    // nickname and gender together, so changing one sends the stored value of the other.
    EXPECT_EQ(textAt(sent, 75, 9), "current1") << "the stored nickname with the new gender";

    reply(501, operate("该昵称已被使用，请换一个昵称"));
    EXPECT_TRUE(popupShows("错误提示"));
    EXPECT_TRUE(popupShows("该昵称已被使用，请换一个昵称"));
    EXPECT_EQ(HallDataMgr::getInstance()->m_cbGender, 1);
    EXPECT_EQ(p->getPending(), Panel::kNone);
    EXPECT_FALSE(onceOpen());

    // Back at the stored gender: nothing to send, the toggles show it again.
    login.clearReceived();
    closePopup();
    // The choice now equals the session's gender, which decideGender answers with Nothing, so no
    // request follows.
    tapNode(infoChild(Panel::kTagMale));
    EXPECT_TRUE(shows(infoChild(Panel::kTagMale), "info_res/bt_check_yes.png"));
    EXPECT_TRUE(shows(infoChild(Panel::kTagFemale), "info_res/bt_check_no.png"));
    EXPECT_EQ(p->getChosenGender(), 1);
    step(1.0f / 60, 10);
    EXPECT_TRUE(login.received().empty());
}

// Covers three ways to send nothing: the same name, an empty one that puts the stored name back
// into the box, and one with a space. \"abc de\" has six characters, so it passes the length rule
// and is refused for the space alone.
TEST_F(PersonDataPanelTest, AnUnchangedOrEmptiedNicknameSendsNothing) {
    Panel* p = open();
    ASSERT_NE(p, nullptr);
    enterNickname("current1");
    enterNickname("");
    EXPECT_EQ(nicknameBox()->getText(), "current1");
    enterNickname("abc de");
    EXPECT_TRUE(popupShows("昵称中请不要输入空格字符,请重新输入"));
    EXPECT_EQ(p->getPending(), Panel::kNone);
    step(1.0f / 60, 10);
    EXPECT_TRUE(login.received().empty());
}

// Leaving the nickname box saves a change as Return does, once the press that left it is over; a press
// that leaves it on the panel's return button closes the panel and sends nothing.
TEST_F(PersonDataPanelTest, LeavingTheNicknameBoxSavesItUnlessThePressClosesThePanel) {
    Panel* p = open();
    ASSERT_NE(p, nullptr);
    nicknameBox()->openKeyboard();
    nicknameBox()->setText("离开也会保存");
    const eng::Vec2 beside(576, 40); // the backdrop, below the view
    touchDown(beside);
    // Editing ends with the press itself, while the pending mark is checked one frame later,
    // before the finger is lifted.
    EXPECT_FALSE(nicknameBox()->isEditing());
    step();
    EXPECT_EQ(p->getPending(), Panel::kNickname);
    touchUp(beside);
    ASSERT_TRUE(loginAwaits(3, 152));
    wire::Drop drop;
    const auto sent = loginGot(3, 152)[0].payload;
    EXPECT_EQ(personmsg::readAlterIndividual(sent.data(), sent.size(), drop)->nickname, "离开也会保存");
    reply(500, operate("个人资料修改成功"));
    EXPECT_EQ(HallDataMgr::getInstance()->m_pAccountData.m_Nickname, "离开也会保存");
    closePopup();

    nicknameBox()->openKeyboard();
    nicknameBox()->setText("这个不会保存");
    eng::Node* back = p->getChildByTag(LobbyPanel::kTagReturn);
    // Touches are given in world coordinates, so the button's centre is converted from its own
    // space.
    const eng::Vec2 onBack = back->convertToWorldSpace(
        eng::Vec2(back->getContentSize().width / 2, back->getContentSize().height / 2));
    touchDown(onBack);
    // One frame was enough for the save above, so five frames without a pending request show that
    // the held button keeps it back.
    step(1.0f / 60, 5);
    EXPECT_EQ(p->getPending(), Panel::kNone) << "waits while the return button is held";
    touchUp(onBack);
    EXPECT_TRUE(p->isClosing());
    step(1.0f / 60, 10);
    EXPECT_TRUE(login.received().empty());
    EXPECT_EQ(HallDataMgr::getInstance()->m_pAccountData.m_Nickname, "离开也会保存");
}

// Checks the three places a new login password must reach: the request, the session and the saved
// list. The request and the session carry digests, never the typed text.
TEST_F(PersonDataPanelTest, ALoginPasswordChangeUpdatesTheSessionAndTheSavedAccountList) {
    Panel* p = open();
    ASSERT_NE(p, nullptr);
    tapNode(p->getChildByTag(Panel::kTagPassTab));
    typePass(Panel::kTagLoginOld, "oldpass1");
    typePass(Panel::kTagLoginNew, "newpass1");
    typePass(Panel::kTagLoginConfirm, "newpass1");
    tapNode(p->getChildByTag(Panel::kTagPassView)->getChildByTag(Panel::kTagSaveLogin));
    EXPECT_EQ(p->getPending(), Panel::kLoginPass);
    ASSERT_TRUE(loginAwaits(3, 101));
    const auto sent = loginGot(3, 101)[0].payload;
    // The user ID takes 4 bytes and the two digests 33 units each: 4 + 66 + 66 = 136. The new
    // digest comes first, at byte 4, and the old one at byte 70.
    ASSERT_EQ(sent.size(), 136u);
    EXPECT_EQ(u32At(sent, 0), 7001u);
    EXPECT_EQ(textAt(sent, 4, 33), MD5Encrypt("newpass1"));
    EXPECT_EQ(textAt(sent, 70, 33), MD5Encrypt("oldpass1"));

    // The box changed after sending: what was sent is what the session takes.
    typePass(Panel::kTagLoginNew, "typedlater");
    reply(500, operate("登录密码修改成功"));
    HallDataMgr* s = HallDataMgr::getInstance();
    EXPECT_EQ(s->m_pAccountData.m_Password, MD5Encrypt("newpass1"));
    EXPECT_EQ(s->m_pAccountData.m_Nickname, "current1") << "a password change leaves the nickname";
    CFramList* list = CFramList::getInstance();
    // Reads the list again before looking at it, so the check covers what was stored. The size is
    // asserted first because index 0 needs an entry.
    list->readAccountList();
    ASSERT_GE(list->AccountListCount(), 1);
    EXPECT_EQ(list->getAccountListWithIndex(0).accountText(), "player01");
    EXPECT_EQ(list->getAccountListWithIndex(0).passwordText(), MD5Encrypt("newpass1"));
}

// Runs with a third-party login to show the difference between the two save buttons: the login
// password is refused without a request, while the bank password goes out under sub 102.
TEST_F(PersonDataPanelTest, ABankPasswordChangeSendsBothDigestsForEveryLoginButVisitors) {
    HallDataMgr::getInstance()->m_loadtype = Load_P360;
    Panel* p = open();
    ASSERT_NE(p, nullptr);
    tapNode(p->getChildByTag(Panel::kTagPassTab));
    tapNode(p->getChildByTag(Panel::kTagPassView)->getChildByTag(Panel::kTagSaveLogin));
    EXPECT_TRUE(popupShows("使用第三方登录无法修改登录密码"));
    closePopup();
    typePass(Panel::kTagBankOld, "bankold1");
    typePass(Panel::kTagBankNew, "banknew1");
    typePass(Panel::kTagBankConfirm, "banknew1");
    tapNode(p->getChildByTag(Panel::kTagPassView)->getChildByTag(Panel::kTagSaveBank));
    EXPECT_EQ(p->getPending(), Panel::kBankPass);
    ASSERT_TRUE(loginAwaits(3, 102));
    const auto sent = loginGot(3, 102)[0].payload;
    EXPECT_EQ(textAt(sent, 4, 33), MD5Encrypt("banknew1"));
    EXPECT_EQ(textAt(sent, 70, 33), MD5Encrypt("bankold1"));
    EXPECT_TRUE(loginGot(3, 101).empty());
    reply(500, operate("银行密码修改成功"));
    // The bank password is not kept in m_Password, so the login digest must still be the one from
    // SetUp.
    EXPECT_EQ(HallDataMgr::getInstance()->m_pAccountData.m_Password, kDigest);
}

// Sends a payload of two bytes under each of the three replies the panel waits for. None may
// change the session, and each must clear the pending mark, or the next round's nickname could not
// be sent.
TEST_F(PersonDataPanelTest, RepliesTooShortToReadEndTheWaitWithTheFailureText) {
    Panel* p = open();
    ASSERT_NE(p, nullptr);
    for (uint16_t sub : {500, 501, 120}) {
        enterNickname(sub == 501 ? "another1" : sub == 500 ? "another2" : "another3");
        ASSERT_TRUE(popupShows(Panel::kWaitText));
        // Emptied in each round, so the warning found below belongs to this reply and not to the
        // one before.
        clearLog();
        reply(sub, {1, 2});
        EXPECT_TRUE(popupShows(Panel::kFailureText)) << sub;
        EXPECT_TRUE(logged(eng::Warn, "protocol")) << sub;
        EXPECT_EQ(p->getPending(), Panel::kNone) << sub;
        EXPECT_EQ(HallDataMgr::getInstance()->m_pAccountData.m_Nickname, "current1");
        EXPECT_FALSE(onceOpen());
    }
}

// Takes an upload from the tap to the new face: the picker is asked, the host's callback sends the
// pixels, and the reply's numbers and the picture reach the session, the panel and the bar.
TEST_F(PersonDataPanelTest, TheUploadAsksTheHostAndTheFaceReplyShowsThePictureEverywhere) {
    // The picked file: 96 x 96 of one colour; the face is its 48 x 48 form.
    eng::RefPtr<eng::Image> picture(eng::Image::create());
    // Four bytes a pixel, red, green, blue and alpha. With a single colour, scaling down to 48 x
    // 48 cannot mix in other values.
    std::vector<uint8_t> rgba(96 * 96 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgba[i] = 200, rgba[i + 1] = 40, rgba[i + 2] = 90, rgba[i + 3] = 255;
    ASSERT_TRUE(picture->initWithPixels(rgba, 96, 96));
    const std::string file = tempDir() + "/picked.png";
    ASSERT_TRUE(picture->saveToFile(file));

    Panel* p = open();
    ASSERT_NE(p, nullptr);
    tapNode(infoChild(Panel::kTagUpload));
    EXPECT_EQ(photos, 1);
    // The host hands the picked picture back; its pixels go to the login server.
    HostCallbacks::userHeadChange(DesktopHostBridge::scaleTo48(rgba.data(), 96, 96), file);
    ASSERT_TRUE(loginAwaits(3, 123));
    HallDataMgr* s = HallDataMgr::getInstance();
    EXPECT_EQ(s->m_customFacePath, file);
    // Waits for the custom face number to become 9, since this value comes from the reply and
    // cannot be there earlier; SetUp left it at 0.
    reply(120, wire::write(loginmsg::kUserFaceInfoReply, loginmsg::UserFaceInfoReply{3, 9}),
          [&] { return s->m_wCustomID == 9; });
    EXPECT_EQ(s->m_wFaceID, 3);
    EXPECT_EQ(s->m_wCustomID, 9);
    eng::Texture2D* cached = s->getHeadTexture(7001);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->getPixelsWide(), 48);
    // Pointers are compared, so panel and bar must both use the cached texture itself, not an
    // equal copy.
    EXPECT_EQ(p->getAvatar()->getTexture(), cached);
    EXPECT_EQ(bar()->getAvatar()->getTexture(), cached) << "the bar follows without reopening";
    EXPECT_EQ(popupType(), -1);
    EXPECT_FALSE(onceOpen());

    // Other login kinds are not offered the picker.
    closePopup();
    s->m_loadtype = Load_Sina;
    tapNode(infoChild(Panel::kTagUpload));
    EXPECT_TRUE(popupShows("暂不支持第三方头像上传"));
    EXPECT_EQ(photos, 1);
}

// Closes the panel while its request is still unanswered and then sends a success. The nickname
// must stay as it was, because the panel that would have stored the new one is gone.
TEST_F(PersonDataPanelTest, AReplyAfterThePanelHasGoneIsNotHandled) {
    Panel* p = open();
    ASSERT_NE(p, nullptr);
    enterNickname("another1");
    ASSERT_TRUE(loginAwaits(3, 152));
    p->close();
    // Closing takes some time, so the clock runs on until the panel has left the bar; only then is
    // the reply sent.
    advance(0.6f);
    EXPECT_EQ(panel(), nullptr);
    const auto sent = loginGot(3, 152);
    const auto ok = operate("ok");
    // Sent on the connection recorded with the request and not through reply(), which would wait
    // for a sign that the answer was handled.
    ASSERT_TRUE(login.send(sent[0].conn, 3, 500, ok.data(), ok.size()));
    advance(0.3f);
    EXPECT_EQ(HallDataMgr::getInstance()->m_pAccountData.m_Nickname, "current1");
}

} // namespace
