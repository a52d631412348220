/*
 * Runs the screen of one game: it stacks background, water, fish, cannons and bottom bar, and
 * turns touches, events and server commands into changes on them. The fish maps, the lock target,
 * the two automatic modes and the bet index live in GameDataMgr; methods here change them there
 * and then redraw from them. init builds the nodes, and onEnterTransitionDidFinish adds the
 * listeners once the scene change has ended. From then on update brings waiting fish into the sea
 * and looks after the lock, while contacts turn bullets into nets. onExit takes back what entering
 * set up and frees the pictures unless a newer game has begun.
 */
#include "game/GameLayer.h"

#include <algorithm>
#include <cstdio>

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/UserData.h"
#include "DataMgrSrc/UserItemDelegate.h"
#include "common/ModeLayer.h"
#include "engine/2d/Animation.h"
#include "engine/2d/AnimationCache.h"
#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/actions/Actions.h"
#include "engine/actions/Animate.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "game/Bullet.h"
#include "game/Cannon.h"
#include "game/CannonLayer.h"
#include "game/Fish.h"
#include "game/GameMessage.h"
#include "game/GamePanels.h"

namespace {

constexpr float kFade = 0.3f;
constexpr float kOldBackgroundFade = 2.5f;
constexpr float kNewBackgroundFade = 5.0f;
constexpr uint8_t kWaterOpacity = 120;
constexpr float kWaterWidth = 512;
constexpr float kBarDesignWidth = 1136;
// The lock marker's width on its fish, and half the period of its pulse.
constexpr float kLockMarkerMin = 72;
constexpr float kLockMarkerMax = 160;
constexpr float kLockPulse = 0.4f;
constexpr const char* kAutoChangeEvent = "qvNd_Auto_Change";
constexpr const char* kCheckOn = "game_res/bt_check_yes.png";
constexpr const char* kCheckOff = "game_res/bt_check_no.png";

// The sprite's file name is also the key under which messageExchangeScene looks up the texture to
// drop it, so both must take the name from here. Scene 2 gives game_res/game_bg_2.png.
std::string backgroundOf(int scene) {
    char name[48];
    std::snprintf(name, sizeof name, "game_res/game_bg_%d.png", scene);
    return name;
}

// The edges count as on screen. Half a turn about the centre maps this rectangle onto itself, so a
// position inside the fish layer gives the same answer whether or not that layer is flipped.
bool onScreen(const eng::Vec2& p, const eng::Size& visible) {
    return p.x >= 0 && p.y >= 0 && p.x <= visible.width && p.y <= visible.height;
}

} // namespace

// Returns null only when the physics scene cannot be made; if the layer fails, the scene comes
// back without it. Gravity is zero because bullets and fish are moved by their own code and must
// not sink.
eng::Scene* GameLayer::createScene() {
    eng::PhysicsScene* scene = eng::PhysicsScene::create();
    if (!scene) return nullptr;
    scene->getPhysicsWorld()->setGravity(eng::Vec2(0, 0));
    // Fish never meet fish: only the bullets look for them.
    scene->getPhysicsWorld()->setApartCategories(Fish::kCategory);
    if (GameLayer* layer = create()) scene->addChild(layer, 0, kLayerTag);
    return scene;
}

