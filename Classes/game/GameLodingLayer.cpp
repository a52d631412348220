/*
 * Loads the pictures of the game's sheets in the background behind a progress bar, then builds the
 * frame animations and fades to the game scene. init begins a game, draws the bar and asks for the
 * pictures; each answer goes to loadingCallback, which counts it, and the last one fills the
 * sprite-frame cache, then the animation cache, and ends in openGame. Standing up turns the path
 * to goToTables instead, put off until the fade into this scene is over. The picture callbacks
 * hold a bare pointer to the layer, so they must be unbound before it goes.
 */
#include "game/GameLodingLayer.h"

#include <cstdio>
#include <vector>

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/UserItemDelegate.h"
#include "common/QVHelpers.h"
#include "engine/2d/Animation.h"
#include "engine/2d/AnimationCache.h"
#include "engine/2d/ProgressTimer.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/actions/Actions.h"
#include "engine/actions/ProgressActions.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "game/GameLayer.h"

namespace {

constexpr float kFade = 0.3f;
constexpr float kBarStep = 0.5f;

// Both lists must fill all kSheetCount places: loadingCallback waits for exactly that many
// answers, and a place left empty would be a null pointer that gameRes adds to a string.
const char* const LoadingPngName[GameLodingLayer::kSheetCount] = {
    "fish_yd_0.png",  "fish_yd_1.png", "fish_tharnu_0.png", "fish_tharnu_1.png", "fish_die_0.png",
    "fish_die_1.png", "whater.png",    "bullet.png",        "fish_light.png"};
const char* const LoadintPlistName[GameLodingLayer::kSheetCount] = {
    "fish_yd_0.plist",  "fish_yd_1.plist", "fish_tharnu_0.plist", "fish_tharnu_1.plist", "fish_die_0.plist",
    "fish_die_1.plist", "whater.plist",    "bullet.plist",        "fish_light.plist"};

std::string gameRes(const char* name) {
    return std::string("game_res/") + name;
}

std::string format(const char* pattern, int a) {
    char text[96];
    std::snprintf(text, sizeof text, pattern, a);
    return text;
}
std::string format(const char* pattern, int a, int b) {
    char text[96];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

void store(std::vector<eng::SpriteFrame*>& frames, const std::string& name, float delay) {
    eng::AnimationCache::getInstance()->addAnimation(eng::Animation::createWithSpriteFrames(frames, delay, 1),
                                                     name);
}

} // namespace

void GameLodingLayer::installAsLoadingScene() {
    NetworkMgr::getInstance()->setLoadingSceneFactory([] { return createScene(); });
}

eng::Scene* GameLodingLayer::createScene() {
    eng::Scene* scene = eng::Scene::create();
    if (GameLodingLayer* layer = create()) scene->addChild(layer);
    return scene;
}

// A layer whose init fails is deleted here; one that succeeds is autoreleased, so the caller must
// add it to a parent at once, as createScene does, to keep it alive.
GameLodingLayer* GameLodingLayer::create() {
    auto* layer = new GameLodingLayer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

// Covers a layer that goes without onExit having run, for example one that was never shown.
GameLodingLayer::~GameLodingLayer() {
    unbindPictures();
}

// The pictures are asked for last, because loadingCallback works on m_pProgress and needs the bar
// to be there when the first answer comes.
bool GameLodingLayer::init() {
    if (!eng::Layer::init()) return false;
    // Fish announced and the view turned for a game given up must not reach this one.
    m_nGame = GameDataMgr::getInstance()->beginGame();
    m_nLoadedCount = 0;
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    const eng::Vec2 centre(visible.width / 2, visible.height / 2);
    for (const char* picture : {"login_res/login_bg.png", "login_res/login_logo.png"}) {
        if (eng::Sprite* s = eng::Sprite::create(picture)) {
            s->setPosition(centre);
            addChild(s);
        }
    }
    const eng::Vec2 barAt(visible.width / 2, kBarY);
    if (eng::Sprite* track = eng::Sprite::create("login_res/load_bg.png")) {
        track->setPosition(barAt);
        addChild(track);
    }
    m_pProgress = eng::ProgressTimer::create(eng::Sprite::create("login_res/load_bar.png"));
    m_pProgress->setType(eng::ProgressTimer::Type::BAR);
    // The midpoint at the left edge and a change rate along x alone make the bar grow from left to
    // right at full height.
    m_pProgress->setMidpoint(eng::Vec2(0, 0.5f));
    m_pProgress->setBarChangeRate(eng::Vec2(1, 0));
    m_pProgress->setPercentage(0);
    m_pProgress->setPosition(barAt);
    addChild(m_pProgress);
    if (eng::Sprite* light = eng::Sprite::create("login_res/load_light.png")) {
        light->setPosition(eng::Vec2(barAt.x - m_pProgress->getContentSize().width / 2, barAt.y));
        addChild(light, 1, kTagLight);
    }

    eng::TextureCache* textures = eng::TextureCache::getInstance();
    m_bRequested = true;
    for (const char* picture : LoadingPngName)
        textures->addImageAsync(gameRes(picture),
                                [this](eng::Texture2D* texture) { loadingCallback(texture); });
    scheduleUpdate();
    return true;
}

// The flag makes a second call do nothing, as when the destructor follows onExit. The paths are
// built by gameRes just as in the requests, so that they name the same pictures.
void GameLodingLayer::unbindPictures() {
    if (!m_bRequested) return;
    m_bRequested = false;
    eng::TextureCache* textures = eng::TextureCache::getInstance();
    for (const char* picture : LoadingPngName)
        textures->unbindImageAsync(gameRes(picture));
}

void GameLodingLayer::onEnter() {
    eng::Layer::onEnter();
    // From the start of the fade in: the standing report that ends the game may come at any moment.
    if (m_pLeaveListener) return;
    m_pLeaveListener =
        eng::EventListenerCustom::create(kRoomLeaveGameEvent, [this](eng::EventCustom*) { leaveToTables(); });
    // A listener with a fixed priority is not tied to a node's life, so onExit has to remove it.
    eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(m_pLeaveListener,
                                                                                          1);
}

void GameLodingLayer::onEnterTransitionDidFinish() {
    eng::Layer::onEnterTransitionDidFinish();
    m_bEntered = true;
    // A standing report between the game status and this scene's entering was told to nobody; it left
    // the in-game flag down.
    HallDataMgr* session = HallDataMgr::getInstance();
    if (!session->m_bStartGame && !m_bLeaving) {
        eng::log(eng::Info, "GameLodingLayer", "the player stood up before the game was loaded");
        m_bLeaving = true;
        m_pProgress->stopAllActions();
    }
    // Holds for a player found standing just above and for one whom leaveToTables noted during the
    // fade in.
    if (m_bLeaving) {
        // Not from inside the scene change that is ending now.
        scheduleOnce([this](float) { goToTables(); }, 0, "tables");
        return;
    }
    // Players on the upper chairs see the sea turned round, so that their cannon is at the bottom.
    if (session->m_wChairID <= 2) GameDataMgr::getInstance()->m_bViewFlipped = true;
}

// Runs for either way out, to the table list or to the game scene; m_bHandedOver tells them apart
// when it comes to ending the game.
void GameLodingLayer::onExit() {
    // A scene that leaves before the pictures are in (back to the login scene) hears no more of them.
    unbindPictures();
    if (m_pLeaveListener)
        eng::Director::getInstance()->getEventDispatcher()->removeEventListener(m_pLeaveListener);
    // Cleared so that onEnter, which skips a listener it already has, would register a new one if
    // the layer were entered again.
    m_pLeaveListener = nullptr;
    // Given up before its game scene was asked for: the game ends here. The game scene ends it otherwise.
    if (!m_bHandedOver) GameDataMgr::getInstance()->endGame(m_nGame);
    eng::Layer::onExit();
}

void GameLodingLayer::leaveToTables() {
    // Once its game scene is asked for, that scene finds the player standing when it has entered.
    if (m_bLeaving || m_bHandedOver) return;
    m_bLeaving = true;
    // This also drops the openGame call that may be waiting at the end of the bar's sequence.
    m_pProgress->stopAllActions();
    // A scene replaced while the fade into it still runs would come back when that fade ends: the
    // table list follows once this scene is in.
    if (m_bEntered) goToTables();
}

void GameLodingLayer::goToTables() {
    if (eng::Scene* tables = GameDataMgr::getInstance()->createTableScene())
        eng::Director::getInstance()->replaceScene(eng::TransitionFade::create(kFade, tables));
    else
        eng::log(eng::Warn, "GameLodingLayer", "no table list to go back to");
}

void GameLodingLayer::openGame() {
    if (m_bLeaving) return;
    // Set before the scene changes: during the fade out a standing report then no longer leads to
    // the tables from here, and onExit leaves the game running for the new scene.
    m_bHandedOver = true;
    eng::Director::getInstance()->replaceScene(eng::TransitionFade::create(kFade, GameLayer::createScene()));
}

// Moves the light to the front of the filled part each frame. With a bar 400 wide centred at x
// 500, 25 percent gives 500 - 200 + 100 = 400.
void GameLodingLayer::update(float) {
    eng::Node* light = getChildByTag(kTagLight);
    if (!light) return;
    const float width = m_pProgress->getContentSize().width;
    light->setPositionX(m_pProgress->getPositionX() - width / 2 + m_pProgress->getPercentage() / 100 * width);
}

void GameLodingLayer::loadingCallback(eng::Texture2D* texture) {
    if (!texture)
        eng::log(eng::Warn, "GameLodingLayer",
                 "GameLodingLayer: a sheet picture could not be read; its frames stay missing");
    eng::log(eng::Debug, "GameLodingLayer", "%d __%lld", texture ? static_cast<int>(texture->getName()) : 0,
             static_cast<long long>(getsystemtomillisecond()));
    // A picture that failed counts too, since the end is reached only at kSheetCount answers.
    ++m_nLoadedCount;
    if (m_bLeaving) return;
    // A step still running from the picture before would pull the bar towards its older target.
    m_pProgress->stopAllActions();
    // Ten percent per picture: the first aims at 10, the eighth at 80, the ninth at 90.
    eng::ProgressTo* step = eng::ProgressTo::create(kBarStep, static_cast<float>(m_nLoadedCount * 10));
    if (m_nLoadedCount != kSheetCount) {
        m_pProgress->runAction(step);
        return;
    }

    // The order matters: the animations look their frames up by name in the cache that
    // addSheetFrames fills.
    addSheetFrames();
    readFishAniam();
    // Set against the line logged at the top of this same call, the time here shows how long the
    // caches took to build.
    eng::log(eng::Debug, "GameLodingLayer", "%d __%lld", texture ? static_cast<int>(texture->getName()) : 0,
             static_cast<long long>(getsystemtomillisecond()));
    // The bar reaches 90 with the last sheet, then runs full, then the game scene follows.
    m_pProgress->runAction(eng::Sequence::create(step, eng::ProgressTo::create(kBarStep, 100),
                                                 eng::CallFunc::create([this] { openGame(); })));
}

void GameLodingLayer::addSheetFrames() {
    eng::SpriteFrameCache* frames = eng::SpriteFrameCache::getInstance();
    for (const char* plist : LoadintPlistName)
        frames->addSpriteFramesWithFile(gameRes(plist));
}

// The type goes into both patterns, the frame number only into the first: type 5 with count 36
// reads fish_5_yd_0.png to fish_5_yd_35.png and stores them as fish_5_yd.
void GameLodingLayer::readFishAnimation(const char* framePattern, const char* namePattern, int type,
                                        int count, float delay) {
    eng::SpriteFrameCache* cache = eng::SpriteFrameCache::getInstance();
    std::vector<eng::SpriteFrame*> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(cache->findSpriteFrame(format(framePattern, type, i)));
    store(frames, format(namePattern, type), delay);
}

void GameLodingLayer::readAnimation(const char* framePattern, const std::string& name, int count,
                                    float delay) {
    eng::SpriteFrameCache* cache = eng::SpriteFrameCache::getInstance();
    std::vector<eng::SpriteFrame*> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(cache->findSpriteFrame(format(framePattern, i)));
    store(frames, name, delay);
}

// Cuts a picture that belongs to none of the sheets, so it is loaded here at once through
// addImage. Frame i lies in row i / columns: for fishball, with 5 columns of 70 by 70, frame 7 is
// row 1, column 2 and starts at (140, 70).
void GameLodingLayer::readAnimationbyfilename(const std::string& picture, float width, float height, int rows,
                                              int columns, const std::string& name, float delay) {
    eng::Texture2D* texture = eng::TextureCache::getInstance()->addImage(picture);
    eng::Animation* animation = eng::Animation::create();
    animation->setDelayPerUnit(delay);
    animation->setLoops(1);
    if (texture) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                animation->addSpriteFrameWithTexture(texture,
                                                     eng::Rect(c * width, r * height, width, height));
    }
    eng::AnimationCache::getInstance()->addAnimation(animation, name);
}

void GameLodingLayer::readFishAniam() {
    for (int type = 0; type < 20; ++type) {
        // Type 5 has 36 frames, types 13 to 18 have 24 and the rest, type 19 included, 12; at 0.1
        // seconds a frame that is 3.6, 2.4 and 1.2 seconds.
        const int count = type == 5 ? 36 : (type >= 13 && type <= 18 ? 24 : 12);
        readFishAnimation("fish_%d_yd_%d.png", "fish_%d_yd", type, count, 0.1f);
    }
    // The loop ends at type 17 and type 19 is read on its own below; type 18 gets no die animation
    // here.
    for (int type = 0; type < 18; ++type)
        readFishAnimation("fish_%d_die_%d.png", "fish_%d_die", type, 12, 0.05f);
    readAnimation("fish_19_die_%d.png", "fish_19_die", 12, 0.05f);
    // The glow and the bomb of every fish that can be crowned or armed, up to type 12.
    for (int type = 0; type <= kLastDecoratedType; ++type)
        readFishAnimation("fish_%d_yd_light_%d.png", "fish_%d_yd_light", type, type == 5 ? 36 : 12, 0.1f);
    for (int type = 0; type < 7; ++type)
        readFishAnimation("fish_%d_die_light_%d.png", "fish_%d_die_light", type, 12, 0.1f);
    for (int type = 0; type <= kLastDecoratedType; ++type)
        readFishAnimation("fish_%d_bomb_%d.png", "fish_%d_bomb", type, 2, 0.1f);
    readAnimation("fish_btoq_yd_%d.png", "fish_btoq", 8, 0.1f);
    readAnimation("fish_qtob_yd_%d.png", "fish_qtob", 8, 0.1f);
    readAnimation("water_%d.png", "water", 12, 0.12f);
    readAnimation("fort_%d.png", "fort", 6, 0.02f);
    // Stored as fort_0, a name that does not follow from its frame names, so a lookup must use it
    // as written.
    readAnimation("fort_light_%d.png", "fort_0", 6, 0.02f);
    readAnimation("silver_coin_%d.png", "silver", 10, 0.05f);
    readAnimation("gold_coin_%d.png", "gold", 10, 0.08f);
    readAnimation("copper_coin_%d.png", "copper", 10, 0.05f);
    readAnimation("bomb_%d.png", "bomb", 15, 0.12f);
    readAnimation("bullet_%d.png", "bullet", 10, 0.12f);
    readAnimation("light_%d.png", "light", 16, 0.05f);
    readAnimationbyfilename("game_res/fish_bomb_ball.png", 70, 70, 2, 5, "fishball", 0.03f);
    readAnimationbyfilename("game_res/fish_bomb_light.png", 40, 256, 1, 6, "fishlight", 0.03f);
}
