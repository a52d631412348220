// NetworkMgr's side of a room: the requests that several screens share, and the room's own messages
// (configuration, users, tables, frame and system messages), kept in the session and passed on to the
// user delegate and the room events.
#include <algorithm>

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/UserData.h"
#include "common/ModeLayer.h"
#include "common/QVHelpers.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "DataMgrSrc/NetAlert.h"
#include "net/ReadReply.h"
#include "protocol/GameRecords.h"
#include "protocol/RoomRecords.h"

using namespace roommsg;

namespace {

// True when the running scene has a child tagged kLoginLayerTag; false also while no scene runs at
// all.
bool loginSceneRunning() {
    eng::Scene* running = eng::Director::getInstance()->getRunningScene();
    return running && running->getChildByTag(kLoginLayerTag);
}

// The notification carries nothing but the table number, so callers store the new table state in
// the session before they post, and a listener looks the state up there.
void postDeskStatus(int table) {
    eng::NotificationCenter::getInstance()->postNotification(kDeskStatusNotification,
                                                             eng::Integer::create(table));
}

} // namespace

// Sets up two levels of routing. Each RecordRoutes maps a sub command to a handler that takes the
// typed record, and each main command is registered with a networkGR* or roomconfigResult member
// that delivers into those routes. A new record needs an entry in its route; a new main command
// also needs a registration here and a place in the list of unregisterRoomMessages.
void NetworkMgr::registerRoomMessages() {
    m_roomRoutes.config.on(
        kConfigServer, [](const ConfigServer& config) { roomConfig(config); }, Fit::Exact);
    // This handler also takes the raw payload, because the optional nickname block lies behind the
    // head and is read by UserData::UpdateData.
    m_roomRoutes.user.on(kUserEnter, [this](const tagUserInfoHead& head, const void* data, uint16_t size) {
        OnUserEnter(head, data, size);
    });
    m_roomRoutes.user.on(
        kUserScore, [](const UserScore& score) { OnUserScore(score); }, Fit::Exact);
    m_roomRoutes.user.on(
        kUserStatus, [this](const UserStatus& status) { OnUserStatus(status); }, Fit::Exact);
    m_roomRoutes.user.on(kRequestFailure,
                         [](const std::optional<RequestFailure>& failure) { OnRequestFailure(failure); });
    m_roomRoutes.status.on(kTableInfo, [](const TableInfo& info) { tableInfo(info); });
    m_roomRoutes.status.on(kTableStatus, [](const TableStatus& table) { tableStatus(table); });
    m_roomRoutes.frame.on(
        kGameStatus, [](const GameStatus&) { OnGameStatus(); }, Fit::Exact);
    m_roomRoutes.frame.on(
        gamemsg::kGameScene, [](const GameScene& scene) { OnGameScene(scene); }, Fit::Exact);
    m_roomRoutes.system.on(kSystemMessage, [](const SystemMessage& message) { systemMessage(message); });
    // Turns a member function into a CommandHandler by capturing this and the member pointer, so
    // the five registrations share one adapter.
    auto bind = [this](void (NetworkMgr::*handler)(uint16_t, void*, uint16_t)) {
        return
            [this, handler](uint16_t sub, void* data, uint16_t size) { (this->*handler)(sub, data, size); };
    };
    registerroomfunction(MDM_GR_CONFIG, bind(&NetworkMgr::roomconfigResult));
    registerroomfunction(MDM_GR_USER, bind(&NetworkMgr::networkGRUser));
    registerroomfunction(MDM_GR_STATUS, bind(&NetworkMgr::networkGRStatus));
    registerroomfunction(MDM_GF_FRAME, bind(&NetworkMgr::networkGRFrame));
    registerroomfunction(MDM_CM_SYSTEM, bind(&NetworkMgr::networkGRSystem));
}

void NetworkMgr::unregisterRoomMessages() {
    // The same five main commands that registerRoomMessages binds. The record routes themselves
    // stay filled; just the way into them by main command is removed.
    for (int main : {MDM_GR_CONFIG, MDM_GR_USER, MDM_GR_STATUS, MDM_GF_FRAME, MDM_CM_SYSTEM})
        unregisterroomfunction(main);
}

// --- requests ---

void NetworkMgr::sendGameOption() {
    // OnUserStatus works from this flag: while it is true, further seated statuses send no second
    // request, and the next standing status counts as leaving the game.
    HallDataMgr::getInstance()->m_bStartGame = true;
    send(kGameOptionRequest, GameOptionRequest{});
}

