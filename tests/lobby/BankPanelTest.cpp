// The bank panel: its input rules in the order they are checked, capping amounts while typing, the three
// views reached by taps, the requests of both connection modes at their offsets, the two-step gift by
// game ID, and the replies, the unreadable ones included, which never leave the player waiting.
#include "LobbyFixture.h"

#include <cstring>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "common/ModeLayer.h"
#include "common/QVHelpers.h"
#include "engine/2d/Label.h"
#include "engine/ui/Button.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Text.h"
#include "lobby/BankLayer.h"
#include "lobby/DeskLayer.h"
#include "lobby/RoomBottomLayer.h"
#include "protocol/BankRecords.h"
#include "protocol/LoginRecords.h"
#include "protocol/RoomRecords.h"
#include "support/BankForms.h"

using namespace lobbytest;
using namespace bankmsg;
using Bar = RoomBottomLayer;

namespace {

// Builds text by whole characters. std::string(n, c) repeats a single byte, while a Chinese
// character takes several bytes in UTF-8, so the 31, 32 and 33 character cases need this. An n of
// zero or less gives an empty string.
std::string repeat(const std::string& unit, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += unit;
    return s;
}

// Reads eight bytes at the given offset, lowest byte first: 2C 01 followed by six zeros gives
// 0x012C, which is 300. The sum is built unsigned so that shifting into the top bit is well
// defined, and cast to signed at the end. The at() call throws when the payload is too short
// instead of reading past its end.
int64_t i64At(const std::vector<uint8_t>& p, size_t at) {
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i)
        v |= static_cast<uint64_t>(p.at(at + i)) << (8 * i);
    return static_cast<int64_t>(v);
}

// --- the rules, in order ---

struct Rule {
    // Printed beside a mismatch; the table rows share one EXPECT line, so without it a failure
    // would not tell which rule broke.
    const char* what;
    std::string fault; // empty: passes
    // What the checked function returned. The call stands in the table itself, so every rule has
    // been evaluated before expectRules compares the first one.
    std::string got;
};

// Uses EXPECT and not ASSERT, so one broken rule does not hide the results of the rows after it.
void expectRules(const std::vector<Rule>& rules) {
    for (const Rule& r : rules)
        EXPECT_EQ(r.got, r.fault) << r.what;
}

// The order is empty, too short, too long, then spaces. Both length limits are inclusive: 6 and 32
// characters pass. The rows that break two rules at once fix the order: "a b" has three characters
// and a space and gets the length message, and 20 letters, a space and 12 letters make 33, so the
// upper limit speaks before the space.
TEST(BankRules, PasswordRuleInItsOrder) {
    const std::string n = "银行密码";
    expectRules({
        {"empty", "银行密码不能为空，请重新输入", BankLayer::passwordFault("", n)},
        {"five", "银行密码长度小于6位，请重新输入", BankLayer::passwordFault("abcde", n)},
        {"six", "", BankLayer::passwordFault("abcdef", n)},
        {"32 passes", "", BankLayer::passwordFault(std::string(32, 'a'), n)},
        {"33 fails", "银行密码长度超过32位，请重新输入", BankLayer::passwordFault(std::string(33, 'a'), n)},
        {"space after the length", "银行密码中不能有空格，请重新输入",
         BankLayer::passwordFault("abc def", n)},
        {"six with a space", "银行密码中不能有空格，请重新输入", BankLayer::passwordFault("ab cde", n)},
        {"short with a space: length first", "银行密码长度小于6位，请重新输入",
         BankLayer::passwordFault("a b", n)},
        {"long with a space: length first", "银行密码长度超过32位，请重新输入",
         BankLayer::passwordFault(std::string(20, 'a') + " " + std::string(12, 'b'), n)},
        // A Chinese character counts one.
        {"a Chinese character and five letters", "", BankLayer::passwordFault("密abcde", n)},
        {"two Chinese characters", "银行密码长度小于6位，请重新输入", BankLayer::passwordFault("密码", n)},
        {"32 Chinese characters", "", BankLayer::passwordFault(repeat("密", 32), n)},
        {"33 Chinese characters", "银行密码长度超过32位，请重新输入",
         BankLayer::passwordFault(repeat("密", 33), n)},
        {"the name goes in", "确认密码不能为空，请重新输入", BankLayer::passwordFault("", "确认密码")},
    });
}

