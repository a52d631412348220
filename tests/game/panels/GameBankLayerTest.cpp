// The bank popup over the game, against a packet server standing in for the room: the view the account
// needs, the balance query with the digest of the login kind, the fee named until the server's arrives,
// the input checks in their order, the amount capped while typing, a withdrawal moving the session's
// coins and the game's score by one difference, and replies that cannot be read.
#include "PanelFixture.h"

#include <climits>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/UserData.h"
#include "DataMgrSrc/Wallet.h"
#include "app/Settings.h"
#include "common/AmountText.h"
#include "common/ModeLayer.h"
#include "common/QVHelpers.h"
#include "engine/2d/Label.h"
#include "engine/events/EventDispatcher.h"
#include "engine/platform/FileUtils.h"
#include "engine/events/Event.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Text.h"
#include "game/panels/GameBankLayer.h"
#include "lobby/BankLayer.h"
#include "protocol/BankRecords.h"
#include "protocol/RoomRecords.h"
#include "server/core/PacketServer.h"
#include "support/ReceivedPackets.h"
#include "support/BankForms.h"

using gametest::PanelTest;
using namespace bankmsg;
using Bank = GameBankLayer;

namespace {

// Thirty-two characters, the length of an MD5 digest in hex, so with its closing zero it fills a
// text field of 33 units exactly.
constexpr const char* kLoginDigest = "0123456789ABCDEF0123456789ABCDEF";

// Puts eight bytes together, lowest first: FA followed by seven zero bytes reads as 250. The
// shifting is done unsigned so that a set top bit stays well defined, and at() throws on a packet
// that is too short instead of reading past its end.
int64_t i64At(const std::vector<uint8_t>& p, size_t at) {
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i)
        v |= static_cast<uint64_t>(p.at(at + i)) << (8 * i);
    return static_cast<int64_t>(v);
}

// The UTF-16 text of `units` units at `at`, up to its first zero, as UTF-8 (ASCII is enough here).
std::string textAt(const std::vector<uint8_t>& p, size_t at, size_t units) {
    std::string s;
    for (size_t i = 0; i < units; ++i) {
        // The low byte comes first, and two bytes make one unit, so unit i starts at byte at + 2 *
        // i.
        const uint16_t u = static_cast<uint16_t>(p.at(at + 2 * i) | (p.at(at + 2 * i + 1) << 8));
        if (u == 0) break;
        s += static_cast<char>(u);
    }
    return s;
}

// Builds the room's answer to a balance query. The caller names the fee in per mille, the coins in
// the game and the coins in the bank; what else the record holds keeps its defaults.
std::vector<uint8_t> info(uint16_t fee, int64_t score, int64_t insure) {
    RoomInsureInfo r;
    r.block.feePerMille = fee;
    r.block.score = score;
    r.block.insure = insure;
    return wire::write(kInsureInfoGR, r);
}

// The text comes back in the popup, which lets a test use it as the sign that the reply has been
// handled.
std::vector<uint8_t> success(int64_t score, int64_t insure, const std::string& text) {
    return wire::write(kInsureSuccessGR, InsureSuccessReply{0, 0, score, insure, text});
}

