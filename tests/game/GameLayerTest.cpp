// The game scene: fish brought on screen at most ten a frame, the auto-lock target kept on screen and
// marked on its fish, the bottom bar's bet, switches and score, the back key with the panels, the music,
// and the way back to the table list once the server has stood the player up.
#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/UserData.h"
#include "GameSceneFixture.h"
#include "common/ModeLayer.h"
#include "engine/2d/Label.h"
#include "engine/audio/NullAudio.h"
#include "engine/renderer/TextureCache.h"
#include "engine/ui/Button.h"
#include "game/Cannon.h"
#include "game/CannonLayer.h"
#include "game/Fish.h"
#include "common/ModeLayer.h"
#include "game/GameLayer.h"
#include "game/GameMessage.h"
#include "game/GamePanels.h"
#include "game/panels/GameClearLayer.h"
#include "lobby/DeskLayer.h"
#include "lobby/RoomBottomLayer.h"
#include "protocol/RoomRecords.h"

using gametest::GameSceneTest;

namespace {

class GameLayerTest : public GameSceneTest {
protected:
    // The item is looked up again by its tag path on each call, so a test can ask for it after
    // scene changes without holding an old node pointer. The tags run from the game layer through
    // the UI layer to the bar.
    eng::Node* barItem(int tag) const {
        return findByTags({GameLayer::kLayerTag, GameLayer::kTagUILayer, GameLayer::kTagBar, tag});
    }
    void press(int tag) { tapNode(barItem(tag)); }
    // Tells which picture a button wears by comparing texture pointers, which works because the
    // texture cache hands back the same texture for the same path. A null node or a node that is
    // not a button gives false, as does a picture that cannot be loaded.
    static bool showsNormal(eng::Node* node, const std::string& picture) {
        auto* button = dynamic_cast<eng::ui::Button*>(node);
        eng::Texture2D* wanted = eng::TextureCache::getInstance()->addImage(picture);
        return button && wanted && button->getRendererNormal() &&
               button->getRendererNormal()->getTexture() == wanted;
    }
};

} // namespace

// The announced fish have indexes 100 to 111 and types 0 to 9, then 0 and 1. They are due at once,
// so the limit for one frame alone decides which of them appear in the first step.
TEST_F(GameLayerTest, TwelveFishDueInOneFrameAppearTenThenTwo) {
    GameLayer* layer = runGame();
    ASSERT_NE(layer, nullptr);
    std::vector<CMD_S_FishCreate> fish;
    for (int i = 0; i < 12; ++i)
        fish.push_back(fishRecord(100 + i, static_cast<uint8_t>(i % 10), {200.0f + 60 * i, 300},
                                  {200.0f + 60 * i, 500}));
    announce(fish);
    GameDataMgr* game = GameDataMgr::getInstance();
    // Announcing fills the waiting map and puts nothing on screen; the move into the fish list
    // happens in the frame step that follows.
    ASSERT_EQ(game->m_waitFishes.size(), 12u);

    step();
    EXPECT_EQ(game->m_fishList.size(), 10u);
    EXPECT_EQ(game->m_waitFishes.size(), 2u);
    // In map order: the lowest indexes first, each in the fish layer above its type.
    for (int i = 0; i < 10; ++i) {
        // The count comes before the operator[] below, because operator[] on a missing index would
        // insert a null fish and the next lines would dereference it.
        ASSERT_TRUE(game->m_fishList.count(100 + i)) << i;
        Fish* f = game->m_fishList[100 + i];
        EXPECT_EQ(f->getParent(), layer->getFishLayer());
        EXPECT_EQ(f->getLocalZOrder(), i % 10);
    }
    step();
    EXPECT_EQ(game->m_fishList.size(), 12u);
    EXPECT_TRUE(game->m_waitFishes.empty());
}