// A layer whose init fails has not been handed to the autorelease pool yet, so it is deleted
// directly. A good one is autoreleased and lives on through the scene that adds it.
GameLayer* GameLayer::create() {
    auto* layer = new GameLayer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool GameLayer::init() {
    if (!eng::Layer::init()) return false;
    // Remembered so that onExit can tell whether the game that is current then is still the one
    // this layer was built for.
    m_nGame = GameDataMgr::getInstance()->currentGame();
    m_nPanelState = kPanelNone;
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    const eng::Vec2 centre(visible.width / 2, visible.height / 2);

    if (eng::Sprite* bg =
            eng::Sprite::create(backgroundOf(GameDataMgr::getInstance()->getGameScene().cbSceneIndex))) {
        bg->setPosition(centre);
        addChild(bg, 0, kTagBackground);
    }

    if (eng::Sprite* water = eng::Sprite::createWithSpriteFrameName("water_0.png")) {
        // One scale for both directions, taken from the width alone: a visible width of 1024 gives
        // 1024 / 512 = 2.
        water->setScale(visible.width / kWaterWidth);
        water->setPosition(centre);
        water->setBlendFunc(eng::BlendFunc::ADDITIVE);
        water->setOpacity(kWaterOpacity);
        addChild(water, kZWater, kTagWater);
        if (eng::Animation* flow = eng::AnimationCache::getInstance()->getAnimation("water")) {
            eng::Animate* ahead = eng::Animate::create(flow);
            // Playing the frames forwards and then backwards ends the loop on the frame it began
            // with, so the water shows no jump when it repeats.
            water->runAction(eng::RepeatForever::create(eng::Sequence::create(ahead, ahead->reverse())));
        }
    }

    m_pFishLayer = eng::Layer::create();
    // Turned about the visible area's centre, where the fish's screen points are.
    m_pFishLayer->setContentSize(visible);
    // Players on the upper chairs see the sea turned round, so their own cannon is at the bottom.
    if (GameDataMgr::getInstance()->m_bViewFlipped) m_pFishLayer->setRotation(180);
    addChild(m_pFishLayer, kZFish, kTagFishLayer);

    m_pCannonLayer = CannonLayer::create();
    if (m_pCannonLayer) {
        m_pCannonLayer->setSeaTouchedCallback([this] { cannonlayerCallback(); });
        addChild(m_pCannonLayer, kZCannon, kTagCannonLayer);
    }

    m_pUILayer = eng::Layer::create();
    addChild(m_pUILayer, kZUI, kTagUILayer);

    scheduleUpdate();
    // Comes after the cannon layer and the UI layer: the bar is added to the UI layer, and
    // showBet, called while building it, also reaches for the own cannon.
    buildBottomBar();
    return true;
}

// --- the bottom bar ---

void GameLayer::buildBottomBar() {
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    m_pBar = eng::ui::Button::create("game_res/game_buttom.png");
    // Only the width is stretched, and the bar's children are stretched with it because they are
    // placed in the bar's own coordinates. A visible width of 1704 gives 1704 / 1136 = 1.5.
    m_pBar->setScaleX(visible.width / kBarDesignWidth);
    m_pBar->setPosition(eng::Vec2(visible.width / 2, m_pBar->getContentSize().height / 2));
    m_pUILayer->addChild(m_pBar, 0, kTagBar);

    // The figures fill the bar's fields (0 to 260 and 260 to 460) whatever their length.
    auto figure = [this](const char* file, int w, int h, const eng::Size& box, const eng::Vec2& at, int tag) {
        eng::Label* label = eng::Label::createWithCharMap(file, w, h, '0');
        label->fitToBox(box);
        label->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        label->setPosition(at);
        m_pBar->addChild(label, 1, tag);
        return label;
    };
    figure("game_res/num_score.png", 16, 15, eng::Size(220, 32), eng::Vec2(145, 22), kTagScore)
        ->setString(scoreText(HallDataMgr::getInstance()->ownCoins()));
    figure("game_res/num_multiple.png", 19, 20, eng::Size(150, 28), eng::Vec2(365, 18), kTagBet);
    // Must follow the creation of the bet label, which showBet finds by its tag and fills with its
    // first text.
    showBet();

    auto listen = [this](eng::ui::Button* button, int tag, const eng::Vec2& at) {
        button->setPosition(at);
        button->addTouchEventListener(
            [this](eng::Ref* sender, eng::ui::Widget::TouchEventType type) { touchEvent(sender, type); });
        // The tag is what touchEvent uses to tell the buttons apart, since all of them share one
        // listener.
        m_pBar->addChild(button, 1, tag);
    };
    eng::ui::Button* multiple = eng::ui::Button::create("game_res/im_multiple_tip.png");
    multiple->setAnchorPoint(eng::Vec2(0.5f, 0));
    multiple->setScale(0.8f);
    listen(multiple, kTagMultiple, eng::Vec2(390, 40));
    listen(eng::ui::Button::create(kCheckOff, kCheckOn), kTagAutoShoot, eng::Vec2(518, 25));
    listen(eng::ui::Button::create(kCheckOff, kCheckOn), kTagAutoLock, eng::Vec2(694, 25));
    listen(eng::ui::Button::create("game_res/bt_menu_0.png", "game_res/bt_menu_1.png"), kTagMenu,
           eng::Vec2(1044, 25));
    setAutoShoot(false);
    setAutoLock(false);
}

// Up to 11 characters are shown whole; a longer figure keeps its first 9 and ends in two colons.
// 12345678901 stays as it is, while 123456789012 becomes 123456789::. The colon follows 9 in
// ASCII, so in a character map that starts at 0 it is the cell right after the digits.
std::string GameLayer::scoreText(int64_t coins) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(coins));
    std::string shown = text;
    if (shown.size() > 11) shown = shown.substr(0, 9) + "::";
    return shown;
}