// Each function returns the text of the first broken rule, or an empty string when the input
// passes. Rows with several faults pin the order: an empty take amount is reported although the
// password is empty too, and a missing receiver comes before the missing amount and password.
// Twenty nines exceed the int64_t maximum, 9223372036854775807, and must still count as more than
// the coins, not wrap round to a small or negative number.
TEST(BankRules, OpenSaveTakeAndTransferChecksInOrder) {
    // Seven letters and digits without a space, so it passes the password rule and leaves the
    // other argument of the row as the one under test.
    const std::string good = "secret1";
    expectRules({
        {"open: the password first", "密码长度小于6位，请重新输入", BankLayer::openFault("abc", "")},
        {"open: then the confirmation", "确认密码不能为空，请重新输入", BankLayer::openFault(good, "")},
        {"open: a confirmation that breaks the rule before the match", "确认密码中不能有空格，请重新输入",
         BankLayer::openFault(good, "secret 1")},
        {"open: both pass but differ", "两次输入的密码不一致", BankLayer::openFault(good, "secret2")},
        {"open: passes", "", BankLayer::openFault(good, good)},
        {"save: empty", "请输入存入金额", BankLayer::saveFault("", 1000)},
        {"save: zero", "存款不能为0，请重新输入", BankLayer::saveFault("0", 1000)},
        {"save: above the coins", "存款不能大于你的金币值", BankLayer::saveFault("1001", 1000)},
        {"save: the coins", "", BankLayer::saveFault("1000", 1000)},
        {"save: twenty digits", "存款不能大于你的金币值", BankLayer::saveFault("99999999999999999999", 1000)},
        {"take: empty before the password", "请输入取出金额", BankLayer::takeFault("", 500, "")},
        {"take: zero", "取款不能为0，请重新输入", BankLayer::takeFault("0", 500, good)},
        {"take: above the bank", "取款不能大于你的银行金币值", BankLayer::takeFault("501", 500, good)},
        {"take: then the password", "银行密码长度小于6位，请重新输入",
         BankLayer::takeFault("500", 500, "abc")},
        {"take: passes", "", BankLayer::takeFault("500", 500, good)},
        {"give: no receiver", "赠送玩家不能为空", BankLayer::transferFault("", BankLayer::kByGameId, "", "")},
        {"give: ID of 32", "输入ID过长，请重新输入",
         BankLayer::transferFault(std::string(32, '1'), BankLayer::kByGameId, "5", good)},
        {"give: nickname of 32", "输入昵称过长，请重新输入",
         BankLayer::transferFault(repeat("名", 32), BankLayer::kByNickname, "5", good)},
        {"give: nickname of 31", "",
         BankLayer::transferFault(repeat("名", 31), BankLayer::kByNickname, "5", good)},
        {"give: no amount", "请输入赠送金额",
         BankLayer::transferFault("100002", BankLayer::kByGameId, "", good)},
        {"give: then the password", "银行密码不能为空，请重新输入",
         BankLayer::transferFault("100002", BankLayer::kByGameId, "5", "")},
        // No zero or balance check here: the box is capped while typing.
        {"give: zero passes", "", BankLayer::transferFault("100002", BankLayer::kByGameId, "0", good)},
    });
}

// --- the panel ---

class BankPanelTest : public test::LobbyBankForms<LobbyTest> {
protected:
    // Coins (1000) and bank balance (500) differ on purpose: a check or cap that used the wrong
    // one of the two would give a visibly different result. The enable flag is 1, so the panel
    // opens on the save/take view; tests of the set-password view put it to 0 before they open the
    // bank.
    void SetUp() override {
        LobbyTest::SetUp();
        registerBankPanel();
        HallDataMgr* s = HallDataMgr::getInstance();
        s->ownWallet().report(1000);
        s->m_UserInsure = 500;
        s->m_cbInsureEnable = 1;
        // The requests that carry a machine ID are checked for exactly this text.
        s->m_pAccountData.m_MachineID = "M-1";
        s->resetLevelData();
    }
    // The session object is reached through getInstance and is not owned by the fixture, so the
    // flag is put back to 0 here and not left to the next test. This comes before the base class
    // takes down its own part.
    void TearDown() override {
        HallDataMgr::getInstance()->m_cbInsureEnable = 0;
        LobbyTest::TearDown();
    }
    // The room list (mode 1) with the bank open and down.
    BankLayer* openInRooms() {
        // The level request is answered before the bank is opened. A failed EXPECT does not end
        // the helper, so the callers check the returned pointer before they use the panel.
        runRooms();
        EXPECT_TRUE(answerLevelRequest());
        return openBank();
    }
    // The table list (mode 2) with the bank open and down.
    BankLayer* openInRoom() {
        // The data connection to the local game server has to exist before the table list runs,
        // because in this mode the bank's requests travel over it.
        NetworkMgr::getInstance()->doConnect("127.0.0.1", game.port(), Socket_Data);
        runDesk(3);
        // The request popup is taken off by hand, since no test here waits for the answer it
        // stands for. The step lets the scene process the removal before the bank opens.
        if (DeskLayer* desk = deskLayer()) desk->removeChildByTag(DeskLayer::kTagRequestPopup);
        step();
        return openBank();
    }
    // The panel is looked up again at each tap, so a test need not pass its pointer. The view must
    // already have been built: the transfer view exists only after its tab was tapped once.
    void tapPart(int view, int tag) { tapNode(bank()->part(view, tag)); }
    // Fills the transfer view, taps the ensure button and answers the question it asks.
    void give(const std::string& receiver, const std::string& amount, bool confirm = true) {
        // Needs the transfer view, with the kind of receiver already chosen, because switching the
        // kind empties the receiver box. The password is fixed, and tests compare the digest in
        // the request with that of "bank01".
        type(BankLayer::kTagPresentedView, BankLayer::kTagReceiver, receiver);
        type(BankLayer::kTagPresentedView, BankLayer::kTagGiveAmount, amount);
        type(BankLayer::kTagPresentedView, BankLayer::kTagGivePassword, "bank01");
        tapPart(BankLayer::kTagPresentedView, BankLayer::kTagEnsure);
        // Read after the tap, because the tap is what puts the question up. The pointer is used
        // only once the popup's type has been confirmed.
        ModeLayer* ask = HallDataMgr::getInstance()->m_popLayer;
        // In a helper, ASSERT returns from the helper alone. The calling test goes on and then
        // fails at its own wait for the request.
        ASSERT_EQ(popupType(), MODE_ENSURE_CANCEL);
        tapNode(confirm ? ask->getEnsureButton() : ask->getSecondButton());
    }
    // Figures may be drawn by either of two unrelated text classes, so both casts are tried. A
    // missing node casts to null as well and ends in "?", which no test expects, so the comparison
    // fails instead of the test crashing.
    std::string labelText(int view, int tag) const {
        eng::Node* n = bank()->part(view, tag);
        if (auto* l = dynamic_cast<eng::Label*>(n)) return l->getString();
        if (auto* t = dynamic_cast<eng::ui::Text*>(n)) return t->getString();
        return "?";
    }
    std::string boxText(int view, int tag) const { return bank()->box(view, tag)->getText(); }
    bool loginConnected() const { return NetworkMgr::getInstance()->getSocketOnce() != nullptr; }
    // Needed between cases: a popup left open could satisfy the next popupShows check with an old
    // text, and popupType would not go back to -1.
    void closePopup() {
        HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
        step();
    }
    // The login server's form of the balances: the bare block. Fields not set here keep the
    // record's defaults.
    std::vector<uint8_t> info(uint16_t fee, int64_t score, int64_t insure) {
        InsureInfoBlock b;
        b.feePerMille = fee;
        b.score = score;
        b.insure = insure;
        return wire::write(kInsureInfoBlock, b);
    }
    // The game server's form wraps the same block in a larger record. The two sizes are not
    // interchangeable, and the handlers refuse the one that belongs to the other connection.
    std::vector<uint8_t> roomInfo(uint16_t fee, int64_t score, int64_t insure) {
        RoomInsureInfo r;
        r.block.feePerMille = fee;
        r.block.score = score;
        r.block.insure = insure;
        return wire::write(kInsureInfoGR, r);
    }
    // On the connection the bank's last request opened.
    bool replyFromLogin(uint16_t sub, const std::vector<uint8_t>& payload) {
        return toClientFromLogin(3, sub, payload);
    }
};