// Fish 1 travels from x 640 to -3000 in 2000 ms, so after 1.5 seconds it is far beyond the left
// edge. Fish 2 moves 10 units over the default 60000 ms and stays where the lock can take it.
TEST_F(GameLayerTest, AutoLockChoosesAnotherFishWhenTheLockedOneSwimsOffTheScreen) {
    ASSERT_NE(runGame(), nullptr);
    // The big fish leaves the sea to the left within a second and a half; the small one stays.
    announce({fishRecord(1, 5, {640, 400}, {-3000, 400}, 2000), fishRecord(2, 3, {300, 300}, {310, 300})});
    step();
    GameDataMgr* game = GameDataMgr::getInstance();
    ASSERT_EQ(game->m_fishList.size(), 2u);
    press(GameLayer::kTagAutoLock);
    ASSERT_TRUE(game->m_bAutoLock);
    // Pressing the switch turns the mode on; the target is chosen in a frame, so one more step is
    // run before the locked index is read.
    step();
    EXPECT_EQ(game->m_nLockFishIndex, 1);
    advance(1.5f);
    EXPECT_EQ(game->m_nLockFishIndex, 2);
}

TEST_F(GameLayerTest, TheLockMarkSitsOnTheLockedFishFollowsItAndGoesWithTheLock) {
    GameLayer* layer = runGame();
    ASSERT_NE(layer, nullptr);
    // The big fish crosses the sea to the left and leaves it after some 2.4 s; the small one stays.
    announce({fishRecord(1, 5, {1200, 400}, {-2800, 400}, 8000), fishRecord(2, 3, {300, 300}, {310, 300})});
    step();
    GameDataMgr* game = GameDataMgr::getInstance();
    EXPECT_EQ(layer->getLockMarker(), nullptr) << "no mark without the lock";
    press(GameLayer::kTagAutoLock);
    step();
    ASSERT_EQ(game->m_nLockFishIndex, 1);
    eng::Node* mark = layer->getLockMarker();
    ASSERT_NE(mark, nullptr);
    auto onScreen = [](eng::Node* n) { return n->getParent()->convertToWorldSpace(n->getPosition()); };
    Fish* big = game->m_fishList.at(1);
    eng::Vec2 before = onScreen(big);
    for (int frame = 0; frame < 5; ++frame) {
        ASSERT_EQ(mark->getParent(), big) << frame;
        EXPECT_EQ(mark->getTag(), GameLayer::kTagLockMarker);
        EXPECT_TRUE(mark->isVisible());
        const eng::Vec2 at = onScreen(mark);
        EXPECT_NEAR(at.x, onScreen(big).x, 0.5f) << frame;
        EXPECT_NEAR(at.y, onScreen(big).y, 0.5f) << frame;
        if (frame > 0) {
            EXPECT_LT(at.x, before.x - 2) << "the fish swims on, the mark with it";
        }
        before = at;
        advance(0.2f);
    }
    advance(2.0f);
    ASSERT_EQ(game->m_nLockFishIndex, 2) << "the big fish has left the sea";
    EXPECT_EQ(mark->getParent(), game->m_fishList.at(2));
    press(GameLayer::kTagAutoLock);
    EXPECT_EQ(mark->getParent(), nullptr) << "the lock is off";
    step();
    EXPECT_EQ(mark->getParent(), nullptr);
}

TEST_F(GameLayerTest, SixPressesOfTheMultipleButtonComeBackToTheFirstBetAndSendSixRecords) {
    ASSERT_NE(runGame(), nullptr);
    auto* bet = dynamic_cast<eng::Label*>(barItem(GameLayer::kTagBet));
    ASSERT_NE(bet, nullptr);
    EXPECT_EQ(bet->getString(), "1:");
    Cannon* own = gameLayer()->ownCannon();
    ASSERT_TRUE(own && own->getMultiple());
    EXPECT_EQ(own->getMultiple()->getString(), "1倍") << "the own seat shows the bet as the others do";
    const std::string shown[] = {"10", "100", "500", "1000", "5000", "1"};
    for (const std::string& s : shown) {
        press(GameLayer::kTagMultiple);
        EXPECT_EQ(bet->getString(), s + ":");
        EXPECT_EQ(own->getMultiple()->getString(), s + "倍");
        // The bet fills its field on the bar whatever its length.
        EXPECT_LE(bet->getTextWidth(), bet->getDimensions().width + 0.01f);
        EXPECT_LE(bet->getLineHeight(), bet->getDimensions().height + 0.01f);
        EXPECT_GE(bet->getLineHeight(), 24);
    }
    EXPECT_EQ(GameDataMgr::getInstance()->getGameScene().nMultipleIndex, 0u);
    ASSERT_TRUE(awaits(gamemsg::MDM_GF_GAME, gamemsg::SUB_C_CHANGE_MULTIPLE, 6));
    const auto sent = got(gamemsg::MDM_GF_GAME, gamemsg::SUB_C_CHANGE_MULTIPLE);
    ASSERT_EQ(sent.size(), 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        ASSERT_EQ(sent[i].payload.size(), 4u);
        wire::Drop drop;
        const auto change = wire::read(gamemsg::kChangeMultiple, sent[i].payload.data(), 4, drop);
        ASSERT_TRUE(change);
        EXPECT_EQ(change->nMultipleIndex, (i + 1) % 6);
    }
}

