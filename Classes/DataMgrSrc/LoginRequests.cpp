/*
 * Fills login-server requests from the HallDataMgr session and passes them to NetworkMgr. A login
 * sender takes a snapshot through sessionIdentity, lets a loginmsg builder turn it into bytes and
 * gives these to send with the table that names the command. The account, registration and visitor
 * senders don't connect, so a connection must be up before they are called; the method login and
 * the avatar upload call connectLoginServer between building and sending.
 */
#include "DataMgrSrc/LoginRequests.h"

#include <cstring>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "app/HostCallbacks.h"
#include "app/Settings.h"
#include "common/MachineId.h"
#include "engine/base/Log.h"
#include "engine/renderer/Image.h"

namespace LoginRequests {
namespace {

// The builders write the requests through their tables.
template <class Table> void send(const Table& table, const std::vector<uint8_t>& payload) {
    NetworkMgr::getInstance()->sendWritten(table, payload);
}

void sendFace(const uint8_t* rgba, size_t length) {
    HallDataMgr* s = HallDataMgr::getInstance();
    // The machine ID is read as the session holds it; an empty one is filled in by
    // sessionIdentity, not on this path.
    const auto req = loginmsg::buildCustomFaceRequest(s->m_dwUserID, s->m_pAccountData.m_Password, rgba,
                                                      length, s->m_pAccountData.m_MachineID);
    connectLoginServer();
    send(loginmsg::kCustomFaceRequest, req);
}

} // namespace

loginmsg::RequestIdentity sessionIdentity() {
    HallDataMgr* s = HallDataMgr::getInstance();
    loginmsg::RequestIdentity id;
    id.moduleId = s->m_dwKindID;
    id.deviceType = s->m_cbDevice;
    id.gender = s->m_cbGender;
    id.passwordDigest = s->m_pAccountData.m_Password;
    id.account = s->m_pAccountData.m_Accounts;
    id.nickname = s->m_pAccountData.m_Nickname;
    // Every login binds the session to the installation's machine ID, which the requests after it
    // carry from the session.
    if (s->m_pAccountData.m_MachineID.empty()) s->m_pAccountData.m_MachineID = QVMachineId();
    id.machineId = s->m_pAccountData.m_MachineID;
    // strnlen stops at the array's size, so a number that fills the whole array without a
    // terminating zero is still read within bounds.
    id.mobilePhone = std::string(s->m_MobilePhone, strnlen(s->m_MobilePhone, sizeof(s->m_MobilePhone)));
    return id;
}

void connectLoginServer() {
    NetworkMgr::getInstance()->connectLoginServer();
}

void sendAccountLogin() {
    send(loginmsg::kLogonAccountsRequest, loginmsg::buildLogonAccountsRequest(sessionIdentity()));
    eng::log(eng::Info, "LoginRequests", "发送帐号登录");
}

void sendRegister() {
    send(loginmsg::kRegisterAccountsRequest, loginmsg::buildRegisterAccountsRequest(sessionIdentity()));
}

void sendMethodLogin(int platform) {
    // The platform travels as one byte, so only its low 8 bits survive: 7 stays 7, 258 would
    // become 2.
    const auto req = loginmsg::buildLogonMethodRequest(sessionIdentity(), static_cast<uint8_t>(platform));
    connectLoginServer();
    send(loginmsg::kLogonMethodRequest, req);
}

void sendVisitorLogin() {
    // A login server reading the head alone refuses a longer request; the reference one, told so by
    // the setting, gives a visitor on this installation his own account (and coins) back.
    if (Settings::getInstance()->visitorLogin == "machine")
        send(loginmsg::kLogonVisitorMachineRequest,
             loginmsg::buildLogonVisitorMachineRequest(sessionIdentity()));
    else
        send(loginmsg::kLogonVisitorRequest, loginmsg::buildLogonVisitorRequest(sessionIdentity()));
}

void sendCustomFaceInfo(const uint8_t* pixels) {
    if (!pixels) return;
    // A bare pointer carries no length, so the caller must supply all 48 * 48 * 4 = 9216 bytes.
    sendFace(pixels, loginmsg::kFacePixels * 4);
}

void sendCustomFaceInfo(const eng::Image* image) {
    if (!image) return;
    // A wrong size is logged but doesn't stop the upload; the builder caps the pixel count by the
    // data length.
    if (image->getWidth() != loginmsg::kFaceSide || image->getHeight() != loginmsg::kFaceSide)
        eng::log(eng::Warn, "LoginRequests", "avatar upload: picture is %dx%d, 48x48 expected",
                 image->getWidth(), image->getHeight());
    sendFace(image->getData(), image->getDataLen());
}

void installHostHandlers() {
    HostCallbacks::Handlers& h = HostCallbacks::handlers();
    h.sendMethodLogin = [](int platform) { sendMethodLogin(platform); };
    h.sendCustomFace = [](const uint8_t* pixels) { sendCustomFaceInfo(pixels); };
}

} // namespace LoginRequests