TEST_F(BankPanelTest, WithoutABankPasswordTheSetPasswordViewComesFirstAndTheServerOpensTheBank) {
    // Set before opening, as the panel picks its first view from this flag.
    HallDataMgr::getInstance()->m_cbInsureEnable = 0;
    BankLayer* b = openInRooms();
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->view(BankLayer::kTagReminder), nullptr);
    ASSERT_NE(b->view(BankLayer::kTagOpenView), nullptr);
    EXPECT_EQ(b->view(BankLayer::kTagAccessView), nullptr);
    EXPECT_EQ(b->view(BankLayer::kTagAccessTab), nullptr);

    // Each box by its own rule, then the two must agree.
    struct Case {
        const char* password;
        const char* confirmation;
        const char* message;
    };
    // Each row passes the rules of the rows before it: "abcdef" has exactly six characters, so the
    // second row reaches the confirmation's length, and "abcdeg" is valid by itself, so only the
    // comparison is left to fail.
    for (const Case& c :
         {Case{"", "", "密码不能为空，请重新输入"}, Case{"abcdef", "abc", "确认密码长度小于6位，请重新输入"},
          Case{"abcdef", "abcdeg", "两次输入的密码不一致"}}) {
        type(BankLayer::kTagOpenView, BankLayer::kTagNewPassword, c.password);
        type(BankLayer::kTagOpenView, BankLayer::kTagConfirmPassword, c.confirmation);
        tapPart(BankLayer::kTagOpenView, BankLayer::kTagOpen);
        EXPECT_EQ(popupType(), MODE_ENSURE) << c.message;
        EXPECT_TRUE(popupShows("提示"));
        EXPECT_TRUE(popupShows(c.message)) << c.message;
        closePopup();
    }
    // Three taps and no request: the checks run before a connection is used.
    EXPECT_TRUE(loginGot(3, SUB_GP_USER_ENABLE_INSURE).empty());

    type(BankLayer::kTagOpenView, BankLayer::kTagNewPassword, "bank01");
    type(BankLayer::kTagOpenView, BankLayer::kTagConfirmPassword, "bank01");
    tapPart(BankLayer::kTagOpenView, BankLayer::kTagOpen);
    ASSERT_TRUE(loginAwaits(3, SUB_GP_USER_ENABLE_INSURE));
    const auto req = loginGot(3, SUB_GP_USER_ENABLE_INSURE)[0].payload;
    // 202 bytes are a 4-byte user ID and three texts of 33 two-byte characters, 66 bytes each.
    // That places the texts at 4, 70 and 136, and 136 + 66 = 202.
    ASSERT_EQ(req.size(), 202u);
    EXPECT_EQ(u32At(req, 0), 7001u);
    EXPECT_EQ(textAt(req, 4, 33), "0123456789ABCDEF0123456789ABCDEF");
    // The password itself does not go on the wire in this field, only its MD5 text.
    EXPECT_EQ(textAt(req, 70, 33), MD5Encrypt("bank01"));
    EXPECT_EQ(textAt(req, 136, 33), "M-1");

    // Opened: the tabs and the save/take view, which asks for the balances on a new connection.
    ASSERT_TRUE(replyFromLogin(SUB_GP_USER_INSURE_ENABLE_RESULT,
                               wire::write(kInsureEnableResultGP, InsureEnableReply{0, 1, "ok"})));
    // The reply crosses a real socket and is handled in a later frame, so the test steps until the
    // view changes and does not check at once.
    ASSERT_TRUE(stepUntil([&] { return b->view(BankLayer::kTagAccessView) != nullptr; }));
    EXPECT_EQ(HallDataMgr::getInstance()->m_cbInsureEnable, 1);
    EXPECT_EQ(b->view(BankLayer::kTagOpenView), nullptr);
    EXPECT_EQ(b->view(BankLayer::kTagReminder), nullptr);
    EXPECT_NE(b->view(BankLayer::kTagAccessTab), nullptr);
    EXPECT_TRUE(loginAwaits(3, SUB_GP_QUERY_INSURE_INFO));
    // Exactly one: building the save/take view sends the balance query a single time.
    EXPECT_EQ(loginGot(3, SUB_GP_QUERY_INSURE_INFO).size(), 1u);
}