// Runs the popup against a room on the local machine: SetUp connects the client and fills the
// session with 1000 coins, 500 in the bank and an ordinary login. A test that needs another
// starting state changes the session before open(), because the popup chooses its view when it is
// made.
class GameBankTest : public test::GameBankForms<PanelTest> {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        ASSERT_TRUE(room.start(0));
        NetworkMgr::getInstance()->doConnect("127.0.0.1", room.port(), Socket_Data);
        // The connection has to be there before a test goes on: reply() takes the first one with
        // at(0), which throws on an empty list.
        ASSERT_TRUE(room.waitForConnections(1));
        HallDataMgr* s = HallDataMgr::getInstance();
        // Coins and bank differ, so a label or check that takes one for the other shows up.
        s->ownWallet().report(1000);
        s->m_UserInsure = 500;
        // With 1 the popup opens on the withdraw view; tests of the set-password view put 0 here
        // first.
        s->m_cbInsureEnable = 1;
        s->m_loadtype = Load_Normal;
        s->m_pAccountData.m_Password = kLoginDigest;
        s->m_pAccountData.m_MachineID = "M-1";
    }
    void TearDown() override {
        // The session is a singleton and outlives the test, so its bank flag, login kind and
        // balances are put back for whichever test comes next.
        HallDataMgr* s = HallDataMgr::getInstance();
        s->m_cbInsureEnable = 0;
        s->m_loadtype = Load_Normal;
        // The inner assignment clears the bank, and its value, 0, is then reported as the player's
        // coins.
        s->ownWallet().report(s->m_UserInsure = 0);
        PanelTest::TearDown();
        room.stop();
    }

    // The host first (openBankOn takes it before it makes the popup): running its scene drains the
    // pool a new panel waits in.
    Bank* open() { return openBankOn(host()); }
    // Packets stay in this list for the whole test, so later requests add to earlier ones: a test
    // looks at [0] for the first and back() for the latest.
    std::vector<server::Packet> got(uint16_t sub) const {
        return test::receivedWith(room, roommsg::MDM_GR_INSURE, sub);
    }
    // Here n is the total since the test began, not the number of new packets; a test that sends
    // the same request repeatedly has to raise it.
    bool awaits(uint16_t sub, size_t n = 1) {
        return stepUntil([&] { return got(sub).size() >= n; });
    }
    // A reply of the room, heard once it has been delivered.
    bool reply(uint16_t sub, const std::vector<uint8_t>& payload, const std::function<bool()>& heard) {
        // A failed send ends here at once. Otherwise frames run until heard() holds, so the
        // condition must be one that is false before the reply, such as a text or balance not seen
        // so far; one that already holds proves nothing about delivery.
        if (!room.send(room.connections().at(0), roommsg::MDM_GR_INSURE, sub, payload.data(), payload.size()))
            return false;
        return stepUntil(heard);
    }
    static std::string textOf(Bank* b, int view, int tag) {
        // A part may be a Label or a Text. A cast of a null pointer gives null, so a part that is
        // not there reads as "(none)" and fails the comparison with a readable message instead of
        // crashing.
        eng::Node* n = b->part(view, tag);
        if (auto* l = dynamic_cast<eng::Label*>(n)) return l->getString();
        if (auto* t = dynamic_cast<eng::ui::Text*>(n)) return t->getString();
        return "(none)";
    }
    void closePopup() {
        // A frame follows the closing so that the next case does not find the previous message
        // still up.
        HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
        step();
    }

    server::PacketServer room;
};

} // namespace

