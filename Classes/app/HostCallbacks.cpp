/*
 * Turns the host's answers into session data, engine calls and calls through a replaceable set of
 * handlers. A platform login first writes the player's identity into the HallDataMgr session and
 * then asks the handler to send the login, so the session is complete by the time the handler
 * runs. The handler set lives in one function-local static without a lock, which is why calls from
 * other threads go through post().
 */
#include "app/HostCallbacks.h"

#include <cinttypes>
#include <cstdio>

#include "DataMgrSrc/HallDataMgr.h"
#include "app/Settings.h"
#include "common/ModeLayer.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/events/EventDispatcher.h"

namespace HostCallbacks {

namespace {

Handlers& slot() {
    static Handlers h;
    return h;
}

// The part common to every platform login: the identity goes into the session with the fixed
// method-login password in place of a typed password's digest.
void takeIdentity(const std::string& account, const std::string& avatar, const std::string& nickname,
                  uint8_t gender) {
    HallDataMgr* s = HallDataMgr::getInstance();
    s->m_pAccountData.m_Accounts = account;
    s->m_pAccountData.m_Password = Settings::getInstance()->methodLoginPassword;
    s->m_bRemember = false;
    s->m_bAutomatic = false;
    s->m_pAccountData.m_Nickname = nickname;
    s->m_cbGender = gender;
    s->m_customFacePath = avatar;
    eng::log(eng::Info, "host", "帐号%s", account.c_str());
    eng::log(eng::Info, "host", "昵称%s", nickname.c_str());
}

void sendMethodLogin(int platform) {
    if (slot().sendMethodLogin)
        slot().sendMethodLogin(platform);
    else
        eng::log(eng::Warn, "host", "method login %d not sent: no network handler installed", platform);
}

} // namespace

// Replaces the whole set: a member left empty in `h` drops the handler installed before. To change
// a single one, assign it through handlers().
void setHandlers(Handlers h) {
    slot() = std::move(h);
}
Handlers& handlers() {
    return slot();
}

void post(std::function<void()> fn) {
    eng::Director::getInstance()->getScheduler()->performFunctionInMainThread(std::move(fn));
}

void platformLoginResult(int platform, const std::string& account, const std::string& avatar,
                         const std::string& nickname, int gender) {
    // Keeps the low eight bits, so 257 is stored as 1 and -1 as 255.
    takeIdentity(account, avatar, nickname, static_cast<uint8_t>(gender & 0xFF));
    sendMethodLogin(platform);
}

void sinaLoginSuccess(int64_t userID, const std::string& avatar, const std::string& nickname,
                      uint8_t gender) {
    // The longest int64_t, "-9223372036854775808", takes 20 characters and the terminator, so 32
    // bytes are enough.
    char account[32];
    std::snprintf(account, sizeof account, "%" PRId64, userID);
    takeIdentity(account, avatar, nickname, gender);
    sendMethodLogin(2);
    HallDataMgr::getInstance()->AddpopLayer("", "", MODE_WAIT);
}

void quitConfirmed() {
    eng::Director::getInstance()->end();
}

void quitDeclined() {
    eng::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(kQuitDeclinedEvent);
}

void userHeadChange(const std::vector<uint8_t>& pixels, const std::string& path) {
    // The handler gets a bare pointer without a length, so a picture below 48 * 48 * 4 = 9216
    // bytes must stop here or it would be read past its end. A refused picture also leaves the
    // stored path as it was.
    if (pixels.size() < kAvatarBytes) {
        eng::log(eng::Warn, "host", "avatar picture of %zu bytes refused: %zu needed", pixels.size(),
                 kAvatarBytes);
        return;
    }
    if (slot().sendCustomFace)
        slot().sendCustomFace(pixels.data());
    else
        eng::log(eng::Warn, "host", "avatar not sent: no network handler installed");
    HallDataMgr::getInstance()->m_customFacePath = path;
}

void changeDou(int value) {
    if (slot().changeDou)
        slot().changeDou(value);
    else
        eng::log(eng::Warn, "host", "changeDou %d: no bottom bar handler installed", value);
}

} // namespace HostCallbacks