TEST_F(BankPanelTest, ARefusedEnableShowsTheServersTextAndKeepsTheView) {
    HallDataMgr::getInstance()->m_cbInsureEnable = 0;
    BankLayer* b = openInRooms();
    ASSERT_NE(b, nullptr);
    type(BankLayer::kTagOpenView, BankLayer::kTagNewPassword, "bank01");
    type(BankLayer::kTagOpenView, BankLayer::kTagConfirmPassword, "bank01");
    tapPart(BankLayer::kTagOpenView, BankLayer::kTagOpen);
    ASSERT_TRUE(loginAwaits(3, SUB_GP_USER_ENABLE_INSURE));
    // The second field of the reply decides. It is 0 here, against 1 in the accepted case, and the
    // text is shown as the server wrote it.
    ASSERT_TRUE(replyFromLogin(SUB_GP_USER_INSURE_ENABLE_RESULT,
                               wire::write(kInsureEnableResultGP, InsureEnableReply{0, 0, "不行"})));
    ASSERT_TRUE(stepUntil([&] { return popupShows("不行"); }));
    EXPECT_TRUE(popupShows("系统提示"));
    EXPECT_NE(b->view(BankLayer::kTagOpenView), nullptr);
    EXPECT_EQ(HallDataMgr::getInstance()->m_cbInsureEnable, 0);
    // The connection goes 0.05 s after the final reply.
    advance(0.1f);
    EXPECT_FALSE(loginConnected());
}

TEST_F(BankPanelTest, SaveAndTakeInTheRoomListWithTheFeeAndTheFiguresOfTheReplies) {
    BankLayer* b = openInRooms();
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(loginAwaits(3, SUB_GP_QUERY_INSURE_INFO));
    const auto query = loginGot(3, SUB_GP_QUERY_INSURE_INFO)[0].payload;
    // A 4-byte user ID and one 66-byte text.
    ASSERT_EQ(query.size(), 70u);
    EXPECT_EQ(u32At(query, 0), 7001u);
    EXPECT_EQ(textAt(query, 4, 33), "0123456789ABCDEF0123456789ABCDEF");
    // Before the first reply: the session's figures and no fee.
    EXPECT_EQ(labelText(BankLayer::kTagAccessView, BankLayer::kTagCoinsLabel), "1000");
    EXPECT_EQ(labelText(BankLayer::kTagAccessView, BankLayer::kTagInsureLabel), "500");
    EXPECT_EQ(labelText(BankLayer::kTagAccessView, BankLayer::kTagFeeNotice), BankLayer::feeNotice(0));

    ASSERT_TRUE(replyFromLogin(SUB_GP_USER_INSURE_INFO, info(25, 1234567890123, 600)));
    // The panel starts with a fee of 0, so seeing 25 proves that this reply was read. The labels
    // are checked after that.
    ASSERT_TRUE(stepUntil([&] { return b->getInfoBlock().feePerMille == 25; }));
    EXPECT_EQ(labelText(BankLayer::kTagAccessView, BankLayer::kTagFeeNotice), BankLayer::feeNotice(25));
    // The figure has thirteen digits; the label keeps the first ten and ends in two dots. Only the
    // drawing is shortened: the session holds the full number, as the check of ownCoins shows.
    EXPECT_EQ(labelText(BankLayer::kTagAccessView, BankLayer::kTagCoinsLabel), "1234567890..");
    EXPECT_EQ(labelText(BankLayer::kTagAccessView, BankLayer::kTagInsureLabel), "600");
    EXPECT_EQ(HallDataMgr::getInstance()->ownCoins(), 1234567890123);
    advance(0.1f);
    EXPECT_FALSE(loginConnected());

    // Saving needs no password.
    HallDataMgr::getInstance()->ownWallet().report(1000);
    type(BankLayer::kTagAccessView, BankLayer::kTagAmount, "300");
    tapPart(BankLayer::kTagAccessView, BankLayer::kTagSave);
    ASSERT_TRUE(loginAwaits(3, SUB_GP_USER_SAVE_SCORE));
    const auto save = loginGot(3, SUB_GP_USER_SAVE_SCORE)[0].payload;
    // User ID 4, amount 8, machine ID 66: 78 bytes, with no room for a password.
    ASSERT_EQ(save.size(), 78u);
    EXPECT_EQ(u32At(save, 0), 7001u);
    EXPECT_EQ(i64At(save, 4), 300);
    EXPECT_EQ(textAt(save, 12, 33), "M-1");
    ASSERT_TRUE(
        toClientFromLogin(3, SUB_GP_USER_INSURE_SUCCESS,
                          wire::write(kInsureSuccessGP, InsureSuccessReply{0, 7001, 700, 900, "存款成功"})));
    // Coins and bank balance are taken from the reply, so they are checked only once its text is
    // on screen.
    ASSERT_TRUE(stepUntil([&] { return popupShows("存款成功"); }));
    EXPECT_TRUE(popupShows("操作成功"));
    EXPECT_EQ(HallDataMgr::getInstance()->ownCoins(), 700);
    EXPECT_EQ(HallDataMgr::getInstance()->m_UserInsure, 900);
    EXPECT_EQ(labelText(BankLayer::kTagAccessView, BankLayer::kTagInsureLabel), "900");
    closePopup();

    // Taking: the amount within the bank, the password's digest.
    type(BankLayer::kTagAccessView, BankLayer::kTagAmount, "200");
    type(BankLayer::kTagAccessView, BankLayer::kTagBankPassword, "bank01");
    tapPart(BankLayer::kTagAccessView, BankLayer::kTagTake);
    ASSERT_TRUE(loginAwaits(3, SUB_GP_USER_TAKE_SCORE));
    const auto take = loginGot(3, SUB_GP_USER_TAKE_SCORE)[0].payload;
    // 4 + 8 + 66 + 66. Compared with saving, the password digest is put in at 12 and moves the
    // machine ID to 78.
    ASSERT_EQ(take.size(), 144u);
    EXPECT_EQ(i64At(take, 4), 200);
    EXPECT_EQ(textAt(take, 12, 33), MD5Encrypt("bank01"));
    EXPECT_EQ(textAt(take, 78, 33), "M-1");
    // A failure record carries a code and a text but no balances, so the 900 from the earlier
    // success has to stay.
    ASSERT_TRUE(toClientFromLogin(3, SUB_GP_USER_INSURE_FAILURE,
                                  wire::write(kInsureFailureGP, InsureFailureReply{0, 1, "银行密码错误"})));
    ASSERT_TRUE(stepUntil([&] { return popupShows("银行密码错误"); }));
    EXPECT_TRUE(popupShows("操作失败"));
    // A refusal keeps the balances.
    EXPECT_EQ(HallDataMgr::getInstance()->m_UserInsure, 900);
}