// Null while there is no bar or no such child; callers check for it.
eng::Label* GameLayer::getScoreLabel() const {
    return m_pBar ? dynamic_cast<eng::Label*>(m_pBar->getChildByTag(kTagScore)) : nullptr;
}

eng::Label* GameLayer::getBetLabel() const {
    return m_pBar ? dynamic_cast<eng::Label*>(m_pBar->getChildByTag(kTagBet)) : nullptr;
}

Cannon* GameLayer::ownCannon() const {
    return m_pCannonLayer ? m_pCannonLayer->getOwnCannon() : nullptr;
}

// Call this after any change of the bet index: it refreshes both places that show the bet, the bar
// and the own cannon. A bet of 100 is written as 100:, the colon again being the cell after the
// digits. Either place may be missing and is then passed over.
void GameLayer::showBet() {
    if (eng::Label* bet = getBetLabel()) {
        char text[24];
        std::snprintf(text, sizeof text, "%d:", GameDataMgr::getInstance()->currentBet());
        bet->setString(text);
    }
    if (Cannon* own = ownCannon()) own->showOwnBet();
}

// The pressed picture is the opposite of the current state, so a finger on the switch already sees
// what the tap will lead to. The state itself is kept in GameDataMgr, not in the button.
void GameLayer::redrawSwitch(int tag, bool on) {
    auto* button = m_pBar ? dynamic_cast<eng::ui::Button*>(m_pBar->getChildByTag(tag)) : nullptr;
    if (!button) return;
    if (on)
        button->loadTextures(kCheckOn, kCheckOff);
    else
        button->loadTextures(kCheckOff, kCheckOn);
}

// The picture follows the flag in GameDataMgr, whatever value is passed. To switch the mode,
// change the flag first and then call this; setAutoLock works the same way.
void GameLayer::setAutoShoot(bool) {
    redrawSwitch(kTagAutoShoot, GameDataMgr::getInstance()->m_bAutoShoot);
}

void GameLayer::setAutoLock(bool) {
    redrawSwitch(kTagAutoLock, GameDataMgr::getInstance()->m_bAutoLock);
}

void GameLayer::touchEvent(eng::Ref* sender, eng::ui::Widget::TouchEventType type) {
    // A touch reports several stages; acting on the last one alone makes one tap count once.
    if (type != eng::ui::Widget::TouchEventType::ENDED) return;
    auto* node = dynamic_cast<eng::Node*>(sender);
    if (!node) return;
    GameDataMgr* game = GameDataMgr::getInstance();
    switch (node->getTag()) {
    case kTagMultiple: {
        GameScene& scene = game->sceneData();
        // The index runs from 0 to kMultipleCount - 1 and wraps: after the last bet comes the
        // first again. The new bet is shown at once and then sent, without waiting for an answer.
        scene.nMultipleIndex = (scene.nMultipleIndex + 1) % gamemsg::kMultipleCount;
        showBet();
        NetworkMgr::getInstance()->send(gamemsg::kChangeMultiple, CMD_C_ChangeMultiple{scene.nMultipleIndex});
        break;
    }
    case kTagAutoShoot:
        game->m_bAutoShoot = !game->m_bAutoShoot;
        // The two modes exclude each other, so switching one on switches the other off. The locked
        // fish is forgotten whichever way this switch goes, because neither result is a lock.
        if (game->m_bAutoShoot) game->m_bAutoLock = false;
        game->m_nLockFishIndex = GameDataMgr::kNoFish;
        eventAutoChange();
        // The cannon fires by itself in both modes, hence the two flags joined. Passing the
        // shooting flag alone would stop a cannon that is locked on a fish.
        if (Cannon* own = ownCannon()) own->setAutoShoot(game->m_bAutoShoot || game->m_bAutoLock);
        break;
    case kTagAutoLock:
        // Switching the lock on chooses no fish here; keepLockTarget does that in the next update
        // when the index is kNoFish. Switching it off clears the index, so that an old target is
        // not taken up again later.
        game->m_bAutoLock = !game->m_bAutoLock;
        if (game->m_bAutoLock)
            game->m_bAutoShoot = false;
        else
            game->m_nLockFishIndex = GameDataMgr::kNoFish;
        eventAutoChange();
        if (Cannon* own = ownCannon()) own->setAutoShoot(game->m_bAutoShoot || game->m_bAutoLock);
        break;
    case kTagMenu:
        // The pointer doubles as the open or closed state, which makes the same button open and
        // close the menu.
        if (m_pMenuPanel)
            closeMenu();
        else
            menuinit();
        break;
    default:
        break;
    }
}