void NetworkMgr::sendEncrypt(const std::string& password) {
    const std::vector<uint8_t> bytes = writeTablePassRequest(password);
    // No bytes means the writer could not fit the password. The caller gets no result, so the log
    // line is the one trace of the request that was not sent.
    if (bytes.empty()) {
        eng::log(eng::Warn, "NetworkMgr",
                 "TablePassRequest: a password of %zu bytes does not fit one packet; not sent",
                 password.size());
        return;
    }
    sendWritten(kTablePassRequest, bytes);
}

void NetworkMgr::sendSitDown(uint16_t table, uint16_t chair, const std::string& password) {
    // The session's seat is not touched here; it changes when the server's answer arrives through
    // OnUserEnter or OnUserStatus.
    send(kSitDownRequest, SitDownRequest{table, chair, password});
}

void NetworkMgr::sendLeaveGame() {
    const HallDataMgr* s = HallDataMgr::getInstance();
    // The seat comes from the session at the moment of the call, as the last user message about
    // the player left it.
    send(kStandUpRequest, StandUpRequest{s->m_wTableID, s->m_wChairID, 1});
}

void NetworkMgr::sendRequestUserInfo(uint32_t userID, uint16_t tablePosition) {
    send(kUserInfoRequest, UserInfoRequest{userID, tablePosition});
}

void NetworkMgr::sendRequestChairUserInfo(uint16_t table, uint16_t chair) {
    send(kChairUserInfoRequest, ChairUserInfoRequest{table, chair});
}

// --- main 2: the room's configuration ---

void NetworkMgr::roomconfigResult(uint16_t sub, void* data, uint16_t size) {
    m_roomRoutes.config.deliver(sub, data, size);
}

void NetworkMgr::roomConfig(const ConfigServer& config) {
    HallDataMgr* s = HallDataMgr::getInstance();
    s->m_dwTableCount = config.tableCount;
    s->m_dwChairCount = config.chairCount;
    s->m_wServerType = config.serverType;
    s->m_dwServerRule = config.serverRule;
}

// --- main 3: users ---

void NetworkMgr::networkGRUser(uint16_t sub, void* data, uint16_t size) {
    m_roomRoutes.user.deliver(sub, data, size);
}

void NetworkMgr::OnUserEnter(const tagUserInfoHead& head, const void* data, uint16_t size) {
    // Checked before the user is looked up, so an ignored user gets no record, no wallet report
    // and no delegate call.
    if (head.cbUserStatus == kUserIgnored) return;
    HallDataMgr* s = HallDataMgr::getInstance();
    UserData* user = s->getOrAddUserData(head.dwUserID);
    if (!user) return;
    // Takes the whole payload again rather than the parsed head, since the nickname follows the
    // head.
    user->UpdateData(data, size);
    s->wallet(head.dwUserID).report(head.lScore);
    // The player's own seat, status and faces are mirrored in the session, where requests such as
    // sendLeaveGame read them.
    if (head.dwUserID == s->m_dwUserID) {
        s->m_cbStatus = head.cbUserStatus;
        s->m_wChairID = head.wChairID;
        s->m_wTableID = head.wTableID;
        s->m_wCustomID = head.wCustomID;
        s->m_wFaceID = head.wFaceID;
        s->m_UserIngot = head.lIngot;
    }
    // Comes last, so the delegate finds both the user record and the session already up to date.
    if (m_pUserItemDelegate) m_pUserItemDelegate->OnUserEnter(user);
}

void NetworkMgr::OnUserScore(const UserScore& score) {
    HallDataMgr* s = HallDataMgr::getInstance();
    // A score for an unknown user is dropped, whereas OnUserStatus asks the server for the missing
    // record.
    if (!s->knowsUser(score.userId)) return;
    // The wallet is reported below even if there is no user record to copy the score details into.
    if (UserData* user = s->getUserData(score.userId))
        std::copy(std::begin(score.scoreInfo), std::end(score.scoreInfo), user->m_head.dwScoreInfo);
    s->wallet(score.userId).report(score.score);
}