TEST_F(BankPanelTest, FailedChecksSendNothingAndKeepTheTypedTexts) {
    BankLayer* b = openInRooms();
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(loginAwaits(3, SUB_GP_QUERY_INSURE_INFO));
    struct Case {
        int button;
        const char* amount;
        const char* password;
        const char* message;
    };
    // With 1000 coins and 500 in the bank, 1001 and 501 are each one above the limit of their
    // button. The last row has a valid amount and a six-character password, so the space is the
    // one rule left to break.
    for (const Case& c : {Case{BankLayer::kTagSave, "", "", "请输入存入金额"},
                          Case{BankLayer::kTagSave, "0", "", "存款不能为0，请重新输入"},
                          // Above the coins though the bank could hold it.
                          Case{BankLayer::kTagSave, "1001", "", "存款不能大于你的金币值"},
                          Case{BankLayer::kTagTake, "0", "", "取款不能为0，请重新输入"},
                          Case{BankLayer::kTagTake, "501", "bank01", "取款不能大于你的银行金币值"},
                          Case{BankLayer::kTagTake, "100", "bank 1", "银行密码中不能有空格，请重新输入"}}) {
        // setText writes into the box directly. Entering 1001 with type() would run the cap and
        // leave 1000, and the check behind the button would not be reached.
        b->box(BankLayer::kTagAccessView, BankLayer::kTagAmount)->setText(c.amount);
        b->box(BankLayer::kTagAccessView, BankLayer::kTagBankPassword)->setText(c.password);
        tapPart(BankLayer::kTagAccessView, c.button);
        EXPECT_TRUE(popupShows(c.message)) << c.message;
        EXPECT_EQ(boxText(BankLayer::kTagAccessView, BankLayer::kTagAmount), c.amount);
        closePopup();
    }
    // Lets a few frames pass, so that a request sent by mistake would have time to arrive before
    // the lists are found empty.
    step(0.1f, 3);
    EXPECT_TRUE(loginGot(3, SUB_GP_USER_SAVE_SCORE).empty());
    EXPECT_TRUE(loginGot(3, SUB_GP_USER_TAKE_SCORE).empty());
}

TEST_F(BankPanelTest, AmountBoxesAreCappedWhileTyping) {
    BankLayer* b = openInRooms();
    ASSERT_NE(b, nullptr);
    // Save/take: the larger of coins (1000) and bank (500); the point goes at once.
    type(BankLayer::kTagAccessView, BankLayer::kTagAmount, "99999999999999999999");
    EXPECT_EQ(boxText(BankLayer::kTagAccessView, BankLayer::kTagAmount), "1000");
    eng::ui::EditBox* amount = b->box(BankLayer::kTagAccessView, BankLayer::kTagAmount);
    // Called directly, as the edit box would after a keystroke, to see the text at the moment the
    // point is typed. A point alone leaves an empty box, not a zero.
    b->editBoxTextChanged(amount, "12.");
    EXPECT_EQ(amount->getText(), "12");
    b->editBoxTextChanged(amount, ".");
    EXPECT_EQ(amount->getText(), "");

    // Transfer: the bank balance alone.
    tapNode(b->view(BankLayer::kTagPresentedTab));
    ASSERT_NE(b->view(BankLayer::kTagPresentedView), nullptr);
    // 501 lies under the 1000 coins but over the 500 in the bank, so the cut to 500 shows that
    // coins do not count for a gift.
    type(BankLayer::kTagPresentedView, BankLayer::kTagGiveAmount, "501");
    EXPECT_EQ(boxText(BankLayer::kTagPresentedView, BankLayer::kTagGiveAmount), "500");
    // Other boxes are left alone.
    type(BankLayer::kTagPresentedView, BankLayer::kTagReceiver, "99999999999999999999");
    EXPECT_EQ(boxText(BankLayer::kTagPresentedView, BankLayer::kTagReceiver), "99999999999999999999");
}