// Follows one popup through the whole change: the set-password request, a refusal, the acceptance
// that swaps the views, and a repeated acceptance that must change nothing.
TEST_F(GameBankTest, AnAccountWithoutABankPasswordSetsItFirstAndThenWithdrawsInTheSamePopup) {
    HallDataMgr* s = HallDataMgr::getInstance();
    s->m_cbInsureEnable = 0;
    Bank* b = open();
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->view(Bank::kTagOpenView), nullptr);
    EXPECT_EQ(b->view(Bank::kTagAccessView), nullptr);
    EXPECT_NE(b->part(Bank::kTagOpenView, Bank::kTagReminder), nullptr);

    type(b, Bank::kTagOpenView, Bank::kTagNewPassword, "bank01");
    type(b, Bank::kTagOpenView, Bank::kTagConfirmPassword, "bank01");
    tapNode(b->part(Bank::kTagOpenView, Bank::kTagOpen));
    ASSERT_TRUE(awaits(SUB_GR_ENABLE_INSURE_REQUEST));
    const auto req = got(SUB_GR_ENABLE_INSURE_REQUEST)[0].payload;
    // One byte, four for the user ID and three texts of 33 two-byte units: 1 + 4 + 3 * 66 = 203.
    // The texts therefore start at 5, 71 and 137.
    ASSERT_EQ(req.size(), 203u);
    EXPECT_EQ(req[0], 0);
    // The ID is put together lowest byte first; shifts bind tighter than |, so no brackets are
    // needed.
    EXPECT_EQ(req[1] | req[2] << 8 | req[3] << 16 | req[4] << 24, static_cast<int>(kOwnUserID));
    // The login password goes out as the session holds it, already a digest, while the bank
    // password typed here is hashed on the way.
    EXPECT_EQ(textAt(req, 5, 33), kLoginDigest);
    EXPECT_EQ(textAt(req, 71, 33), MD5Encrypt("bank01"));
    EXPECT_EQ(textAt(req, 137, 33), "M-1");
    EXPECT_TRUE(got(SUB_GR_QUERY_INSURE_INFO).empty()) << "no balances before the bank is open";

    // Refused: the server's text, the view stays.
    ASSERT_TRUE(reply(SUB_GR_USER_INSURE_ENABLE_RESULT,
                      wire::write(kInsureEnableResultGR, InsureEnableReply{0, 0, "已经设置过了"}),
                      [] { return popupShows("已经设置过了"); }));
    EXPECT_TRUE(popupShows("系统提示"));
    EXPECT_NE(b->view(Bank::kTagOpenView), nullptr);
    EXPECT_EQ(s->m_cbInsureEnable, 0);
    closePopup();

    // Set: the withdraw view replaces the set-password view without closing the popup, and queries.
    ASSERT_TRUE(reply(SUB_GR_USER_INSURE_ENABLE_RESULT,
                      wire::write(kInsureEnableResultGR, InsureEnableReply{0, kEnabled, "ok"}),
                      [&] { return b->view(Bank::kTagAccessView) != nullptr; }));
    EXPECT_EQ(s->m_cbInsureEnable, 1);
    EXPECT_EQ(b->view(Bank::kTagOpenView), nullptr);
    // Still having a parent shows that this same popup stayed on the scene while its view was
    // replaced.
    EXPECT_NE(b->getParent(), nullptr);
    ASSERT_TRUE(awaits(SUB_GR_QUERY_INSURE_INFO));
    // A second enable reply builds nothing twice.
    const auto again = wire::write(kInsureEnableResultGR, InsureEnableReply{0, kEnabled, "ok"});
    // Handed straight to the popup, so it has been processed when the call returns. The handler
    // takes a pointer to non-const bytes, hence the cast.
    b->BankInsureResult(SUB_GR_USER_INSURE_ENABLE_RESULT, const_cast<uint8_t*>(again.data()),
                        static_cast<uint16_t>(again.size()));
    // A few frames give a wrongly sent second query time to reach the room; without them the count
    // of one could pass too early.
    step(0.1f, 3);
    EXPECT_EQ(got(SUB_GR_QUERY_INSURE_INFO).size(), 1u);
    // Counted over the children because view() hands back a single node and would hide a
    // duplicate.
    int views = 0;
    for (eng::Node* child : b->getChildren())
        if (child->getTag() == Bank::kTagAccessView) ++views;
    EXPECT_EQ(views, 1);
}