// --- the menu and the panels ---

void GameLayer::menuinit() {
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    eng::ui::Layout* panel = eng::ui::Layout::create();
    panel->setContentSize(eng::Size(182, kMenuHeight));
    panel->setAnchorPoint(eng::Vec2(0.5f, 1));
    // The anchor is the middle of the top edge, so the panel starts with its top at y 54 and its
    // body below that. Sliding up by kMenuHeight brings its bottom edge to 54.
    panel->setPosition(eng::Vec2(visible.width - 92, 54));
    // A touch on the frame between two buttons is a miss of the menu, not a shot into the sea.
    panel->setTouchEnabled(true);
    addChild(panel, kZMenu, kTagMenuPanel);
    m_pMenuPanel = panel;
    panel->runAction(eng::MoveBy::create(kMenuSlide, eng::Vec2(0, kMenuHeight)));

    if (eng::Sprite* frame = eng::Sprite::create("game_res/im_bt_frame.png")) {
        // Stretches the frame to exactly the menu's height; a picture without height is left
        // unscaled rather than divided by zero.
        if (frame->getContentSize().height > 0)
            frame->setScaleY(kMenuHeight / frame->getContentSize().height);
        frame->setPosition(eng::Vec2(91, kMenuHeight / 2));
        panel->addChild(frame);
    }
    // The first button sits 52 below the panel's top and the others follow 85 apart, at 137, 222
    // and 307 below it.
    const float bankY = kMenuHeight - 52;
    const struct {
        const char* normal;
        const char* pressed;
        int tag;
        float y;
    } buttons[] = {
        {"game_res/bt_bank_0.png", "game_res/bt_bank_1.png", kTagMenuBank, bankY},
        {"game_res/bt_help_0.png", "game_res/bt_help_1.png", kTagMenuHelp, bankY - 85},
        {"game_res/bt_setting_0.png", "game_res/bt_setting_1.png", kTagMenuSetting, bankY - 170},
        {"game_res/bt_clearing_0.png", "game_res/bt_clearing_1.png", kTagMenuLeave, bankY - 255},
    };
    for (const auto& b : buttons) {
        eng::ui::Button* button = eng::ui::Button::create(b.normal, b.pressed);
        button->setPosition(eng::Vec2(91, b.y));
        button->addTouchEventListener(
            [this](eng::Ref* sender, eng::ui::Widget::TouchEventType type) { menutouchEvent(sender, type); });
        panel->addChild(button, 1, b.tag);
    }
}

// Does nothing when no menu is open, so callers need not ask. The pointer is cleared before the
// panel goes, so it does not point at a removed node and the next tap on the menu button builds a
// new panel.
void GameLayer::closeMenu() {
    if (!m_pMenuPanel) return;
    eng::Node* panel = m_pMenuPanel;
    m_pMenuPanel = nullptr;
    panel->removeFromParent();
}

void GameLayer::cannonlayerCallback() {
    closeMenu();
}

// Each choice closes the menu, and with it the panel that holds the pressed button. The sender is
// therefore read for its tag first and not touched again afterwards.
void GameLayer::menutouchEvent(eng::Ref* sender, eng::ui::Widget::TouchEventType type) {
    if (type != eng::ui::Widget::TouchEventType::ENDED) return;
    auto* node = dynamic_cast<eng::Node*>(sender);
    if (!node) return;
    switch (node->getTag()) {
    case kTagMenuBank:
        // As in the lobby: a visitor has no bank, and hears so before typing any password.
        if (HallDataMgr::getInstance()->m_loadtype == Load_Visitor) {
            closeMenu();
            HallDataMgr::getInstance()->AddpopLayer("系统提示", kVisitorBankRefusal, MODE_ENSURE);
        } else {
            openPanel(kPanelBank);
        }
        break;
    case kTagMenuSetting:
        openPanel(kPanelSetting);
        break;
    case kTagMenuHelp:
        openPanel(kPanelHelp);
        break;
    case kTagMenuLeave:
        openPanel(kPanelLeave);
        break;
    default:
        break;
    }
}

