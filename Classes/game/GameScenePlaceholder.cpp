/*
 * Shows a background with a quit button and leads back to the table list. The button and the back
 * key go through leaveGame, which sends the request first; the server's leave event goes straight
 * to returnToTables, since the seat is already given up. Whichever comes first sets m_bLeaving,
 * and later ones do nothing. Both listeners exist from onEnter to onExit.
 */
#include "game/GameScenePlaceholder.h"

#include <cstdio>

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/UserItemDelegate.h"
#include "engine/2d/AnimationCache.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/renderer/TextureCache.h"
#include "engine/ui/Button.h"
#include "lobby/DeskLayer.h"

namespace {
constexpr float kFade = 0.3f;
} // namespace

eng::Scene* GameScenePlaceholder::createScene() {
    eng::Scene* scene = eng::Scene::create();
    if (GameScenePlaceholder* layer = create()) scene->addChild(layer, 0, kLayerTag);
    return scene;
}

GameScenePlaceholder* GameScenePlaceholder::create() {
    auto* layer = new GameScenePlaceholder();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool GameScenePlaceholder::init() {
    if (!eng::Layer::init()) return false;
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    char background[48];
    // Scene index 3 gives game_res/game_bg_3.png. The fixed text takes 21 characters, so 48 bytes
    // hold it with any int.
    std::snprintf(background, sizeof background, "game_res/game_bg_%d.png",
                  GameDataMgr::getInstance()->getGameScene().cbSceneIndex);
    if (eng::Sprite* bg = eng::Sprite::create(background)) {
        bg->setPosition(eng::Vec2(visible.width / 2, visible.height / 2));
        addChild(bg, 0, kTagBackground);
    }
    eng::ui::Button* quit =
        eng::ui::Button::create("game_res/bt_quit_game_0.png", "game_res/bt_quit_game_1.png");
    quit->setPosition(eng::Vec2(visible.width - 120, visible.height - 50));
    quit->addTouchEventListener([this](eng::Ref*, eng::ui::Widget::TouchEventType type) {
        if (type == eng::ui::Widget::TouchEventType::ENDED) leaveGame();
    });
    addChild(quit, 1, kTagQuit);
    return true;
}

void GameScenePlaceholder::onEnter() {
    eng::Layer::onEnter();
    eng::EventDispatcher* events = eng::Director::getInstance()->getEventDispatcher();
    // This listener is not bound to a node, unlike the key listener below, so it must be removed
    // by hand in onExit; otherwise the event would reach a destroyed layer.
    m_pLeaveListener =
        events->addCustomEventListener(kRoomLeaveGameEvent, [this](eng::EventCustom*) { returnToTables(); });
    m_pKeyListener = eng::EventListenerKeyboard::create();
    m_pKeyListener->onKeyReleased = [this](eng::EventKeyboard::KeyCode key, eng::Event*) {
        if (key == eng::EventKeyboard::KeyCode::KEY_BACK || key == eng::EventKeyboard::KeyCode::KEY_ESCAPE)
            leaveGame();
    };
    events->addEventListenerWithSceneGraphPriority(m_pKeyListener, this);
}

void GameScenePlaceholder::onExit() {
    eng::EventDispatcher* events = eng::Director::getInstance()->getEventDispatcher();
    if (m_pLeaveListener) events->removeEventListener(m_pLeaveListener);
    if (m_pKeyListener) events->removeEventListener(m_pKeyListener);
    // Cleared so that a second exit removes nothing and a new entry registers afresh.
    m_pLeaveListener = nullptr;
    m_pKeyListener = nullptr;
    eng::Layer::onExit();
}

// Does not set m_bLeaving itself: returnToTables would then return at once and the scene would
// stay.
void GameScenePlaceholder::leaveGame() {
    if (m_bLeaving) return;
    NetworkMgr::getInstance()->sendLeaveGame();
    returnToTables();
}

void GameScenePlaceholder::returnToTables() {
    if (m_bLeaving) return;
    m_bLeaving = true;
    HallDataMgr::getInstance()->m_bStartGame = false;
    GameDataMgr::getInstance()->clearGameData();
    // Animations hold their frames, and frames hold their textures. Letting go in this order makes
    // the frames unused before the next call looks for unused ones, and the textures after them.
    eng::AnimationCache::getInstance()->removeAllAnimations();
    eng::SpriteFrameCache::getInstance()->removeUnusedSpriteFrames();
    eng::TextureCache::getInstance()->removeUnusedTextures();
    // The layer still exists while the fade runs, so a leave event can arrive during it;
    // m_bLeaving then prevents a second scene change.
    eng::Director::getInstance()->replaceScene(eng::TransitionFade::create(kFade, DeskLayer::createScene()));
}