TEST_F(GameBankTest, TheFeeReadsTenUntilTheInfoReplyThenTheServersAndTheFiguresFollowIt) {
    // 7777 differs from the 1000 reported in SetUp, so the coins label tells which figure the
    // popup took.
    addOwnUser(4, 7777);
    Bank* b = open();
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->view(Bank::kTagAccessView), nullptr);
    EXPECT_EQ(textOf(b, Bank::kTagAccessView, Bank::kTagFeeNotice), BankLayer::feeNotice(10));
    // The literal pins the wording and the ‰ sign; the comparison above would also pass if
    // feeNotice() itself were wrong.
    EXPECT_EQ(textOf(b, Bank::kTagAccessView, Bank::kTagFeeNotice),
              "温馨提示：存入游戏币免手续费，取出将扣除10‰手续费");
    // The coins the game plays with, in full; the bank as the session has it.
    EXPECT_EQ(textOf(b, Bank::kTagAccessView, Bank::kTagCoinsLabel), "7777");
    EXPECT_EQ(textOf(b, Bank::kTagAccessView, Bank::kTagInsureLabel), "500");

    ASSERT_TRUE(awaits(SUB_GR_QUERY_INSURE_INFO));
    // All three figures differ from those shown before, and the wait is on the bank balance, so
    // the checks below run after the reply has been applied. The bank's 13 digits are also too
    // long for its label, which cuts them to ten and two dots.
    ASSERT_TRUE(reply(SUB_GR_USER_INSURE_INFO, info(25, 800, 1234567890123),
                      [&] { return HallDataMgr::getInstance()->m_UserInsure == 1234567890123; }));
    EXPECT_EQ(textOf(b, Bank::kTagAccessView, Bank::kTagFeeNotice), BankLayer::feeNotice(25));
    EXPECT_EQ(HallDataMgr::getInstance()->ownCoins(), 800);
    // The bank shown is the one the take button and the amount box go by; the coins are the server's.
    EXPECT_EQ(textOf(b, Bank::kTagAccessView, Bank::kTagInsureLabel), "1234567890..");
    EXPECT_EQ(textOf(b, Bank::kTagAccessView, Bank::kTagCoinsLabel), "800");
    // -1 means that no message popup is up: an info reply updates the figures silently.
    EXPECT_EQ(popupType(), -1);
}

TEST_F(GameBankTest, TheBalanceQueryCarriesTheDefaultBankPasswordForEveryLoginButAnAccounts) {
    // A value other than the 888888 put back at the end, so the digests prove that the setting is
    // read rather than a fixed password.
    ASSERT_TRUE(Settings::getInstance()->set("default_bank_password", "246810"));
    struct Case {
        int32_t kind;
        std::string digest;
    };
    // An account login sends its stored digest unchanged; the other four kinds send the MD5 of the
    // configured default password.
    const Case cases[] = {
        {Load_Normal, kLoginDigest},       {Load_Visitor, MD5Encrypt("246810")},
        {Load_Sina, MD5Encrypt("246810")}, {Load_KQ, MD5Encrypt("246810")},
        {Load_P360, MD5Encrypt("246810")},
    };
    // Counts the queries over the whole loop, since got() keeps the earlier ones: the first case
    // waits for one packet, the fifth for five.
    size_t sent = 0;
    for (const Case& c : cases) {
        HallDataMgr::getInstance()->m_loadtype = c.kind;
        Bank* b = open();
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(awaits(SUB_GR_QUERY_INSURE_INFO, ++sent)) << c.kind;
        const auto query = got(SUB_GR_QUERY_INSURE_INFO).back().payload;
        // One leading byte and a text of 33 two-byte units: 1 + 66 = 67.
        ASSERT_EQ(query.size(), 67u);
        EXPECT_EQ(query[0], 2);
        EXPECT_EQ(textAt(query, 1, 33), c.digest) << "login kind " << c.kind;
        EXPECT_EQ(Bank::queryDigest(), c.digest) << c.kind;
        // Taken off the scene so that the next case starts without this popup.
        b->removeFromParent();
    }
    // Settings are shared between tests, so the default goes back in.
    ASSERT_TRUE(Settings::getInstance()->set("default_bank_password", "888888"));
}

