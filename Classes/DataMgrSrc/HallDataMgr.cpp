/*
 * Holds the session's data and moves it between memory, the engine's key-value store and the audio
 * engine. The settings table drives the options: the constructor gives each saved field its start
 * value, readConfig replaces it with the checked stored one and saveConfig writes it back. Room
 * records are owned outright, while users, face pictures and the popup are held by one reference
 * each, given back on replacement or clearing. Nothing is read from the store until one of the two
 * save methods has set the mark there.
 */
#include "DataMgrSrc/HallDataMgr.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "base/FromChars.h"
#include "app/SettingsTable.h"
#include "common/ModeLayer.h"
#include "common/ProtectedText.h"
#include "engine/2d/Scene.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/UserDefault.h"
#include "engine/renderer/Texture2D.h"
#include "net/ReadReply.h"

namespace {

// Local z-order of the popup in the running scene: above every panel.
constexpr int kPopupZOrder = 15;
// 1 once anything was saved; until then nothing else is read.
constexpr const char* kSavedMarkKey = "load_run";

template <typename T> T parsed(const char* text) {
    if constexpr (std::is_same_v<T, bool>) {
        // Only the exact word "true" counts; "True" or "1" reads as false.
        return std::strcmp(text, "true") == 0;
    } else {
        T v{};
        eng::fromChars(text, text + std::strlen(text), v);
        return v;
    }
}

std::string asText(bool v) {
    return v ? "true" : "false";
}
std::string asText(int v) {
    return std::to_string(v);
}
std::string asText(float v) {
    char buf[32];
    // %g drops trailing zeros and keeps six significant digits, so 50.0 becomes "50".
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

// Calls `f(field, value)` with the session field of a saved option and the value as its type, the
// option's `start` or (when `missing`) its value for a missing key.
template <typename F> void withField(HallDataMgr& s, const SettingDef& def, bool missing, F&& f) {
    // The start text is used only when `missing` is false and the option has one; otherwise the
    // plain value text applies.
    const char* text = missing || !def.start ? def.value : def.start;
    // The target is a variant of accessor functions, and the one it holds decides how the text is
    // parsed. Each accessor returns a reference, so `f` works on the session's own field and can
    // write it.
    if (auto flag = std::get_if<bool& (*)(HallDataMgr&)>(&def.target))
        f((*flag)(s), parsed<bool>(text));
    else if (auto number = std::get_if<int32_t& (*)(HallDataMgr&)>(&def.target))
        f((*number)(s), parsed<int32_t>(text));
    else if (auto word = std::get_if<uint16_t& (*)(HallDataMgr&)>(&def.target))
        f((*word)(s), parsed<uint16_t>(text));
    else if (auto real = std::get_if<float& (*)(HallDataMgr&)>(&def.target))
        f((*real)(s), parsed<float>(text));
}

// The read and write overloads let the generic lambdas below pick the store call by the type of
// the field.
bool read(eng::UserDefault* store, const std::string& key, bool missing) {
    return store->getBoolForKey(key, missing);
}
int read(eng::UserDefault* store, const std::string& key, int missing) {
    return store->getIntegerForKey(key, missing);
}
float read(eng::UserDefault* store, const std::string& key, float missing) {
    return store->getFloatForKey(key, missing);
}
void write(eng::UserDefault* store, const std::string& key, bool v) {
    store->setBoolForKey(key, v);
}
void write(eng::UserDefault* store, const std::string& key, int v) {
    store->setIntegerForKey(key, v);
}
void write(eng::UserDefault* store, const std::string& key, float v) {
    store->setFloatForKey(key, v);
}

// 16-bit fields are kept as integers and cut to 16 bits when read.
template <typename T> using Stored = std::conditional_t<std::is_same_v<T, uint16_t>, int, T>;

} // namespace

HallDataMgr* HallDataMgr::getInstance() {
    static HallDataMgr* instance = new HallDataMgr();
    return instance;
}

HallDataMgr::HallDataMgr() {
    resetLevelData();
    // Options that are not saved are skipped here and keep the initialisers of the class.
    for (const SettingDef& def : settingsTable())
        if (def.saved()) withField(*this, def, false, [](auto& field, auto start) { field = start; });
}

void HallDataMgr::resetLevelData() {
    setLevelRecord(lobbymsg::LevelInfoReply{}); // zero but for the experience needed, 1
}

lobbymsg::LevelInfoReply HallDataMgr::levelRecord() const {
    // Decoded anew on each call, so the bytes in m_levelData are the only copy and nothing can get
    // out of step with them.
    if (auto level = readReply(lobbymsg::kLevelInfoReply, m_levelData, sizeof m_levelData)) return *level;
    return {};
}

void HallDataMgr::setLevelRecord(const lobbymsg::LevelInfoReply& level) {
    const std::vector<uint8_t> bytes = wire::write(lobbymsg::kLevelInfoReply, level);
    // The smaller of the two sizes keeps the copy inside m_levelData however long the encoded
    // record is.
    std::copy_n(bytes.begin(), std::min(bytes.size(), sizeof m_levelData), m_levelData);
}

uint32_t HallDataMgr::levelExperienceNeeded() const {
    return levelRecord().experienceNeeded;
}

void HallDataMgr::readConfig() {
    auto* store = eng::UserDefault::getInstance();
    // Before the first save the fields keep the start values from the constructor. Afterwards a
    // key absent from the store reads as the option's value text, which may differ from its start
    // text.
    if (store->getIntegerForKey(kSavedMarkKey, 0) == 0) return;
    for (const SettingDef& def : settingsTable()) {
        if (!def.saved()) continue;
        withField(*this, def, true, [&](auto& field, auto missing) {
            using T = std::remove_reference_t<decltype(field)>;
            // A 16-bit option is read and checked as a full int and cut only once accepted. A
            // stored 70000 is therefore judged as 70000, not as the 4464 it would be cut to.
            const auto value = read(store, def.key, static_cast<Stored<T>>(missing));
            std::string text = asText(value), why;
            if (checkSettingValue(def, text, why)) {
                field = static_cast<T>(value);
            } else {
                eng::log(eng::Warn, "HallDataMgr", "saved option %s %s refused: %s; it reads as %s", def.key,
                         text.c_str(), why.c_str(), def.value);
                field = missing;
            }
        });
    }
    // The audio engine keeps volumes of its own, so changed fields are not heard until they are
    // applied.
    applySoundSettings();
}

void HallDataMgr::applySoundSettings() {
    auto* audio = eng::AudioEngine::getInstance();
    // Muting leaves the two volume fields alone, so calling this again with mute off brings the
    // old volumes back.
    if (m_bOptionMute) {
        audio->setBackgroundMusicVolume(0);
        audio->setEffectsVolume(0);
    } else {
        // The fields are percentages and the engine is given fractions: 50 becomes 0.5.
        audio->setBackgroundMusicVolume(m_fOptionMusic / 100.0f);
        audio->setEffectsVolume(m_fOptionSound / 100.0f);
    }
}

void HallDataMgr::saveConfig() {
    auto* store = eng::UserDefault::getInstance();
    // Without this mark readConfig and readTablepass return before they look at any other key.
    store->setIntegerForKey(kSavedMarkKey, 1);
    for (const SettingDef& def : settingsTable()) {
        if (!def.saved()) continue;
        withField(*this, def, true, [&](auto& field, auto) {
            using T = std::remove_reference_t<decltype(field)>;
            // The store calls used here take bool, int and float, so a 16-bit field is widened to
            // int, matching how readConfig reads it.
            write(store, def.key, static_cast<Stored<T>>(field));
        });
    }
    store->flush();
}

std::string HallDataMgr::tablePassKey() const {
    char key[64];
    // User 42 gets "User_42_enterpass". The key follows m_dwUserID, so the ID must be set before
    // the password is read or saved. IDs above 2147483647 appear as negative numbers, the same way
    // on reading and saving.
    std::snprintf(key, sizeof key, "User_%d_enterpass", static_cast<int>(m_dwUserID));
    return key;
}

void HallDataMgr::readTablepass() {
    auto* store = eng::UserDefault::getInstance();
    if (store->getIntegerForKey(kSavedMarkKey, 0) == 0) return;
    const std::string key = tablePassKey();
    const std::string stored = store->getStringForKey(key, "");
    std::string plain;
    QVUnprotectText(stored, plain); // a failure is logged and reads as no password
    m_pAccountData.m_TablePass = plain;
    // Once rewritten, the entry no longer passes this test, so later reads leave the store alone.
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
    // The mark also opens readConfig, which then takes the value text for options that were never
    // stored.
    store->setIntegerForKey(kSavedMarkKey, 1);
    std::string stored;
    // An empty text skips the protection and overwrites the earlier entry, which is how a password
    // is forgotten. Only the store changes here; m_TablePass keeps what it had.
    if (!text.empty()) {
        stored = QVProtectText(text);
        if (stored.empty()) {
            // Never fall back to the clear text; the password is simply not remembered.
            eng::log(eng::Warn, "HallDataMgr", "table password not saved: it cannot be protected");
            // An earlier entry stays as it was; the flush still carries the mark set above.
            store->flush();
            return;
        }
    }
    store->setStringForKey(tablePassKey(), stored);
    store->flush();
}

void HallDataMgr::roomlistclear() {
    // The list owns its records, so a pointer taken from it earlier is invalid after this call.
    for (tagGameServer* record : m_roomList)
        delete record;
    m_roomList.clear();
    m_roomList.shrink_to_fit();
}

UserData* HallDataMgr::getUserData(uint32_t userID) const {
    // IDs are cast to int as map keys. The insertion uses the same cast, so IDs above the int
    // range still find their entry.
    auto it = m_UserList.find(static_cast<int>(userID));
    return it == m_UserList.end() ? nullptr : it->second;
}

UserData* HallDataMgr::getOrAddUserData(uint32_t userID) {
    if (UserData* user = getUserData(userID)) return user;
    // Tested after the lookup, so users already in a full table are still returned.
    if (m_UserList.size() >= kMaxUsers) {
        // Once per room: a server that keeps sending new users must not flood the log either.
        if (!m_bUserListFull)
            eng::log(eng::Warn, "HallDataMgr", "user table full (%zu users): user %u and later ones not kept",
                     kMaxUsers, userID);
        m_bUserListFull = true;
        return nullptr;
    }
    UserData* user = UserData::create();
    // This reference belongs to the map and is given back by clearUserList.
    user->retain();
    user->m_head.dwUserID = userID;
    m_UserList[static_cast<int>(userID)] = user;
    return user;
}

void HallDataMgr::clearUserList() {
    std::map<int, UserData*> gone;
    // Swapped out first, so that code run by a release finds the list already empty instead of
    // half cleared.
    gone.swap(m_UserList);
    // Lets a full table be logged again for the next room.
    m_bUserListFull = false;
    for (auto& [id, user] : gone)
        user->release();
}

eng::Texture2D* HallDataMgr::getHeadTexture(uint32_t userID) const {
    auto it = m_Headlist.find(static_cast<int>(userID));
    return it == m_Headlist.end() ? nullptr : it->second;
}

void HallDataMgr::setHeadTexture(uint32_t userID, eng::Texture2D* texture) {
    if (!texture) return;
    // Retained before the old picture is released, because both may be the same texture. A null
    // texture never gets this far, so it does not remove a cached picture.
    texture->retain();
    eng::Texture2D*& slot = m_Headlist[static_cast<int>(userID)];
    if (slot) slot->release();
    slot = texture;
}

void HallDataMgr::clearHeadTextures() {
    std::map<int, eng::Texture2D*> gone;
    gone.swap(m_Headlist);
    for (auto& [key, texture] : gone)
        if (texture) texture->release();
}

ModeLayer* HallDataMgr::AddpopLayer(const std::string& title, const std::string& text, int type) {
    if (m_popLayer) {
        ModeLayer* old = m_popLayer;
        // Cleared before the popup is taken down, so code that runs during its removal does not
        // find it as the current one.
        m_popLayer = nullptr;
        // Above 1 the running scene still holds it; exactly 1 means it already took itself off.
        if (old->getReferenceCount() > 1 && old->getParent()) old->removeFromParent();
        old->release();
    }
    if (type == MODE_CLOSE) return nullptr;
    ModeLayer* layer = ModeLayer::createBytype(title, text, type);
    // By now the previous popup is gone, so a type that yields no layer leaves none on screen.
    if (!layer) return nullptr;
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    if (scene)
        scene->addChild(layer, kPopupZOrder);
    else
        eng::log(eng::Warn, "HallDataMgr", "popup shown with no running scene");
    // A reference apart from the scene's: m_popLayer stays valid even when the popup takes itself
    // off, until the next call here releases it.
    layer->retain();
    m_popLayer = layer;
    return layer;
}
