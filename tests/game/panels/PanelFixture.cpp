/*
 * Gives each panel test a silent sound backend, an empty user table and known sound options, and
 * empties the table again afterwards. The session is one shared HallDataMgr, so a record from
 * addOwnUser would otherwise outlive its test. Panels are put on layers from host.
 */
#include "PanelFixture.h"

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/UserData.h"
#include "engine/2d/Scale9Sprite.h"
#include "engine/2d/Sprite.h"
#include "engine/audio/NullAudio.h"
#include "engine/renderer/TextureCache.h"
#include "engine/ui/Button.h"

namespace gametest {

void PanelTest::SetUp() {
    GameTest::SetUp();
    audio = eng::NullAudio::install();
    HallDataMgr* s = HallDataMgr::getInstance();
    clearUsers();
    s->m_dwUserID = kOwnUserID;
    s->m_fOptionMusic = 60;
    s->m_fOptionSound = 40;
    s->m_bOptionMute = false;
}

void PanelTest::TearDown() {
    clearUsers();
    GameTest::TearDown();
}

UserData* PanelTest::addOwnUser(uint16_t chair, int64_t coins) {
    UserData* own = HallDataMgr::getInstance()->getOrAddUserData(kOwnUserID);
    own->m_head.dwUserID = kOwnUserID;
    own->m_head.wTableID = HallDataMgr::getInstance()->m_wTableID;
    own->m_head.wChairID = chair;
    own->m_head.cbUserStatus = 5; // playing
    own->m_head.lScore = coins;
    // The wallet is told the same coins as the record, so both sources agree.
    HallDataMgr::getInstance()->wallet(own->getUserID()).report(coins);
    return own;
}

eng::Node* PanelTest::host() {
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    // A scene is made only when none runs; the layer is new on each call.
    if (!scene) scene = runScene();
    eng::Layer* layer = eng::Layer::create();
    scene->addChild(layer);
    return layer;
}

bool PanelTest::shows(eng::Node* node, const std::string& picture) {
    // Pictures are compared by texture pointer, which relies on the cache returning one texture
    // per name.
    eng::Texture2D* wanted = eng::TextureCache::getInstance()->addImage(picture);
    if (!node || !wanted) return false;
    if (auto* button = dynamic_cast<eng::ui::Button*>(node))
        return button->getRendererNormal() && button->getRendererNormal()->getTexture() == wanted;
    if (auto* sprite = dynamic_cast<eng::Sprite*>(node)) return sprite->getTexture() == wanted;
    return false;
}

} // namespace gametest