// The reply's coins are the server's figure after the withdrawal: the session, the game's score and the
// popup's label all show it, whatever the game showed before, and the game is told once.
TEST_F(GameBankTest, AWithdrawalsReplyIsThePlayersCoinsEverywhereAndTellsTheGameOnce) {
    struct Case {
        const char* what;
        bool ownUser;
        int64_t before; // the coins before
        int64_t replyCoins, replyInsure;
        const char* coinsLabel;
    };
    // The reply carries totals, not amounts to add: 5000 before and 1990 in the reply must end at
    // 1990, and 200 with 1495 at 1495. In the last row, adding to the 5 already there would
    // overflow, so the largest value has to be taken over as it is.
    const Case cases[] = {
        {"seated, the game ahead of the reply", true, 5000, 1990, 300, "1990"},
        {"seated, the game behind", true, 200, 1495, 0, "1495"},
        {"no own record", false, 0, 1990, 300, "1990"},
        {"the range's end", true, 5, LLONG_MAX, 0, "9223372036854775807"},
    };
    int told = 0;
    eng::EventDispatcher* events = eng::Director::getInstance()->getEventDispatcher();
    eng::EventListenerCustom* listener =
        eng::EventListenerCustom::create("qvEvent_User_Data_Change", [&](eng::EventCustom* e) {
            // Counts wealth changes alone; an event without data or of another kind adds 0. The
            // null check comes first because the data is then read as an int.
            told += e->getUserData() && *static_cast<const int*>(e->getUserData()) == Wallet::kWealthKind;
        });
    events->addEventListenerWithFixedPriority(listener, 1);
    for (const Case& c : cases) {
        clearUsers();
        HallDataMgr* s = HallDataMgr::getInstance();
        // Without an own record the popup has just the session's wallet to go by, which the next
        // line fills in both kinds of case.
        if (c.ownUser) addOwnUser(4, c.before);
        s->ownWallet().report(c.before);
        s->m_UserInsure = 1000;
        Bank* b = open();
        ASSERT_NE(b, nullptr);
        // Reset after the setup and the opening, so that changes announced by those do not count
        // towards the one expected from the reply.
        told = 0;
        ASSERT_TRUE(reply(SUB_GR_USER_INSURE_SUCCESS, success(c.replyCoins, c.replyInsure, "取款成功"), [] {
            return popupShows("取款成功");
        })) << c.what;
        EXPECT_TRUE(popupShows("操作成功")) << c.what;
        EXPECT_EQ(popupType(), MODE_ENSURE) << c.what;
        EXPECT_EQ(s->ownCoins(), c.replyCoins) << c.what;
        // The confirmed figure is checked beside the shown one: the reply must settle the wallet,
        // not merely change what is displayed.
        EXPECT_EQ(s->ownWallet().confirmed(), c.replyCoins) << c.what;
        EXPECT_EQ(s->m_UserInsure, c.replyInsure) << c.what;
        EXPECT_EQ(told, 1) << c.what;
        EXPECT_EQ(textOf(b, Bank::kTagAccessView, Bank::kTagCoinsLabel), c.coinsLabel) << c.what;
        EXPECT_EQ(textOf(b, Bank::kTagAccessView, Bank::kTagInsureLabel), shortAmount(c.replyInsure))
            << c.what;
        closePopup();
        b->removeFromParent();
    }
    // The listener hangs on no node and holds told by reference, so it has to go before this
    // function's variables do.
    events->removeEventListener(listener);
}

TEST_F(GameBankTest, TheTakeButtonSendsTheAmountAndTheDigestOfTheTypedPassword) {
    Bank* b = open();
    ASSERT_NE(b, nullptr);
    type(b, Bank::kTagAccessView, Bank::kTagAmount, "250");
    type(b, Bank::kTagAccessView, Bank::kTagBankPassword, "bank01");
    tapNode(b->part(Bank::kTagAccessView, Bank::kTagTake));
    ASSERT_TRUE(awaits(SUB_GR_TAKE_SCORE_REQUEST));
    const auto take = got(SUB_GR_TAKE_SCORE_REQUEST)[0].payload;
    // One byte, eight for the amount and a text of 33 two-byte units: 1 + 8 + 66 = 75, which puts
    // the amount at 1 and the digest at 9.
    ASSERT_EQ(take.size(), 75u);
    EXPECT_EQ(take[0], 4);
    EXPECT_EQ(i64At(take, 1), 250);
    EXPECT_EQ(textAt(take, 9, 33), MD5Encrypt("bank01"));
    // Refused: the server's text, the balances stay.
    ASSERT_TRUE(reply(SUB_GR_USER_INSURE_FAILURE,
                      wire::write(kInsureFailureGR, InsureFailureReply{0, 1, "银行密码错误，请重新输入"}),
                      [] { return popupShows("银行密码错误，请重新输入"); }));
    EXPECT_TRUE(popupShows("操作失败"));
    // Nothing is deducted in advance: after a refused request for 250 the bank still holds 500 and
    // the coins are still 1000.
    EXPECT_EQ(HallDataMgr::getInstance()->m_UserInsure, 500);
    EXPECT_EQ(HallDataMgr::getInstance()->ownCoins(), 1000);
}