// The rows form one sequence: each press starts from the switches the previous row left behind, so
// rows cannot be reordered or removed alone. The target is the one thing set afresh before each
// press.
TEST_F(GameLayerTest, TheAimingSwitchesExcludeEachOtherAndClearTheTargetAsTheirRulesSay) {
    ASSERT_NE(runGame(), nullptr);
    GameDataMgr* game = GameDataMgr::getInstance();
    constexpr int32_t kTarget = 42, none = GameDataMgr::kNoFish;
    const struct {
        int press;
        bool shoot, lock;
        int32_t target; // the locked fish afterwards, from kTarget set before the press
    } steps[] = {
        {GameLayer::kTagAutoLock, false, true, kTarget}, // lock on keeps the target
        {GameLayer::kTagAutoShoot, true, false, none},   // shoot on: lock off, target cleared
        {GameLayer::kTagAutoLock, false, true, kTarget}, // lock on: shoot off
        {GameLayer::kTagAutoLock, false, false, none},   // lock off clears the target
        {GameLayer::kTagAutoShoot, true, false, none},   // shoot on
        {GameLayer::kTagAutoShoot, false, false, none},  // shoot off clears it too
    };
    int n = 0;
    for (const auto& s : steps) {
        // No fish with index 42 exists; the number is a marker that shows whether the press
        // cleared the target or left it alone.
        game->m_nLockFishIndex = kTarget;
        press(s.press);
        EXPECT_EQ(game->m_bAutoShoot, s.shoot) << "step " << n;
        EXPECT_EQ(game->m_bAutoLock, s.lock) << "step " << n;
        // A lock that is on chooses its own target each frame; with no fish there is none to choose.
        if (!s.lock) {
            EXPECT_EQ(game->m_nLockFishIndex, s.target) << "step " << n;
        }
        EXPECT_TRUE(showsNormal(barItem(GameLayer::kTagAutoShoot),
                                s.shoot ? "game_res/bt_check_yes.png" : "game_res/bt_check_no.png"))
            << "step " << n;
        EXPECT_TRUE(showsNormal(barItem(GameLayer::kTagAutoLock),
                                s.lock ? "game_res/bt_check_yes.png" : "game_res/bt_check_no.png"))
            << "step " << n;
        Cannon* own = gameLayer()->ownCannon();
        ASSERT_NE(own, nullptr);
        // Both modes make the own cannon fire by itself, so its flag is the OR of the two
        // switches. It must go off again in the fourth and sixth rows, where both switches are
        // off.
        EXPECT_EQ(own->getAutoShoot(), s.shoot || s.lock) << "step " << n;
        ++n;
    }
}