void GameLayer::openPanel(int panel) {
    closeMenu();
    // One panel at a time: a panel of the same kind left open is replaced.
    removeChildByTag(panel);
    eng::Node* node = makeGamePanel(panel);
    if (!node) node = makePlaceholderPanel(panel);
    if (!node) return;
    // The panel number serves as the child's tag and as m_nPanelState, which is how onBackKey
    // finds the open panel again. When neither maker returned a node, the state stays as it was.
    addChild(node, kZPanel, panel);
    m_nPanelState = panel;
}

// The key alternates: with no panel noted, it opens the leave panel; the next press removes that
// panel and resets the state; a third opens it again.
void GameLayer::onBackKey() {
    if (m_nPanelState == kPanelNone) {
        openPanel(kPanelLeave);
        return;
    }
    // A panel that closed itself left the state behind: this back key only resets it.
    if (eng::Node* open = getChildByTag(m_nPanelState)) open->removeFromParent();
    m_nPanelState = kPanelNone;
}

// --- entering and leaving ---

void GameLayer::onEnterTransitionDidFinish() {
    eng::Layer::onEnterTransitionDidFinish();
    // Everything below may run once only. A second pass would register the listeners again, and
    // each event would then be handled twice.
    if (m_bEntered) return;
    m_bEntered = true;
    HallDataMgr* session = HallDataMgr::getInstance();
    NetworkMgr::getInstance()->sendRequestChairUserInfo(session->m_wTableID, roommsg::kNoChair);
    // The pictures of the lobby and the loading scene, gone by the next frame, leave memory for the
    // game's own; the table list reads its own again when the game ends. The sheets stay: their frames
    // hold them.
    scheduleOnce([](float) { eng::TextureCache::getInstance()->removeUnusedTextures(); }, 0, "lobbyPictures");

    eng::EventDispatcher* events = eng::Director::getInstance()->getEventDispatcher();
    auto listen = [&](const char* name, std::function<void()> act) {
        eng::EventListenerCustom* listener =
            eng::EventListenerCustom::create(name, [act = std::move(act)](eng::EventCustom*) { act(); });
        // These listeners are not tied to a node and their callbacks hold a bare pointer to this
        // layer. They are collected in m_customListeners so that onExit can remove them before the
        // layer goes.
        events->addEventListenerWithFixedPriority(listener, 1);
        m_customListeners.push_back(listener);
    };
    listen(kRoomLeaveGameEvent, [this] { eventLeaveGame(); });
    listen(Wallet::kChangeEvent, [this] { eventScoreChange(); });
    listen(kAutoChangeEvent, [this] { eventAutoChange(); });

    if (eng::PhysicsWorld* world = eng::PhysicsWorld::forNode(this)) {
        m_pContactListener = eng::EventListenerPhysicsContact::create();
        // The layer's own reference, given back in onExit, keeps the listener valid for the later
        // call that removes it from the physics world.
        m_pContactListener->retain();
        m_pContactListener->onContactBegin = [this](eng::PhysicsContact& contact) {
            return onContactBegin(contact);
        };
        // Like onContactBegin, this returns false: a contact serves as news of a hit, and the
        // bodies are not to push each other about.
        m_pContactListener->onContactPreSolve = [](eng::PhysicsContact&, eng::PhysicsContactPreSolve& solve) {
            solve.ignore();
            eng::log(eng::Debug, "GameLayer", "%s", "碰撞处理");
            return false;
        };
        world->addContactListener(m_pContactListener);
    }

    if (GameMessage* message = GameDataMgr::getInstance()->getGameMessage()) message->setLayer(this);
    playSceneMusic(GameDataMgr::getInstance()->getGameScene().cbSceneIndex + 1);

    m_pKeyListener = eng::EventListenerKeyboard::create();
    m_pKeyListener->onKeyReleased = [this](eng::EventKeyboard::KeyCode key, eng::Event*) {
        if (key == eng::EventKeyboard::KeyCode::KEY_BACK) onBackKey();
    };
    events->addEventListenerWithSceneGraphPriority(m_pKeyListener, this);

    // The player stood up while the fade from the loading scene ran, and nobody heard of it: there is
    // no game here. Not from inside the scene change that is ending now.
    if (!session->m_bStartGame) scheduleOnce([this](float) { eventLeaveGame(); }, 0, "stoodup");
}

void GameLayer::playSceneMusic(int number) {
    char music[48];
    std::snprintf(music, sizeof music, "sound_res/MUSIC_BACK_0%d.ogg", number);
    eng::AudioEngine::getInstance()->playBackgroundMusic(music, true);
}