// Goes through the set-password view and then the withdraw view. Several rows break more than one
// rule, and the message expected tells which check comes first.
TEST_F(GameBankTest, FailedChecksShowTheirMessageInOrderAndSendNothing) {
    HallDataMgr::getInstance()->m_cbInsureEnable = 0;
    Bank* b = open();
    ASSERT_NE(b, nullptr);
    struct Open {
        const char* password;
        const char* confirmation;
        const char* message;
    };
    // One character over the limit of 32. It needs a name because the row keeps a bare pointer
    // into it, which must stay valid through the loop.
    const std::string tooLong(33, 'a');
    // "abcde" against "abcdef" is both too short and different, and must be reported as too short;
    // "abc def" also differs from "abcdef" but must be reported for its space. The comparison of
    // the two therefore comes last.
    for (const Open& c :
         {Open{"", "", "密码不能为空，请重新输入"}, Open{"abcde", "abcdef", "密码长度小于6位，请重新输入"},
          Open{"abcdef", "", "确认密码不能为空，请重新输入"},
          Open{"abcdef", "abc def", "确认密码中不能有空格，请重新输入"},
          Open{"abcdef", tooLong.c_str(), "确认密码长度超过32位，请重新输入"},
          Open{"abcdef", "abcdeg", "两次输入的密码不一致"}}) {
        b->box(Bank::kTagOpenView, Bank::kTagNewPassword)->setText(c.password);
        b->box(Bank::kTagOpenView, Bank::kTagConfirmPassword)->setText(c.confirmation);
        tapNode(b->part(Bank::kTagOpenView, Bank::kTagOpen));
        EXPECT_EQ(popupType(), MODE_ENSURE) << c.message;
        EXPECT_TRUE(popupShows("提示")) << c.message;
        EXPECT_TRUE(popupShows(c.message)) << c.message;
        // A failed check leaves the typed text in place for the player to correct.
        EXPECT_EQ(b->box(Bank::kTagOpenView, Bank::kTagConfirmPassword)->getText(), c.confirmation);
        closePopup();
    }
    // The view is chosen on opening, so the withdraw checks need a new popup made after the flag
    // has changed.
    b->removeFromParent();

    HallDataMgr::getInstance()->m_cbInsureEnable = 1;
    b = open();
    ASSERT_NE(b, nullptr);
    struct Take {
        const char* amount;
        const char* password;
        const char* message;
    };
    // 501 is one more than the bank holds, and 500, the whole balance, passes on to the password
    // checks. Twenty nines do not fit in 64 bits and must count as too much rather than wrap round
    // to a small number.
    for (const Take& c :
         {Take{"", "bank01", "请输入取出金额"}, Take{"0", "bank01", "取款不能为0，请重新输入"},
          Take{"501", "bank01", "取款不能大于你的银行金币值"},
          Take{"99999999999999999999", "bank01", "取款不能大于你的银行金币值"},
          Take{"500", "", "银行密码不能为空，请重新输入"},
          Take{"500", "bank", "银行密码长度小于6位，请重新输入"},
          Take{"500", "bank 01", "银行密码中不能有空格，请重新输入"}}) {
        // Set directly instead of typed: typing would cap 501 at 500, and the check behind the
        // button would not be reached.
        b->box(Bank::kTagAccessView, Bank::kTagAmount)->setText(c.amount);
        b->box(Bank::kTagAccessView, Bank::kTagBankPassword)->setText(c.password);
        tapNode(b->part(Bank::kTagAccessView, Bank::kTagTake));
        EXPECT_TRUE(popupShows("提示")) << c.message;
        EXPECT_TRUE(popupShows(c.message)) << c.message;
        EXPECT_EQ(b->box(Bank::kTagAccessView, Bank::kTagAmount)->getText(), c.amount);
        closePopup();
    }
    // Leaves time for a wrongly sent request to arrive before the lists are expected to be empty.
    step(0.1f, 3);
    EXPECT_TRUE(got(SUB_GR_ENABLE_INSURE_REQUEST).empty());
    EXPECT_TRUE(got(SUB_GR_TAKE_SCORE_REQUEST).empty());
}