TEST_F(GameLayerTest, TheOwnScoreIsShortenedPastElevenDigits) {
    const struct {
        int64_t coins;
        const char* shown;
    } cases[] = {{0, "0"},
                 {12345678901, "12345678901"},
                 {123456789012, "123456789::"},
                 {-1234567890123, "-12345678::"}};
    for (const auto& c : cases)
        EXPECT_EQ(GameLayer::scoreText(c.coins), c.shown) << c.coins;

    // The bar starts from the session's coins and follows the own user record on the redraw event.
    HallDataMgr::getInstance()->ownWallet().report(98765432109876);
    ASSERT_NE(runGame(), nullptr);
    auto* score = dynamic_cast<eng::Label*>(barItem(GameLayer::kTagScore));
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->getString(), "987654321::");
    EXPECT_LE(score->getTextWidth(), score->getDimensions().width + 0.01f);
    HallDataMgr::getInstance()->wallet(kOwnUser).report(70000);
    eng::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(
        RoomBottomLayer::kUserDataChangeEvent);
    EXPECT_EQ(score->getString(), "70000");
    EXPECT_FLOAT_EQ(score->getLineHeight(), score->getDimensions().height)
        << "a short score is as tall as its field";
    // The own seat shows the same coins as the bar.
    Cannon* own = gameLayer()->ownCannon();
    ASSERT_TRUE(own && own->getScore());
    EXPECT_EQ(own->getScore()->getString(), "70000");
}

TEST_F(GameLayerTest, TheBackKeyOpensTheLeavePanelAndClosesItAgain) {
    GameLayer* layer = runGame();
    ASSERT_NE(layer, nullptr);
    pressKey(eng::EventKeyboard::KeyCode::KEY_BACK);
    // The panel constants serve both as the layer's state and as the child tag of the panel, which
    // is why the same value is used for the state and for finding the node.
    EXPECT_EQ(layer->getPanelState(), GameLayer::kPanelLeave);
    ASSERT_NE(layer->getChildByTag(GameLayer::kPanelLeave), nullptr);
    EXPECT_EQ(layer->getChildByTag(GameLayer::kPanelLeave)->getLocalZOrder(), GameLayer::kZPanel);
    pressKey(eng::EventKeyboard::KeyCode::KEY_BACK);
    EXPECT_EQ(layer->getPanelState(), GameLayer::kPanelNone);
    EXPECT_EQ(layer->getChildByTag(GameLayer::kPanelLeave), nullptr);

    // A panel opened from the menu that closes itself leaves its state: the first back key only resets it.
    press(GameLayer::kTagMenu);
    ASSERT_NE(layer->getMenuPanel(), nullptr);
    // The menu needs this time to finish sliding up; the tap is aimed at where the button stands
    // at that moment.
    advance(0.2f);
    tapNode(layer->getMenuPanel()->getChildByTag(GameLayer::kTagMenuHelp));
    EXPECT_EQ(layer->getMenuPanel(), nullptr);
    EXPECT_EQ(layer->getPanelState(), GameLayer::kPanelHelp);
    eng::Node* help = layer->getChildByTag(GameLayer::kPanelHelp);
    ASSERT_NE(help, nullptr);
    // Taking the panel out directly bypasses the layer, so the state still says help while no such
    // child exists. The next back key clears that state without opening anything, and the one
    // after it opens the leave panel.
    help->removeFromParent();
    pressKey(eng::EventKeyboard::KeyCode::KEY_BACK);
    EXPECT_EQ(layer->getPanelState(), GameLayer::kPanelNone);
    EXPECT_EQ(layer->getChildByTag(GameLayer::kPanelLeave), nullptr);
    pressKey(eng::EventKeyboard::KeyCode::KEY_BACK);
    EXPECT_NE(layer->getChildByTag(GameLayer::kPanelLeave), nullptr);
    // Other keys do nothing.
    pressKey(eng::EventKeyboard::KeyCode::KEY_ESCAPE);
    EXPECT_EQ(layer->getPanelState(), GameLayer::kPanelLeave);
}