void GameLayer::onExit() {
    eng::AudioEngine::getInstance()->playBackgroundMusic("sound_res/LOAD_BACK.ogg", true);
    eng::EventDispatcher* events = eng::Director::getInstance()->getEventDispatcher();
    for (eng::EventListenerCustom* listener : m_customListeners)
        events->removeEventListener(listener);
    m_customListeners.clear();
    // Clearing the pointer afterwards keeps a repeated onExit from removing the same listener
    // twice.
    if (m_pKeyListener) events->removeEventListener(m_pKeyListener);
    m_pKeyListener = nullptr;

    GameDataMgr* game = GameDataMgr::getInstance();
    // Compared before endGame runs, so that call cannot alter the answer. A layer built for game 4
    // that leaves when game 5 is current gets false and leaves the shared flag and caches alone.
    const bool stillCurrent = game->currentGame() == m_nGame;
    // The dispatcher may outlive this layer when someone else holds it: it must not call a layer gone.
    if (GameMessage* message = game->getGameMessage(); message && message->getLayer() == this)
        message->setLayer(nullptr);
    game->endGame(m_nGame);
    if (m_pContactListener) {
        if (eng::PhysicsWorld* world = eng::PhysicsWorld::forNode(this))
            world->removeContactListener(m_pContactListener);
        m_pContactListener->release();
        m_pContactListener = nullptr;
    }
    // Each tip in the list carries a reference that is given back here.
    for (eng::Node* tip : m_tips)
        tip->release();
    m_tips.clear();
    // The marker hangs on a fish, not on this layer, so it has to be taken off separately. The
    // reference held here keeps it valid even if that fish has gone already.
    if (m_pLockMarker) {
        m_pLockMarker->removeFromParent();
        m_pLockMarker->release();
        m_pLockMarker = nullptr;
    }
    // Coins still flying and shots still queued will not be shown: the wallets show them now.
    HallDataMgr::getInstance()->landAllWallets();
    // A later game, whose loading scene has begun while this one faded out, keeps its flag and the
    // animations it may have built already.
    if (stillCurrent) {
        HallDataMgr::getInstance()->m_bStartGame = false;
        // The order matters: animations hold sprite frames and frames hold textures, so each cache
        // can free only what the one before it has let go.
        eng::AnimationCache::getInstance()->removeAllAnimations();
        eng::SpriteFrameCache::getInstance()->removeUnusedSpriteFrames();
        eng::TextureCache::getInstance()->removeUnusedTextures();
    }
    eng::Layer::onExit();
}

void GameLayer::eventLeaveGame() {
    // The leave event and the delayed check for a player who stood up can both arrive here; the
    // flag lets only the first start a scene change while the fade runs.
    if (m_bLeaving) return;
    m_bLeaving = true;
    if (eng::Scene* tables = GameDataMgr::getInstance()->createTableScene())
        eng::Director::getInstance()->replaceScene(eng::TransitionFade::create(kFade, tables));
    else
        eng::log(eng::Warn, "GameLayer", "no table list to go back to");
}

void GameLayer::eventScoreChange() {
    eng::Label* score = getScoreLabel();
    if (!score) return;
    const std::string text = scoreText(HallDataMgr::getInstance()->ownCoins());
    // The label is set only when the text differs, so a wallet event that leaves the shown figure
    // unchanged costs no new layout.
    if (score->getString() != text) score->setString(text);
}

// Redraws from the flags and does not change them, so whoever switches a mode sets its flag before
// calling this or sending the event.
void GameLayer::eventAutoChange() {
    setAutoShoot(true);
    setAutoLock(true);
    showLockMarker();
}

// --- the frame ---

void GameLayer::update(float dt) {
    (void)dt;
    // The order lets a fish that enters the sea in this frame be chosen as the target at once, and
    // lets the marker move to the new target in the same frame.
    bringFishOn();
    keepLockTarget();
    showLockMarker();
}

