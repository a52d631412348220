#include "DataMgrSrc/HallDataMgr.h"

#include <cstdio>
#include <cstring>

#include "common/ModeLayer.h"
#include "common/ProtectedText.h"
#include "engine/2d/Scene.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/UserDefault.h"
#include "engine/renderer/Texture2D.h"

namespace {

// Local z-order of the popup in the running scene: above every panel.
constexpr int kPopupZOrder = 15;

} // namespace

HallDataMgr* HallDataMgr::getInstance() {
    static HallDataMgr* instance = new HallDataMgr();
    return instance;
}

HallDataMgr::HallDataMgr() {
    resetLevelData();
}

void HallDataMgr::resetLevelData() {
    std::memset(m_levelData, 0, sizeof m_levelData);
    const uint32_t one = 1;
    std::memcpy(m_levelData + 6, &one, sizeof one);
}

uint32_t HallDataMgr::levelExperienceNeeded() const {
    uint32_t v;
    std::memcpy(&v, m_levelData + 6, sizeof v);
    return v;
}

void HallDataMgr::readConfig() {
    auto* store = eng::UserDefault::getInstance();
    if (store->getIntegerForKey("load_run", 0) == 0) return;
    m_bRemember = store->getBoolForKey("load_remember", false);
    m_bAutomatic = store->getBoolForKey("load_autoload", false);
    m_bcancel = store->getBoolForKey("load_cancel", false);
    m_bOptionShake = store->getBoolForKey("opt_shake", false);
    m_bOptionMute = store->getBoolForKey("opt_mute", false);
    m_loadtype = store->getIntegerForKey("load_type", 0);
    m_wCustomID = static_cast<uint16_t>(store->getIntegerForKey("user_customid", 0));
    m_wFaceID = static_cast<uint16_t>(store->getIntegerForKey("user_faceid", 0));
    m_fOptionMusic = store->getFloatForKey("opt_music", 0.0f);
    m_fOptionSound = store->getFloatForKey("opt_sound", 0.0f);
    applySoundSettings();
}

void HallDataMgr::applySoundSettings() {
    auto* audio = eng::AudioEngine::getInstance();
    if (m_bOptionMute) {
        audio->setBackgroundMusicVolume(0);
        audio->setEffectsVolume(0);
    } else {
        audio->setBackgroundMusicVolume(m_fOptionMusic / 100.0f);
        audio->setEffectsVolume(m_fOptionSound / 100.0f);
    }
}

void HallDataMgr::saveConfig() {
    auto* store = eng::UserDefault::getInstance();
    store->setIntegerForKey("load_run", 1);
    store->setBoolForKey("load_remember", m_bRemember);
    store->setBoolForKey("load_autoload", m_bAutomatic);
    store->setBoolForKey("load_cancel", m_bcancel);
    store->setBoolForKey("opt_shake", m_bOptionShake);
    store->setBoolForKey("opt_mute", m_bOptionMute);
    store->setIntegerForKey("load_type", m_loadtype);
    store->setIntegerForKey("user_faceid", m_wFaceID);
    store->setIntegerForKey("user_customid", m_wCustomID);
    store->setFloatForKey("opt_music", m_fOptionMusic);
    store->setFloatForKey("opt_sound", m_fOptionSound);
    store->flush();
}

std::string HallDataMgr::tablePassKey() const {
    char key[64];
    std::snprintf(key, sizeof key, "User_%d_enterpass", static_cast<int>(m_dwUserID));
    return key;
}

void HallDataMgr::readTablepass() {
    auto* store = eng::UserDefault::getInstance();
    if (store->getIntegerForKey("load_run", 0) == 0) return;
    const std::string key = tablePassKey();
    const std::string stored = store->getStringForKey(key, "");
    std::string plain;
    QVUnprotectText(stored, plain); // a failure is logged and reads as no password
    m_pAccountData.m_TablePass = plain;
    if (!stored.empty() && !QVIsProtectedText(stored)) {
        // Left in the clear by an earlier installation: keep it protected from now on.
        const std::string protectedValue = QVProtectText(plain);
        if (!protectedValue.empty()) {
            store->setStringForKey(key, protectedValue);
            store->flush();
        }
    }
}

void HallDataMgr::saveTablepass(const std::string& text) {
    auto* store = eng::UserDefault::getInstance();
    store->setIntegerForKey("load_run", 1);
    std::string stored;
    if (!text.empty()) {
        stored = QVProtectText(text);
        if (stored.empty()) {
            // Never fall back to the clear text; the password is simply not remembered.
            eng::log("table password not saved: it cannot be protected");
            store->flush();
            return;
        }
    }
    store->setStringForKey(tablePassKey(), stored);
    store->flush();
}

void HallDataMgr::roomlistclear() {
    for (tagGameServer* record : m_roomList)
        delete record;
    m_roomList.clear();
    m_roomList.shrink_to_fit();
}

UserData* HallDataMgr::getUserData(uint32_t userID) const {
    auto it = m_UserList.find(static_cast<int>(userID));
    return it == m_UserList.end() ? nullptr : it->second;
}

UserData* HallDataMgr::getOrAddUserData(uint32_t userID) {
    if (UserData* user = getUserData(userID)) return user;
    UserData* user = UserData::create();
    user->retain();
    user->m_head.dwUserID = userID;
    m_UserList[static_cast<int>(userID)] = user;
    return user;
}

eng::Texture2D* HallDataMgr::getHeadTexture(uint32_t userID) const {
    auto it = m_Headlist.find(static_cast<int>(userID));
    return it == m_Headlist.end() ? nullptr : it->second;
}

void HallDataMgr::setHeadTexture(uint32_t userID, eng::Texture2D* texture) {
    if (!texture) return;
    texture->retain();
    eng::Texture2D*& slot = m_Headlist[static_cast<int>(userID)];
    if (slot) slot->release();
    slot = texture;
}

ModeLayer* HallDataMgr::AddpopLayer(const std::string& title, const std::string& text, int type) {
    if (m_popLayer) {
        ModeLayer* old = m_popLayer;
        m_popLayer = nullptr;
        // Above 1 the running scene still holds it; exactly 1 means it already took itself off.
        if (old->getReferenceCount() > 1 && old->getParent()) old->removeFromParent();
        old->release();
    }
    if (type == MODE_CLOSE) return nullptr;
    ModeLayer* layer = ModeLayer::createBytype(title, text, type);
    if (!layer) return nullptr;
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    if (scene)
        scene->addChild(layer, kPopupZOrder);
    else
        eng::log("popup shown with no running scene");
    layer->retain();
    m_popLayer = layer;
    return layer;
}