TEST_F(GameBankTest, TheAmountIsCappedAtTheBankBalanceWhileTyping) {
    Bank* b = open();
    ASSERT_NE(b, nullptr);
    eng::ui::EditBox* amount = b->box(Bank::kTagAccessView, Bank::kTagAmount);
    struct Case {
        const char* typed;
        const char* shown;
    };
    // The coins (1000) are no cap here: only the bank (500) is.
    for (const Case& c : {Case{"501", "500"}, Case{"999", "500"}, Case{"99999999999999999999", "500"},
                          Case{"500", "500"}, Case{"42", "42"}}) {
        // Goes through the box's change handler, where the cap is applied; 42 lies below it and
        // stays as typed.
        type(b, Bank::kTagAccessView, Bank::kTagAmount, c.typed);
        EXPECT_EQ(amount->getText(), c.shown) << c.typed;
    }
    // The handler is called directly with text that ends in something other than a digit: that
    // character is dropped, so "12." becomes "12" and a lone "." leaves the box empty.
    b->editBoxTextChanged(amount, "12.");
    EXPECT_EQ(amount->getText(), "12");
    b->editBoxTextChanged(amount, ".");
    EXPECT_EQ(amount->getText(), "");
    // The password box is nobody's amount.
    type(b, Bank::kTagAccessView, Bank::kTagBankPassword, "99999");
    // 99999 is far above the bank's 500 and still stays, so the handler must tell the boxes apart.
    EXPECT_EQ(b->box(Bank::kTagAccessView, Bank::kTagBankPassword)->getText(), "99999");
}

TEST_F(GameBankTest, RepliesThatCannotBeReadAreLoggedAndTellThePlayerItFailed) {
    Bank* b = open();
    ASSERT_NE(b, nullptr);
    // A valid reply with one byte too many: a record has to fill its packet exactly, so surplus
    // bytes are refused just like missing ones.
    std::vector<uint8_t> longInfo = info(5, 1, 2);
    longInfo.push_back(0);
    struct Case {
        const char* what;
        uint16_t sub;
        std::vector<uint8_t> payload;
    };
    const Case cases[] = {
        {"info short", SUB_GR_USER_INSURE_INFO, std::vector<uint8_t>(33, 0)},
        {"info long", SUB_GR_USER_INSURE_INFO, longInfo},
        {"success", SUB_GR_USER_INSURE_SUCCESS, std::vector<uint8_t>(16, 0)},
        {"failure", SUB_GR_USER_INSURE_FAILURE, std::vector<uint8_t>(4, 0)},
        {"enable result", SUB_GR_USER_INSURE_ENABLE_RESULT, std::vector<uint8_t>(1, 1)},
        {"empty", SUB_GR_USER_INSURE_SUCCESS, {}},
    };
    HallDataMgr* s = HallDataMgr::getInstance();
    for (const Case& c : cases) {
        // Cleared for each case, so that the count of one warning below belongs to this reply
        // alone.
        clearLog();
        // A wait popup up, as over any request: the failure replaces it.
        s->AddpopLayer("", "", MODE_WAIT);
        std::vector<uint8_t> bytes = c.payload;
        // The empty case arrives as a null pointer with size 0, and must be reported like the
        // other unreadable replies without being read.
        b->BankInsureResult(c.sub, bytes.empty() ? nullptr : bytes.data(),
                            static_cast<uint16_t>(bytes.size()));
        EXPECT_EQ(loggedCount(eng::Warn, "protocol"), 1) << c.what;
        EXPECT_EQ(popupType(), MODE_ENSURE) << c.what;
        EXPECT_TRUE(popupShows("操作失败")) << c.what;
        EXPECT_TRUE(popupShows(BankLayer::kUnreadable)) << c.what;
        // An unreadable reply must not be applied in part: bank, coins and the bank flag keep
        // their values from SetUp.
        EXPECT_EQ(s->m_UserInsure, 500) << c.what;
        EXPECT_EQ(s->ownCoins(), 1000) << c.what;
        EXPECT_EQ(s->m_cbInsureEnable, 1) << c.what;
        closePopup();
    }
    // The lobby's subs of main 5 are not this popup's: nothing happens.
    const auto named = wire::write(kInsureUserInfoGR, InsureUserInfoReply{0, 5, "Eve"});
    // One sub belongs to the lobby's transfer, the other is not a bank reply known here. 99 is
    // spelled as uint16_t because a braced list in a loop needs elements of one type.
    for (uint16_t sub : {SUB_GR_USER_TRANSFER_USER_INFO, uint16_t{99}}) {
        b->BankInsureResult(sub, const_cast<uint8_t*>(named.data()), static_cast<uint16_t>(named.size()));
        EXPECT_EQ(popupType(), -1) << sub;
    }
}