TEST_F(BankPanelTest, TabsAndTogglesKeepTheirViewsAndOnlyTheFirstOpeningQueries) {
    BankLayer* b = openInRooms();
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(loginAwaits(3, SUB_GP_QUERY_INSURE_INFO));
    // view() hands out plain nodes, so the tabs are cast to buttons to ask for their touch state.
    // The tab of the visible view shows its lit picture and takes no touches.
    auto* access = dynamic_cast<eng::ui::Button*>(b->view(BankLayer::kTagAccessTab));
    auto* presented = dynamic_cast<eng::ui::Button*>(b->view(BankLayer::kTagPresentedTab));
    ASSERT_TRUE(access && presented);
    EXPECT_TRUE(shows(access, "bank_res/bt_access_1.png"));
    EXPECT_FALSE(access->isTouchEnabled());
    EXPECT_TRUE(shows(presented, "bank_res/bt_presented_0.png"));

    tapNode(presented);
    // Kept to compare the pointer later: returning to the tab must show this same object, since a
    // rebuilt view would lose the typed texts.
    eng::Node* transferView = b->view(BankLayer::kTagPresentedView);
    ASSERT_NE(transferView, nullptr);
    EXPECT_TRUE(transferView->isVisible());
    EXPECT_FALSE(b->view(BankLayer::kTagAccessView)->isVisible());
    EXPECT_TRUE(shows(presented, "bank_res/bt_presented_1.png"));
    EXPECT_EQ(labelText(BankLayer::kTagPresentedView, BankLayer::kTagInsureText), "500");
    EXPECT_EQ(labelText(BankLayer::kTagPresentedView, BankLayer::kTagReceiverCaption), "接收ID：");
    EXPECT_TRUE(
        shows(b->part(BankLayer::kTagPresentedView, BankLayer::kTagByGameId), "bank_res/bt_ID_yes.png"));

    // By nickname: caption, pictures, free text, an emptied box; the selected toggle again does nothing.
    type(BankLayer::kTagPresentedView, BankLayer::kTagReceiver, "12345");
    tapPart(BankLayer::kTagPresentedView, BankLayer::kTagByNickname);
    EXPECT_EQ(b->getTargetKind(), BankLayer::kByNickname);
    EXPECT_EQ(labelText(BankLayer::kTagPresentedView, BankLayer::kTagReceiverCaption), "接收昵称：");
    EXPECT_TRUE(shows(b->part(BankLayer::kTagPresentedView, BankLayer::kTagByNickname),
                      "bank_res/bt_nickname_yes.png"));
    EXPECT_TRUE(
        shows(b->part(BankLayer::kTagPresentedView, BankLayer::kTagByGameId), "bank_res/bt_ID_no.png"));
    // The box survives the switch between ID and nickname; its text and input mode change. The
    // pointer can therefore be used through the rest of the test.
    eng::ui::EditBox* receiver = b->box(BankLayer::kTagPresentedView, BankLayer::kTagReceiver);
    EXPECT_EQ(receiver->getText(), "");
    EXPECT_EQ(receiver->getInputMode(), eng::ui::EditBox::InputMode::SINGLE_LINE);
    type(BankLayer::kTagPresentedView, BankLayer::kTagReceiver, "Bob");
    tapPart(BankLayer::kTagPresentedView, BankLayer::kTagByNickname);
    // A second tap on the selected toggle must not run the switch again, because the switch
    // empties the box and "Bob" would be lost.
    EXPECT_EQ(receiver->getText(), "Bob");

    // Back and forth: the same views as they were left, and no second query.
    tapNode(access);
    EXPECT_TRUE(b->view(BankLayer::kTagAccessView)->isVisible());
    tapNode(presented);
    EXPECT_EQ(b->view(BankLayer::kTagPresentedView), transferView);
    EXPECT_EQ(receiver->getText(), "Bob");
    step(0.1f, 3);
    // Still the single query from the opening, after two switches to the transfer view and one
    // back.
    EXPECT_EQ(loginGot(3, SUB_GP_QUERY_INSURE_INFO).size(), 1u);
}

TEST_F(BankPanelTest, GivingByGameIdAsksForTheReceiverFirstAndGivesByTheNicknameTheServerNamed) {
    BankLayer* b = openInRooms();
    ASSERT_NE(b, nullptr);
    tapNode(b->view(BankLayer::kTagPresentedTab));
    give("100002", "120");
    ASSERT_TRUE(loginAwaits(3, SUB_GP_QUERY_USER_INFO_REQUEST));
    const auto who = loginGot(3, SUB_GP_QUERY_USER_INFO_REQUEST)[0].payload;
    // One leading byte and 32 two-byte characters. The ID travels as text, not as a number.
    ASSERT_EQ(who.size(), 65u);
    EXPECT_EQ(who[0], 0);
    EXPECT_EQ(textAt(who, 1, 32), "100002");
    // Between the two steps the gift is held in the panel. The amount and password wait there, and
    // no transfer goes out until the server has named the receiver.
    EXPECT_TRUE(b->hasPendingTransfer());
    EXPECT_TRUE(loginGot(3, SUB_GP_USER_TRANSFER_SCORE).empty());

    ASSERT_TRUE(toClientFromLogin(3, SUB_GP_QUERY_USER_INFO_RESULT,
                                  wire::write(kInsureUserInfoGP, InsureUserInfoReply{0, 100002, "Bob"})));
    ASSERT_TRUE(loginAwaits(3, SUB_GP_USER_TRANSFER_SCORE));
    const auto sent = loginGot(3, SUB_GP_USER_TRANSFER_SCORE)[0].payload;
    // 4 + 8 + 66 + 64 + 66 + 64 = 272, with the fields at 0, 4, 12, 78, 142 and 208. The receiver
    // at 78 is the nickname from the reply, not the typed "100002".
    ASSERT_EQ(sent.size(), 272u);
    EXPECT_EQ(u32At(sent, 0), 7001u);
    EXPECT_EQ(i64At(sent, 4), 120);
    EXPECT_EQ(textAt(sent, 12, 33), MD5Encrypt("bank01"));
    EXPECT_EQ(textAt(sent, 78, 32), "Bob");
    EXPECT_EQ(textAt(sent, 142, 33), "M-1");
    EXPECT_EQ(textAt(sent, 208, 32), "");
    // Sending the transfer uses up the held gift, so a repeated receiver reply cannot send it
    // twice.
    EXPECT_FALSE(b->hasPendingTransfer());
}

