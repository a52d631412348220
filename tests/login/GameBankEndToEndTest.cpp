// The bank popup of the game through the real scenes and services: a player logs in, sits down with
// quick start and, over the game, sets his bank password and withdraws; the store's balances, the
// session's coins and the coins of his seat follow. An account logs in with its password; a player of
// an outside account service, whose balance query carries the deployment's default bank password,
// does the same.
#include "LoginSceneFixture.h"

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/UserData.h"
#include "app/DesktopHostBridge.h"
#include "app/Settings.h"
#include "common/QVHelpers.h"
#include "engine/ui/Button.h"
#include "engine/ui/EditBox.h"
#include "game/GameLayer.h"
#include "game/panels/GameBankLayer.h"
#include "lobby/DeskLayer.h"
#include "lobby/RoomLayer.h"
#include "server/accounts/BankDesk.h"
#include "support/BankForms.h"

using namespace logintest;
using Bank = GameBankLayer;

namespace {

class GameBankEndToEndTest : public test::GameBankForms<LoginSceneTest> {
protected:
    void SetUp() override {
        LoginSceneTest::SetUp();
        gameSettings.botsPerRoom = 0;
        startServers(1, /*gameServices=*/true);
    }
    std::pair<int64_t, int64_t> wealth(uint32_t id) {
        auto a = store.findById(id);
        return a ? std::make_pair(a->score, a->insure) : std::make_pair(int64_t{-1}, int64_t{-1});
    }
    eng::Node* game() const { return findByTags({GameLayer::kLayerTag}); }
    // From the room list into the first room, then quick start into the game.
    void sitDown() {
        ASSERT_NO_FATAL_FAILURE(quickStartInFirstRoom());
        ASSERT_TRUE(stepUntil([&] { return game() != nullptr; }, std::chrono::seconds(30)));
        advance(0.5f);
    }
    // Taps a button of a view and waits for the popup that answers it.
    bool tapAndAwait(Bank* b, int view, int tag, const std::string& text) {
        tapNode(b->part(view, tag));
        const bool shown = stepUntil([&] { return popupShows(text); });
        closePopup();
        return shown;
    }
    // Sets the bank password "bank01" in the popup, then withdraws 1000 of the 3000 the store gives the
    // bank: the service keeps the fee of 10 and the coins of the session and of the seat move alike.
    void setPasswordAndWithdraw(uint32_t me) {
        HallDataMgr* s = HallDataMgr::getInstance();
        ASSERT_EQ(s->m_dwUserID, me);
        ASSERT_EQ(s->m_cbInsureEnable, 0);
        const auto seated = games->room(0).user(me);
        ASSERT_TRUE(seated && seated->table != 0xFFFF) << "seated";
        const auto before = store.findById(me);
        ASSERT_TRUE(before);
        ASSERT_TRUE(store.setWealth(me, before->score, before->ingots, 3000, before->beans));
        const int64_t coins = before->score;

        Bank* b = openBankOn(game());
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->view(Bank::kTagOpenView), nullptr);
        type(b, Bank::kTagOpenView, Bank::kTagNewPassword, "bank01");
        type(b, Bank::kTagOpenView, Bank::kTagConfirmPassword, "bank01");
        tapNode(b->part(Bank::kTagOpenView, Bank::kTagOpen));
        ASSERT_TRUE(stepUntil([&] { return b->view(Bank::kTagAccessView) != nullptr; }));
        EXPECT_TRUE(store.checkBankPassword(me, MD5Encrypt("bank01")));
        EXPECT_EQ(s->m_cbInsureEnable, 1);
        // The balance query is answered with the store's figures.
        ASSERT_TRUE(stepUntil([&] { return s->m_UserInsure == 3000; }));
        EXPECT_EQ(s->ownCoins(), coins);

        // A wrong bank password moves nothing.
        type(b, Bank::kTagAccessView, Bank::kTagAmount, "1000");
        type(b, Bank::kTagAccessView, Bank::kTagBankPassword, "wrong1");
        ASSERT_TRUE(
            tapAndAwait(b, Bank::kTagAccessView, Bank::kTagTake, server::BankDesk::kWrongBankPassword));
        EXPECT_EQ(wealth(me), std::make_pair(coins, int64_t{3000}));

        UserData* own = s->getUserData(me);
        ASSERT_NE(own, nullptr);
        const int64_t seatBefore = HallDataMgr::getInstance()->coinsOf(own->getUserID());
        type(b, Bank::kTagAccessView, Bank::kTagBankPassword, "bank01");
        ASSERT_TRUE(tapAndAwait(b, Bank::kTagAccessView, Bank::kTagTake, "取款成功，扣除手续费10金币"));
        EXPECT_EQ(wealth(me), std::make_pair(coins + 990, int64_t{2000}));
        EXPECT_EQ(s->ownCoins(), coins + 990);
        EXPECT_EQ(s->m_UserInsure, 2000);
        EXPECT_EQ(HallDataMgr::getInstance()->coinsOf(own->getUserID()) - seatBefore, 990);
        EXPECT_EQ(games->room(0).user(me)->score, coins + 990);
        EXPECT_EQ(b->getParent(), game()) << "the popup stays over the game";
    }
};

} // namespace

TEST_F(GameBankEndToEndTest, AnAccountAtATableSetsItsBankPasswordAndWithdrawsIntoTheGame) {
    server::AccountRecord r;
    r.account = "player01";
    r.nickname = "玩家一";
    r.passwordMd5 = MD5Encrypt("secret1");
    r.score = 2000;
    ASSERT_EQ(store.create(r), server::AccountStore::Result::kOk);

    ASSERT_NO_FATAL_FAILURE(loginWithPanel("player01", "secret1"));
    sitDown();
    ASSERT_EQ(HallDataMgr::getInstance()->m_loadtype, Load_Normal);
    setPasswordAndWithdraw(r.userId);
}

TEST_F(GameBankEndToEndTest, APlayerOfAnOutsideAccountServiceDoesTheSameWithTheDefaultBankPassword) {
    // The desktop host answers platform logins from the settings.
    HostBridge::setInstance(std::make_unique<DesktopHostBridge>());
    host = nullptr;
    Settings* st = Settings::getInstance();
    ASSERT_TRUE(st->set("kq_account", "bank-kq"));
    ASSERT_TRUE(st->set("kq_nickname", "快趣玩家"));
    ASSERT_TRUE(st->set("auto_login", "platform"));
    ASSERT_TRUE(st->set("default_bank_password", "135790"));
    runLoginScene();
    sitDown();
    ASSERT_EQ(HallDataMgr::getInstance()->m_loadtype, Load_KQ);
    EXPECT_EQ(Bank::queryDigest(), MD5Encrypt("135790"));
    const auto me = store.findByPlatform(7, "bank-kq");
    ASSERT_TRUE(me);
    setPasswordAndWithdraw(me->userId);
}