void NetworkMgr::OnUserStatus(const UserStatus& status) {
    HallDataMgr* s = HallDataMgr::getInstance();
    UserData* user = s->getUserData(status.userId);
    // A status alone cannot build a user, so the full record is requested and this status goes no
    // further: neither the session nor the delegate sees it.
    if (!user) {
        sendRequestUserInfo(status.userId, status.tableId);
        return;
    }
    user->m_head.wTableID = status.tableId;
    user->m_head.wChairID = status.chairId;
    user->m_head.cbUserStatus = status.status;
    if (status.userId == s->m_dwUserID) {
        s->m_cbStatus = status.status;
        s->m_wChairID = status.chairId;
        s->m_wTableID = status.tableId;
        // The flag is cleared before the event goes out, so listeners already find the game ended.
        // A standing status that arrives with the flag false raises no event.
        if (status.status == kUserStanding && s->m_bStartGame) {
            s->m_bStartGame = false;
            eng::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(kRoomLeaveGameEvent);
        }
        // The first status at or above kUserSeated sends the game option, which sets the flag;
        // later ones, such as a further change while still seated, send nothing until a standing
        // status has cleared it.
        if (status.status >= kUserSeated && !s->m_bStartGame) sendGameOption();
    }
    if (m_pUserItemDelegate) m_pUserItemDelegate->OnUserStatus(user);
}

void NetworkMgr::OnRequestFailure(const std::optional<RequestFailure>& failure) {
    // A refusal the client cannot read still ends the wait it answers.
    HallDataMgr::getInstance()->AddpopLayer("提示", failure ? failure->message : std::string(), MODE_ENSURE);
}

// --- main 4: tables ---

void NetworkMgr::networkGRStatus(uint16_t sub, void* data, uint16_t size) {
    m_roomRoutes.status.deliver(sub, data, size);
}

void NetworkMgr::tableInfo(const TableInfo& info) {
    HallDataMgr* s = HallDataMgr::getInstance();
    // Tables the packet does not reach keep what they had, as a copy of the packet would leave them.
    s->m_Tablestatus.wTableCount = info.tableCount;
    std::copy(info.tables.begin(), info.tables.end(), s->m_Tablestatus.TableStatusArray);
    // Runs after the copy, so listeners see the new states. Just the locked tables are announced:
    // with three tables of which the second is locked, a single notification with number 1 goes
    // out. tableStatus, in contrast, announces its table whatever the state.
    for (int i = 0; i < info.tableCount; ++i)
        if (s->tableLocked(static_cast<size_t>(i))) postDeskStatus(i);
}

void NetworkMgr::tableStatus(const TableStatus& table) {
    HallDataMgr::getInstance()->m_Tablestatus.TableStatusArray[table.tableId] = table.status;
    postDeskStatus(table.tableId);
}

// --- main 100: frame messages ---

void NetworkMgr::networkGRFrame(uint16_t sub, void* data, uint16_t size) {
    m_roomRoutes.frame.deliver(sub, data, size);
}

void NetworkMgr::OnGameStatus() {
    // A static member has no this, so the scene factory is reached through the singleton.
    NetworkMgr* self = getInstance();
    eng::Scene* loading = self->m_loadingScene ? self->m_loadingScene() : nullptr;
    // Covers both a factory that was not installed and one that returned null; the current scene
    // then stays.
    if (!loading) {
        eng::log(eng::Warn, "NetworkMgr", "game status: no loading scene to go to");
        return;
    }
    eng::Director::getInstance()->replaceScene(eng::TransitionFade::create(0.3f, loading));
}

void NetworkMgr::OnGameScene(const GameScene& scene) {
    GameDataMgr* game = GameDataMgr::getInstance();
    game->setGameScene(scene);
    game->setEnterTime(getsystemtomillisecond());
    // Runs last, when the scene record and the enter time are both in place.
    game->initgameMessage();
}

// --- main 1000: system messages ---

void NetworkMgr::networkGRSystem(uint16_t sub, void* data, uint16_t size) {
    m_roomRoutes.system.deliver(sub, data, size);
}

void NetworkMgr::systemMessage(const SystemMessage& message) {
    HallDataMgr* s = HallDataMgr::getInstance();
    // The type is a set of bits, and the close bits win: a message with both a close bit and the
    // show bit gets one popup, the one that leaves the room. A message with neither is not shown.
    if (message.type & kSystemMessageCloseBits) {
        if (ModeLayer* popup = s->AddpopLayer("系统提示", message.text, MODE_ENSURE)) {
            // Runs when the player confirms, after this call has returned, so it captures nothing
            // from the message and fetches the manager anew.
            popup->setEnsureCallback([] {
                // The login scene may have come up while the popup was open; then there is nothing
                // to return from, and the connection is left alone too.
                if (loginSceneRunning()) return;
                netReturnToLogin();
                NetworkMgr::getInstance()->Disconnect(Socket_Data);
            });
        }
    } else if (message.type & kSystemMessageShowBit) {
        s->AddpopLayer("系统提示", message.text, MODE_ENSURE);
    }
}