void GameLayer::bringFishOn() {
    GameDataMgr* game = GameDataMgr::getInstance();
    // The due fish are gathered first because erasing them from the map inside the loop would
    // break its iteration. At most kFishPerFrame enter in one frame, which spreads the work; the
    // rest wait for the next frame, and a late fish starts further along its path.
    std::vector<Fish*> due;
    for (auto& [index, fish] : game->m_waitFishes) {
        if (!fish->isCanAddtoScene()) continue;
        due.push_back(fish);
        if (due.size() == kFishPerFrame) break;
    }
    for (Fish* fish : due) {
        // The pending map's reference moves to the live map; the fish layer adds its own.
        game->m_waitFishes.erase(fish->getFishIndex());
        fish->initAnim();
        // The type is the drawing order, and a king or bomb fish gets one more: a king of type 5
        // gets 6 and is drawn above the plain fish of type 5.
        const int order = fish->getFishType() + ((fish->isKing() || fish->isBomb()) ? 1 : 0);
        m_pFishLayer->addChild(fish, order);
        // Needs the fish to be in the fish layer already, because its glow is placed beside it
        // there.
        fish->initphysicsBody();
        GameDataMgr::putFish(game->m_fishList, fish);
        // Gives back the reference that came with the fish from the waiting map. It comes last, so
        // the fish is held throughout the move.
        fish->release();
    }
}

// Works only while the lock is on. Without a target it asks selectMaxFish for one; with a target
// it keeps it as long as the fish is in the live map and its position is on screen, and otherwise
// asks again. If the answer is kNoFish, the next frame tries anew.
void GameLayer::keepLockTarget() {
    GameDataMgr* game = GameDataMgr::getInstance();
    if (!game->m_bAutoLock) return;
    if (game->m_nLockFishIndex == GameDataMgr::kNoFish) {
        game->m_nLockFishIndex = game->selectMaxFish();
        return;
    }
    const auto live = game->m_fishList.find(game->m_nLockFishIndex);
    if (live == game->m_fishList.end() ||
        !onScreen(live->second->getPosition(), eng::Director::getInstance()->getVisibleSize()))
        game->m_nLockFishIndex = game->selectMaxFish();
}

eng::Node* GameLayer::getLockMarker() const {
    return m_pLockMarker;
}

// Safe to repeat every frame: it leaves early when the marker is already on the target, so the
// pulse is not restarted each time. With the lock off or the target no longer live, the marker is
// taken off but kept for the next fish.
void GameLayer::showLockMarker() {
    GameDataMgr* game = GameDataMgr::getInstance();
    Fish* target = nullptr;
    if (game->m_bAutoLock) {
        const auto live = game->m_fishList.find(game->m_nLockFishIndex);
        if (live != game->m_fishList.end()) target = live->second;
    }
    if (!target) {
        if (m_pLockMarker && m_pLockMarker->getParent()) m_pLockMarker->removeFromParent();
        return;
    }
    if (m_pLockMarker && m_pLockMarker->getParent() == target) return;
    if (!m_pLockMarker) {
        m_pLockMarker = eng::Sprite::create(kLockMarkerPicture);
        if (!m_pLockMarker) return;
        // The marker moves from fish to fish and is at times without a parent, so the layer's own
        // reference has to keep it alive in between.
        m_pLockMarker->retain();
    }
    // A child of the fish follows it in the same frame, wherever the fish layer is turned, and leaves the
    // sea with it.
    m_pLockMarker->removeFromParent();
    const eng::Size fish = target->getContentSize();
    const float markerWidth = m_pLockMarker->getContentSize().width;
    // About as wide as the fish is long and broad together, but never lost on a small fish nor
    // covering the sea around a whale.
    const float across = std::clamp((fish.width + fish.height) / 2, kLockMarkerMin, kLockMarkerMax);
    // For a fish of 200 by 80 the width is (200 + 80) / 2 = 140, within the limits, and a marker
    // picture 100 wide gets scale 1.4. A fish of 60 by 40 would give 50 and is raised to 72; one
    // of 600 by 300 would give 450 and is held at 160.
    const float scale = markerWidth > 0 ? across / markerWidth : 1;
    m_pLockMarker->setScale(scale);
    m_pLockMarker->setPosition(eng::Vec2(fish.width / 2, fish.height / 2));
    target->addChild(m_pLockMarker, kZLockMarker, kTagLockMarker);
    m_pLockMarker->runAction(eng::RepeatForever::create(eng::Sequence::create(
        eng::ScaleTo::create(kLockPulse, scale * 1.15f), eng::ScaleTo::create(kLockPulse, scale))));
}

