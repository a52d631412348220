/*
 * Puts the shared managers into a known state before each game test and clears them afterwards.
 * SetUp starts the engine, points the search path at the generated art, seats the session at table
 * 3, chair 4, and empties the game. TearDown drops the connections and the game's data, lets the
 * engine fixture finish, then empties the picture caches and restores the search paths saved by
 * SetUp.
 */
#include "GameFixture.h"

#include <fish_art/ArtDir.h>

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/UserData.h"
#include "common/ModeLayer.h"
#include "engine/2d/AnimationCache.h"
#include "game/GameLodingLayer.h"
#include "lobby/DeskLayer.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/renderer/TextureCache.h"

namespace gametest {

void GameTest::SetUp() {
    EngineFixture::SetUp();
    _savedPaths = eng::FileUtils::getInstance()->getSearchPaths();
    eng::FileUtils::getInstance()->setSearchPaths({fish::buildArtDirectory()});
    HallDataMgr* s = HallDataMgr::getInstance();
    s->AddpopLayer("", "", MODE_CLOSE);
    s->m_wTableID = 3;
    s->m_wChairID = 4;
    s->m_bStartGame = true;
    NetworkMgr::getInstance()->setUserItemDelegate(nullptr);
    // As the program does at start-up.
    GameLodingLayer::installAsLoadingScene();
    GameDataMgr::getInstance()->setTableSceneFactory([] { return DeskLayer::createScene(); });
    GameDataMgr* game = GameDataMgr::getInstance();
    game->clearGameData();
    // Emptied, not received: no value of it is held.
    game->sceneData() = GameScene{};
    game->setNetColorIndex(0);
}

void GameTest::clearUsers() {
    HallDataMgr* s = HallDataMgr::getInstance();
    std::map<int, UserData*> gone;
    // The session's table is already empty when the users are released, so nothing reached from a
    // release can find a user that is on its way out.
    gone.swap(s->m_UserList);
    for (auto& [id, user] : gone)
        user->release();
}

void GameTest::TearDown() {
    HallDataMgr::getInstance()->AddpopLayer("", "", MODE_CLOSE);
    // The table list asks the login server for the player's level; nobody answers here.
    NetworkMgr::getInstance()->Disconnect(Socket_Once);
    NetworkMgr::getInstance()->Disconnect(Socket_Data);
    step();
    GameDataMgr::getInstance()->clearGameData();
    EngineFixture::TearDown();
    eng::AnimationCache::getInstance()->removeAllAnimations();
    eng::SpriteFrameCache::getInstance()->removeSpriteFrames();
    eng::TextureCache::destroyInstance();
    eng::FileUtils::getInstance()->setSearchPaths(_savedPaths);
}

} // namespace gametest