TEST_F(GameBankTest, RepliesAreHeardOnlyWhileThePopupIsOnTheScene) {
    // Debug lines are captured because the test later waits for one as proof that the packet
    // arrived.
    captureLog(eng::Debug, /*quiet=*/true);
    Bank* b = open();
    ASSERT_NE(b, nullptr);
    // Closing takes the popup off its parent, which may hold the last reference; this one keeps it
    // alive for the label check at the end.
    eng::RefPtr<Bank> keep(b);
    tapNode(b->getChildByTag(Bank::kTagBackground)->getChildByTag(Bank::kTagClose));
    EXPECT_EQ(b->getParent(), nullptr);
    const auto late = info(30, 9, 9);
    ASSERT_TRUE(room.send(room.connections().at(0), roommsg::MDM_GR_INSURE, SUB_GR_USER_INSURE_INFO,
                          late.data(), late.size()));
    // No change is expected, so there is no change to wait for. The logged packet, main 5 and sub
    // 100, marks the moment from which unchanged figures mean that the closed popup did not
    // listen.
    ASSERT_TRUE(stepUntil([&] { return logContains("MainCmdID:5,SubCmdID:100"); }));
    EXPECT_EQ(HallDataMgr::getInstance()->m_UserInsure, 500);
    EXPECT_EQ(textOf(b, Bank::kTagAccessView, Bank::kTagFeeNotice), BankLayer::feeNotice(10));
}

TEST_F(GameBankTest, WithoutItsPicturesThePopupStillOpensAndQueries) {
    eng::FileUtils* files = eng::FileUtils::getInstance();
    const std::vector<std::string> paths = files->getSearchPaths();
    files->setSearchPaths({"/nonexistent"});
    Bank* b = open();
    // Put back right after opening and before the first assertion, which could leave the test
    // early and let later tests run without their pictures.
    files->setSearchPaths(paths);
    ASSERT_NE(b, nullptr);
    eng::Node* bg = b->getChildByTag(Bank::kTagBackground);
    ASSERT_NE(bg, nullptr);
    // Without a picture to take its size from, the background must still measure 760 by 520.
    EXPECT_EQ(bg->getContentSize().width, 760);
    EXPECT_EQ(bg->getContentSize().height, 520);
    EXPECT_NE(b->part(Bank::kTagAccessView, Bank::kTagTake), nullptr);
    EXPECT_TRUE(awaits(SUB_GR_QUERY_INSURE_INFO));
}