// The bullet can be either side of the contact, so both tags are tried. Here a hit only opens nets
// and removes bullets; nothing is done to the fish.
bool GameLayer::onContactBegin(eng::PhysicsContact& contact) {
    eng::Node* a = contact.getNodeA();
    eng::Node* b = contact.getNodeB();
    Bullet* bullet = nullptr;
    if (a && a->getTag() == Bullet::kTag)
        bullet = dynamic_cast<Bullet*>(a);
    else if (b && b->getTag() == Bullet::kTag)
        bullet = dynamic_cast<Bullet*>(b);
    if (!bullet) return false;
    // The pair goes together; a twin already gone has opened its own net.
    Bullet* twin = bullet->getBbullet();
    // Having a parent means the bullet is still in the sea. One bullet can touch several fish at
    // once, and this test keeps later contacts from opening a second net.
    if (twin && twin->getParent()) {
        twin->fallingnet();
        twin->removeFromParent();
    }
    if (bullet->getParent()) {
        // The net is opened before the removal, because losing its parent may destroy the bullet.
        bullet->fallingnet();
        bullet->removeFromParent();
    }
    return false;
}

// --- the game commands ---

void GameLayer::messageFire(const CMD_S_Fire& fire) {
    // Own shots are on screen already.
    if (fire.wChairID == HallDataMgr::getInstance()->m_wChairID) return;
    if (!m_pCannonLayer) return;
    // The chair number selects the cannon; a chair without one is passed over.
    if (Cannon* cannon = m_pCannonLayer->getCannonbypos(fire.wChairID)) cannon->shoot(fire);
}

void GameLayer::messageFastMove() {
    GameDataMgr* game = GameDataMgr::getInstance();
    // Fish not shown yet are dropped outright; only those already in the sea swim off.
    GameDataMgr::clearFishes(game->m_waitFishes);
    // Each fish is kept alive by the fish layer while it swims off.
    std::vector<Fish*> live;
    // Works on a copy because setFastMove takes the fish out of the live map, which would upset a
    // loop over that map. The extra references keep each fish valid until the last loop has
    // finished with it.
    for (auto& [index, fish] : game->m_fishList)
        live.push_back(fish);
    for (Fish* fish : live)
        fish->retain();
    for (Fish* fish : live)
        fish->setFastMove();
    // Clears whatever is still in the map after the fish have taken themselves out.
    GameDataMgr::clearFishes(game->m_fishList);
    for (Fish* fish : live)
        fish->release();
    if (Cannon* own = ownCannon()) own->fastDeal();
}

void GameLayer::messageGameScene() {
    showBet();
}

void GameLayer::messageExchangeScene(int scene) {
    if (eng::Node* old = getChildByTag(kTagBackground)) {
        // The new tag frees kTagBackground for the new picture, so the next change finds that one
        // and not the sprite still fading away.
        old->setTag(kTagOldBackground);
        old->runAction(
            eng::Sequence::create(eng::FadeTo::create(kOldBackgroundFade, 0), eng::RemoveSelf::create()));
        // A sea runs for hours: a background nobody shows any more leaves memory once its sprite has
        // gone, or every scene would stay loaded.
        const std::string picture = backgroundOf(GameDataMgr::getInstance()->sceneData().cbSceneIndex);
        // Runs on the layer because the old sprite removes itself after 2.5 s and would take its
        // actions with it. The check comes at 3 s, when that sprite has gone. The file name is
        // captured by value and was read before the scene index is overwritten below.
        runAction(eng::Sequence::create(eng::DelayTime::create(kOldBackgroundFade + 0.5f),
                                        eng::CallFunc::create([picture] {
                                            eng::TextureCache* cache = eng::TextureCache::getInstance();
                                            eng::Texture2D* t = cache->getTextureForKey(picture);
                                            // A count of one means that only the cache still holds
                                            // the picture. If the sea has changed back to this
                                            // scene meanwhile, its sprite holds another reference
                                            // and the texture stays.
                                            if (t && t->getReferenceCount() == 1) cache->removeTexture(t);
                                        })));
    }
    GameDataMgr::getInstance()->sceneData().cbSceneIndex = static_cast<uint8_t>(scene);
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    if (eng::Sprite* bg = eng::Sprite::create(backgroundOf(scene))) {
        bg->setPosition(eng::Vec2(visible.width / 2, visible.height / 2));
        // Starts invisible and takes 5 s to appear, twice as long as the old picture takes to
        // fade, so the two blend into each other.
        bg->setOpacity(0);
        addChild(bg, 0, kTagBackground);
        bg->runAction(eng::FadeTo::create(kNewBackgroundFade, 255));
    }
    playSceneMusic(scene);
    eng::AudioEngine::getInstance()->playEffect("sound_res/CHANGE_SCENE.ogg");
}