TEST_F(BankPanelTest, AGiftSaysWhatGoesToWhomAndACancelSendsNothing) {
    BankLayer* b = openInRooms();
    ASSERT_NE(b, nullptr);
    tapNode(b->view(BankLayer::kTagPresentedTab));
    give("100002", "120", /*confirm=*/false);
    EXPECT_EQ(popupType(), -1);
    // Asked and cancelled a second time, to show that the first cancel left the panel able to ask
    // again.
    give("100002", "120", /*confirm=*/false);
    step(0.1f, 3);
    EXPECT_TRUE(loginGot(3, SUB_GP_QUERY_USER_INFO_REQUEST).empty());
    EXPECT_FALSE(b->hasPendingTransfer());

    // The receiver and password are still in their boxes from the calls above. Only the amount is
    // typed again before the question's wording is checked.
    type(BankLayer::kTagPresentedView, BankLayer::kTagGiveAmount, "120");
    tapPart(BankLayer::kTagPresentedView, BankLayer::kTagEnsure);
    EXPECT_TRUE(popupShows("确认赠送120游戏币给ID为100002的玩家？"));
    closePopup();
    tapPart(BankLayer::kTagPresentedView, BankLayer::kTagByNickname);
    // Switching to nicknames emptied the receiver box, so it has to be filled again; the amount of
    // 120 stays. The wording names the player alone and drops the part about the ID.
    type(BankLayer::kTagPresentedView, BankLayer::kTagReceiver, "Bob");
    tapPart(BankLayer::kTagPresentedView, BankLayer::kTagEnsure);
    EXPECT_TRUE(popupShows("确认赠送120游戏币给Bob？"));
}

TEST_F(BankPanelTest, AReceiverTheServerDoesNotKnowEndsTheGift) {
    BankLayer* b = openInRooms();
    ASSERT_NE(b, nullptr);
    tapNode(b->view(BankLayer::kTagPresentedTab));
    give("99", "10");
    ASSERT_TRUE(loginAwaits(3, SUB_GP_QUERY_USER_INFO_REQUEST));
    // The receiver query has no failure reply of its own here: the general bank failure answers
    // it, and it must also drop the held gift.
    ASSERT_TRUE(
        toClientFromLogin(3, SUB_GP_USER_INSURE_FAILURE,
                          wire::write(kInsureFailureGP, InsureFailureReply{0, 1, "赠送的玩家不存在"})));
    ASSERT_TRUE(stepUntil([&] { return popupShows("赠送的玩家不存在"); }));
    EXPECT_FALSE(b->hasPendingTransfer());
    // A late receiver reply finds no gift to continue.
    b->BankUserInfoResult(nullptr, 0);
    closePopup();
    // A readable reply this time, after the empty one above. With no gift held, even a valid
    // nickname must not lead to a transfer.
    auto named = wire::write(kInsureUserInfoGP, InsureUserInfoReply{0, 5, "Eve"});
    b->BankUserInfoResult(named.data(), static_cast<uint16_t>(named.size()));
    step(0.1f, 3);
    EXPECT_TRUE(loginGot(3, SUB_GP_USER_TRANSFER_SCORE).empty());
}

TEST_F(BankPanelTest, RepliesThatCannotBeReadAreLoggedAndTellThePlayerItFailed) {
    BankLayer* b = openInRooms();
    ASSERT_NE(b, nullptr);
    using Handler = void (BankLayer::*)(void*, uint16_t);
    // The handlers share one signature, so a pointer to member lets a single loop feed each of
    // them a payload of the wrong size.
    struct Case {
        const char* what;
        Handler handler;
        std::vector<uint8_t> payload;
    };
    // One byte longer than the login server's block. A reader that accepted extra bytes would take
    // it and set the bank balance to 2, which the balance check in the loop would catch.
    std::vector<uint8_t> longInfo = info(5, 1, 2);
    longInfo.push_back(0);
    const Case cases[] = {
        {"enable result", &BankLayer::InsureEnableResult, {}},
        {"info short", &BankLayer::InsureInfoResult, std::vector<uint8_t>(32, 0)},
        {"info of the game server's size", &BankLayer::InsureInfoResult, longInfo},
        {"success", &BankLayer::BankSuccedResult, std::vector<uint8_t>(19, 0)},
        {"failure", &BankLayer::BankFailureResult, std::vector<uint8_t>(3, 0)},
        {"user info", &BankLayer::BankUserInfoResult, std::vector<uint8_t>(3, 0)},
    };
    const int64_t insure = HallDataMgr::getInstance()->m_UserInsure;
    for (const Case& c : cases) {
        // Cleared in each round, so the warning found afterwards belongs to this case.
        clearLog();
        // Copied because the handlers take a pointer to non-const bytes and the cases are const.
        // An empty payload is passed as a null pointer, since data() of an empty vector need not
        // be null.
        std::vector<uint8_t> bytes = c.payload;
        (b->*c.handler)(bytes.empty() ? nullptr : bytes.data(), static_cast<uint16_t>(bytes.size()));
        EXPECT_TRUE(logged(eng::Warn, "protocol")) << c.what;
        EXPECT_EQ(popupType(), MODE_ENSURE) << c.what;
        EXPECT_TRUE(popupShows(BankLayer::kUnreadable)) << c.what;
        EXPECT_EQ(HallDataMgr::getInstance()->m_UserInsure, insure) << c.what;
        closePopup();
    }
}