TEST_F(GameLayerTest, EnteringPlaysTheSceneAfterTheOneOfTheRecordAndAChangePlaysItsOwn) {
    // The recording audio has to be installed before the scene runs, or the music started on
    // entering would be missed.
    eng::NullAudio* audio = eng::NullAudio::install();
    GameLayer* layer = runGame();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(audio->currentMusic(), "sound_res/MUSIC_BACK_02.ogg"); // scene 1
    EXPECT_TRUE(audio->isMusicLooping());

    // The payload is a single byte, the new scene index. On entering, scene 1 plays track 02, one
    // past its index, while a change to scene 3 plays track 03, the index itself.
    command(gamemsg::SUB_S_EXCHANGE_SCENE, {3});
    EXPECT_EQ(audio->currentMusic(), "sound_res/MUSIC_BACK_03.ogg");
    const auto effects = audio->callsOf("playEffect");
    ASSERT_FALSE(effects.empty());
    EXPECT_EQ(effects.back().file, "sound_res/CHANGE_SCENE.ogg");
    // The old sea fades out under the new one, which fades in.
    ASSERT_NE(layer->getChildByTag(GameLayer::kTagOldBackground), nullptr);
    ASSERT_NE(layer->getChildByTag(GameLayer::kTagBackground), nullptr);
    EXPECT_EQ(layer->getChildByTag(GameLayer::kTagBackground)->getOpacity(), 0);
    // The two fades end at different times: the old background is gone after 2.6 seconds, and the
    // new one is checked for full opacity 5.1 seconds after the change.
    advance(2.6f);
    EXPECT_EQ(layer->getChildByTag(GameLayer::kTagOldBackground), nullptr);
    advance(2.5f);
    EXPECT_EQ(layer->getChildByTag(GameLayer::kTagBackground)->getOpacity(), 255);
    EXPECT_EQ(GameDataMgr::getInstance()->getGameScene().cbSceneIndex, 3);

    // The scene that takes over is empty and starts no music itself, so the new track comes from
    // the game layer's leaving.
    runScene(eng::Scene::create());
    EXPECT_EQ(audio->currentMusic(), "sound_res/LOAD_BACK.ogg");
}

TEST_F(GameLayerTest, TheLeaveConfirmationStandsUpAndTheServersReportLeadsBackToTheTables) {
    GameDataMgr* game = GameDataMgr::getInstance();
    // The flag must be set before the scene is built, since the fish layer's half turn is expected
    // as soon as the game runs.
    game->m_bViewFlipped = true;
    GameLayer* layer = runGame();
    ASSERT_NE(layer, nullptr);
    EXPECT_FLOAT_EQ(layer->getFishLayer()->getRotation(), 180);
    EXPECT_EQ(game->getGameMessage()->getLayer(), layer);
    // Entering the game sends a request for the users seated at the session's table, which is
    // table 3 here, without naming a chair.
    ASSERT_TRUE(awaits(roommsg::MDM_GR_USER, roommsg::SUB_GR_USER_CHAIR_INFO_REQ));
    const auto asked = got(roommsg::MDM_GR_USER, roommsg::SUB_GR_USER_CHAIR_INFO_REQ);
    wire::Drop drop;
    const auto request =
        wire::read(roommsg::kChairUserInfoRequest, asked[0].payload.data(), asked[0].payload.size(), drop);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->tableId, 3);
    EXPECT_EQ(request->chairId, roommsg::kNoChair);

    pressKey(eng::EventKeyboard::KeyCode::KEY_BACK);
    eng::Node* panel = layer->getChildByTag(GameLayer::kPanelLeave);
    ASSERT_NE(panel, nullptr);
    // The leave panel only asks; the game goes on until the server answers.
    tapNode(findByTags({GameLayer::kLayerTag, GameLayer::kPanelLeave, GameClearLayer::kTagBackground,
                        GameClearLayer::kTagQuit}));
    ASSERT_TRUE(awaits(roommsg::MDM_GR_USER, roommsg::SUB_GR_USER_STANDUP));
    // Confirming sends the request to stand up and leaves the scene as it was. Leaving at this
    // point would get ahead of the server, which may still count the player as seated.
    EXPECT_EQ(gameLayer(), layer);

    const std::vector<uint8_t> standing = wire::write(
        roommsg::kUserStatus, roommsg::UserStatus{kOwnUser, roommsg::kNoTable, roommsg::kNoChair, 1});
    // The answer is handed straight to the network manager instead of being sent by the test
    // server. It names the own user with no table and no chair, and that is what sends the client
    // back to the table list. The cast is needed because the handler takes a mutable pointer.
    NetworkMgr::getInstance()->networkGRUser(roommsg::SUB_GR_USER_STATUS,
                                             const_cast<uint8_t*>(standing.data()),
                                             static_cast<uint16_t>(standing.size()));
    advance(0.4f);
    EXPECT_NE(findByTags({DeskLayer::kLayerTag}), nullptr);
    // Leaving must also undo the game's state: the dispatcher is gone, so no command can reach the
    // old layer, and the view flag no longer turns the next game round.
    EXPECT_EQ(game->getGameMessage(), nullptr);
    EXPECT_FALSE(game->m_bViewFlipped);
    EXPECT_FALSE(HallDataMgr::getInstance()->m_bStartGame);
}