TEST_F(BankPanelTest, InARoomTheGameConnectionCarriesTheBankAndOtherSubsAreIgnored) {
    BankLayer* b = openInRoom();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getMode(), Data_Room);
    ASSERT_TRUE(gameAwaits(5, SUB_GR_QUERY_INSURE_INFO));
    const auto query = gameGot(5, SUB_GR_QUERY_INSURE_INFO)[0].payload;
    // One leading byte and a 66-byte text: unlike the login form, the room's query carries no user
    // ID.
    ASSERT_EQ(query.size(), 67u);
    EXPECT_EQ(query[0], 2);
    EXPECT_EQ(textAt(query, 1, 33), "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_TRUE(loginGot(3, SUB_GP_QUERY_INSURE_INFO).empty());

    ASSERT_TRUE(toClient(5, SUB_GR_USER_INSURE_INFO, roomInfo(30, 800, 400)));
    ASSERT_TRUE(stepUntil([&] { return b->getInfoBlock().feePerMille == 30; }));
    EXPECT_EQ(labelText(BankLayer::kTagAccessView, BankLayer::kTagFeeNotice), BankLayer::feeNotice(30));
    EXPECT_EQ(labelText(BankLayer::kTagAccessView, BankLayer::kTagCoinsLabel), "800");
    // The login server's 33-byte block is not the room's.
    std::vector<uint8_t> block = info(40, 1, 1);
    // The fee of 40 differs from the 30 already read, so a block accepted by mistake would show in
    // the next line.
    b->BankInsureResult(SUB_GR_USER_INSURE_INFO, block.data(), static_cast<uint16_t>(block.size()));
    EXPECT_EQ(b->getInfoBlock().feePerMille, 30);
    EXPECT_TRUE(popupShows(BankLayer::kUnreadable));
    closePopup();
    // The same bytes under an unknown sub command: no popup, not even the unreadable one, so the
    // sub is examined before the payload.
    b->BankInsureResult(99, block.data(), static_cast<uint16_t>(block.size()));
    EXPECT_EQ(popupType(), -1);

    type(BankLayer::kTagAccessView, BankLayer::kTagAmount, "250");
    type(BankLayer::kTagAccessView, BankLayer::kTagBankPassword, "bank01");
    tapPart(BankLayer::kTagAccessView, BankLayer::kTagTake);
    ASSERT_TRUE(gameAwaits(5, SUB_GR_TAKE_SCORE_REQUEST));
    const auto take = gameGot(5, SUB_GR_TAKE_SCORE_REQUEST)[0].payload;
    // 1 + 8 + 66: the amount sits at 1 and the digest at 9. There is neither a user ID nor a
    // machine ID as in the login form.
    ASSERT_EQ(take.size(), 75u);
    EXPECT_EQ(take[0], 4);
    EXPECT_EQ(i64At(take, 1), 250);
    EXPECT_EQ(textAt(take, 9, 33), MD5Encrypt("bank01"));
    // Taking 250 from 800 and 400 would give 1050 and 150 by plain arithmetic. The reply says
    // 1045, so the check on the coins shows that the panel takes the server's figure and does not
    // compute its own.
    ASSERT_TRUE(toClient(5, SUB_GR_USER_INSURE_SUCCESS,
                         wire::write(kInsureSuccessGR, InsureSuccessReply{0, 0, 1045, 150, "取款成功"})));
    ASSERT_TRUE(stepUntil([&] { return popupShows("取款成功"); }));
    EXPECT_EQ(HallDataMgr::getInstance()->ownCoins(), 1045);
    EXPECT_EQ(HallDataMgr::getInstance()->m_UserInsure, 150);

    // By nickname at once, in the room's layout.
    closePopup();
    tapNode(b->view(BankLayer::kTagPresentedTab));
    tapPart(BankLayer::kTagPresentedView, BankLayer::kTagByNickname);
    give("Bob", "100");
    ASSERT_TRUE(gameAwaits(5, SUB_GR_TRANSFER_SCORE_REQUEST));
    const auto sent = gameGot(5, SUB_GR_TRANSFER_SCORE_REQUEST)[0].payload;
    // Amount at 1, nickname at 9 over 64 bytes, digest at 73 over 66, then 64 more bytes up to
    // 203. The receiver comes before the password here, the reverse of the login layout.
    ASSERT_EQ(sent.size(), 203u);
    EXPECT_EQ(sent[0], 5);
    EXPECT_EQ(i64At(sent, 1), 100);
    EXPECT_EQ(textAt(sent, 9, 32), "Bob");
    EXPECT_EQ(textAt(sent, 73, 33), MD5Encrypt("bank01"));
    // A nickname already names the receiver, so the gift is sent without the lookup that a game ID
    // needs.
    EXPECT_TRUE(gameGot(5, SUB_GR_QUERY_USER_INFO_REQUEST).empty());
}

TEST_F(BankPanelTest, ClosingThePanelRedrawsTheBarsCoins) {
    BankLayer* b = openInRooms();
    ASSERT_NE(b, nullptr);
    // Changed while the panel covers the bar, so the new figure can only appear there if closing
    // redraws it.
    HallDataMgr::getInstance()->ownWallet().report(4321);
    tapNode(b->getChildByTag(LobbyPanel::kTagReturn));
    // Leaves time for the panel to go away. From here on b points to a removed panel, so the test
    // asks bank() and the bar instead.
    advance(0.6f);
    EXPECT_EQ(bank(), nullptr);
    EXPECT_EQ(bar()->getCoinsLabel()->getString(), "4321");
}

} // namespace