TEST_F(GameLayerTest, TheMenuSlidesUpAndEachOfItsButtonsOpensItsPanel) {
    GameLayer* layer = runGame();
    ASSERT_NE(layer, nullptr);
    const struct {
        int button, panel;
    } cases[] = {{GameLayer::kTagMenuBank, GameLayer::kPanelBank},
                 {GameLayer::kTagMenuHelp, GameLayer::kPanelHelp},
                 {GameLayer::kTagMenuSetting, GameLayer::kPanelSetting},
                 {GameLayer::kTagMenuLeave, GameLayer::kPanelLeave}};
    for (const auto& c : cases) {
        press(GameLayer::kTagMenu);
        eng::Node* menu = layer->getMenuPanel();
        ASSERT_NE(menu, nullptr);
        EXPECT_LT(menu->getPositionY(), 54 + GameLayer::kMenuHeight / 2) << "it starts below the bar";
        advance(0.2f);
        EXPECT_FLOAT_EQ(menu->getPositionY(), 54 + GameLayer::kMenuHeight) << "slid up";
        tapNode(menu->getChildByTag(c.button));
        EXPECT_EQ(layer->getMenuPanel(), nullptr);
        EXPECT_EQ(layer->getPanelState(), c.panel);
        ASSERT_NE(layer->getChildByTag(c.panel), nullptr) << c.panel;
        pressKey(eng::EventKeyboard::KeyCode::KEY_BACK);
        EXPECT_EQ(layer->getChildByTag(c.panel), nullptr) << c.panel;
    }
    // A visitor has no bank: he is told so at once, as in the lobby, and gets no panel to type into.
    HallDataMgr::getInstance()->m_loadtype = Load_Visitor;
    press(GameLayer::kTagMenu);
    advance(0.2f);
    tapNode(layer->getMenuPanel()->getChildByTag(GameLayer::kTagMenuBank));
    EXPECT_EQ(layer->getChildByTag(GameLayer::kPanelBank), nullptr);
    EXPECT_EQ(layer->getMenuPanel(), nullptr);
    ModeLayer* refusal = HallDataMgr::getInstance()->m_popLayer;
    ASSERT_TRUE(refusal && refusal->getParent());
    EXPECT_EQ(textsUnder(refusal), (std::vector<std::string>{"系统提示", kVisitorBankRefusal}));
    HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
    HallDataMgr::getInstance()->m_loadtype = Load_Normal;
    step();
    // A panel that cannot be built gets a stand-in, which closes by its button.
    layer->addChild(makePlaceholderPanel(GameLayer::kPanelBank), GameLayer::kZPanel, GameLayer::kPanelBank);
    tapNode(findByTags({GameLayer::kLayerTag, GameLayer::kPanelBank, kTagPanelFrame, kTagPanelClose}));
    EXPECT_EQ(layer->getChildByTag(GameLayer::kPanelBank), nullptr);
    // A touch on the frame between two of its buttons keeps the menu open and fires nothing.
    press(GameLayer::kTagMenu);
    advance(0.2f);
    const float right = eng::Director::getInstance()->getVisibleSize().width - 92;
    const size_t shots = got(gamemsg::MDM_GF_GAME, gamemsg::SUB_C_USER_FIRE).size();
    tap(eng::Vec2(right, 54 + GameLayer::kMenuHeight - 52 - 212));
    EXPECT_NE(layer->getMenuPanel(), nullptr);
    EXPECT_EQ(got(gamemsg::MDM_GF_GAME, gamemsg::SUB_C_USER_FIRE).size(), shots);
    // A touch on the sea closes an open menu.
    tap(eng::Vec2(300, 400));
    EXPECT_EQ(layer->getMenuPanel(), nullptr);
}
