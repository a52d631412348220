/*
 * Owns the two server connections, login (Socket_Once) and game (Socket_Data), and carries packets
 * both ways. Outgoing records pass sendCommand's checks, then sendData frames them and counts
 * those on the login connection as awaiting a reply. Incoming packets arrive in
 * SocketDelegateWithRecvData, which offers them to the record listeners and then to the handler
 * registered for the main command. An answered login connection is closed once no replies are
 * awaited and nobody holds it, so the counts kept by sendData, loginRequestAnswered and the hold
 * and release pair must stay in step.
 */
#include "DataMgrSrc/NetworkMgr.h"

#include <algorithm>
#include <cstring>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetAlert.h"
#include "app/Settings.h"
#include "engine/base/Log.h"
#include "net/CTCPSocket.h"
#include "protocol/LoginRecords.h"
#include "protocol/PacketCodec.h"
#include "protocol/GameCommands.h"
#include "protocol/LobbyRecords.h"
#include "protocol/RoomRecords.h"

namespace {
constexpr int kMainUserService = 3; // account services of the login server
// Dropped while in the background: the other seats' shots.
constexpr auto& kShotReport = gamemsg::kFire;
} // namespace

NetworkMgr* NetworkMgr::getInstance() {
    static NetworkMgr* instance = new NetworkMgr();
    return instance;
}

NetworkMgr::NetworkMgr() {
    // The account services run through the same table as other login commands, and this handler
    // passes them on by sub. Registering another handler for main 3 would replace it and cut off
    // m_userFunctions.
    registerloadfunction(kMainUserService, [this](uint16_t sub, void* data, uint16_t size) {
        networkUserService(sub, data, size);
    });
    registerRoomMessages();
}

NetworkMgr::~NetworkMgr() {
    unregisterloadfunction(kMainUserService);
    unregisterRoomMessages();
    Disconnect(Socket_Data);
    Disconnect(Socket_Once);
}

std::string NetworkMgr::loginServerHost() {
    return Settings::getInstance()->loginHost;
}

unsigned short NetworkMgr::loginServerPort() {
    return Settings::getInstance()->loginPort;
}

void NetworkMgr::doConnect(const char* host, unsigned short port, int kind) {
    if (kind != Socket_Once && kind != Socket_Data) {
        eng::log(eng::Warn, "NetworkMgr", "无效连接类型%d", kind);
        return;
    }
    CTCPSocket* channel = CTCPSocket::create();
    channel->retain();
    // Disconnect comes before the slot is filled, or it would close the new channel instead of the
    // old one. The retain above keeps the channel until Disconnect gives it up.
    Disconnect(kind);
    if (kind == Socket_Data)
        m_pSocketData = channel;
    else
        m_pSocketOnce = channel;
    CTCPSocket::Owner owner;
    owner.lost = [this](CTCPSocket*, const std::string& text) {
        netShowFailure(text);
        Disconnect(Socket_Data);
        Disconnect(Socket_Once);
    };
    // A channel that has already been replaced is in neither slot, so it is closed directly and
    // the current connection stays untouched.
    owner.drop = [this](CTCPSocket* ch) {
        if (m_pSocketOnce == ch)
            Disconnect(Socket_Once);
        else if (m_pSocketData == ch)
            Disconnect(Socket_Data);
        else
            ch->socketClose();
    };
    owner.inBackground = &HallDataMgr::getInstance()->m_bBackground;
    channel->setOwner(std::move(owner));
    channel->socketConnect(host, port, kind, true);
    channel->setSocketTarget([this](CTCPSocket* ch, const uint8_t* bytes, uint16_t size, bool inBack) {
        SocketDelegateWithRecvData(ch, bytes, size, inBack);
    });
}

void NetworkMgr::Disconnect(int kind) {
    CTCPSocket** slot = kind == Socket_Data ? &m_pSocketData : kind == Socket_Once ? &m_pSocketOnce : nullptr;
    if (!slot || !*slot) return;
    // The slot is emptied before the close, so a Disconnect reached from it returns at once.
    CTCPSocket* channel = *slot;
    *slot = nullptr;
    // Without the game connection the player is seated nowhere: a flag left up would keep the next
    // sitting down from asking for its game. And the room's users are the room's: the next room sends
    // its own.
    if (kind == Socket_Data) {
        HallDataMgr::getInstance()->m_bStartGame = false;
        HallDataMgr::getInstance()->clearUserList();
    }
    channel->socketClose();
    // autorelease rather than release: the call may come from the channel itself, through its drop
    // or lost callback, and the channel must outlive that call.
    channel->autorelease();
}

void NetworkMgr::sendData(uint16_t main, uint16_t sub, const void* data, uint16_t size, CTCPSocket* channel) {
    if (!channel) channel = m_pSocketData;
    if (!channel) return;
    if (size > packet::kMaxPacketSize - packet::kHeaderSize) {
        eng::log(eng::Warn, "NetworkMgr", "发送数据过长 MainCmdID:%d,SubCmdID:%d,%d", main, sub, size);
        return;
    }
    uint8_t buffer[packet::kMaxPacketSize] = {};
    const uint16_t packetSize = packet::framePlain(buffer, main, sub, data, size);
    // Counted before sending, so the reply can't be taken for one nobody asked for.
    if (channel == m_pSocketOnce) channel->awaitReply();
    channel->socketSend(buffer, packetSize);
}

void NetworkMgr::sendCommand(wire::Peer peer, uint16_t main, uint16_t sub, const char* name, size_t least,
                             const std::vector<uint8_t>& bytes) {
    if (bytes.size() < least) {
        eng::log(eng::Warn, "NetworkMgr", "%s: %zu bytes written, %zu needed; not sent", name, bytes.size(),
                 least);
        return;
    }
    CTCPSocket* channel = peer == wire::Peer::Login ? getSocketOnce() : getSocketData();
    if (!channel) return;
    // Checked on the full size before the cast to 16 bits, where 65540 bytes would turn into 4 and
    // slip past sendData's own check.
    if (bytes.size() > packet::kMaxPacketSize - packet::kHeaderSize) {
        eng::log(eng::Warn, "NetworkMgr", "发送数据过长 MainCmdID:%d,SubCmdID:%d,%zu", main, sub,
                 bytes.size());
        return;
    }
    sendData(main, sub, bytes.data(), static_cast<uint16_t>(bytes.size()), channel);
}

int NetworkMgr::listenRecord(int kind, uint16_t main, uint16_t sub, RecordHandler handler) {
    m_listeners.push_back(Listener{++m_nLastListener, kind, main, sub, std::move(handler)});
    return m_nLastListener;
}

void NetworkMgr::unlisten(int id) {
    std::erase_if(m_listeners, [id](const Listener& l) { return l.id == id; });
}

void NetworkMgr::offerListeners(int kind, uint16_t main, uint16_t sub, const void* data, uint16_t size) {
    // The ids are fixed before the first call: a listener added by a handler misses this packet,
    // and one removed is skipped. With 4 and 7 listed, 7 isn't called if 4's handler ends it.
    std::vector<int> ids;
    for (const Listener& l : m_listeners)
        if (l.kind == kind && l.main == main && l.sub == sub) ids.push_back(l.id);
    for (int id : ids) {
        // One listener may end another, or itself, while the packet goes round.
        auto it = std::find_if(m_listeners.begin(), m_listeners.end(),
                               [id](const Listener& l) { return l.id == id; });
        if (it == m_listeners.end()) continue;
        // A copy, since the handler may remove its own entry while it runs.
        const RecordHandler handler = it->handler;
        handler(data, size);
    }
}

bool NetworkMgr::hasLoginConnection() const {
    if (!m_pSocketOnce) return false;
    const int state = m_pSocketOnce->getConnectType();
    // A failed or broken one ends the session on its next frame; a closed one is never reused.
    return m_pSocketOnce->isUpdating() && state != Connect_Failed && state != Connect_Broken;
}

void NetworkMgr::connectLoginServer() {
    if (hasLoginConnection()) return;
    doConnect(loginServerHost().c_str(), loginServerPort(), Socket_Once);
}

void NetworkMgr::holdLoginConnection() {
    // Holds are counted: after two holds, one release leaves the connection open for the other
    // holder.
    ++m_nOnceHolds;
    connectLoginServer();
}

void NetworkMgr::releaseLoginConnection() {
    if (m_nOnceHolds == 0) {
        eng::log(eng::Warn, "NetworkMgr", "login connection let go more often than held");
        return;
    }
    --m_nOnceHolds;
    closeLoginConnectionIfIdle(m_pSocketOnce);
}

void NetworkMgr::closeLoginConnectionIfIdle(CTCPSocket* channel) {
    if (!channel || channel != m_pSocketOnce) return;
    if (m_nOnceHolds == 0 && channel->awaitingReplies() == 0) Disconnect(Socket_Once);
}

// Tells whether a packet is the last one of its answer. A logon success leaves the request open
// until the list's finish record, while other logon subs, such as a failure, end it at once.
// kLevelUpgradeGP ends nothing, so it doesn't use up a reply that another request still awaits.
bool NetworkMgr::endsLoginRequest(uint16_t main, uint16_t sub) {
    switch (main) {
    case loginmsg::MDM_GP_LOGON:
        return sub != loginmsg::kLogonSuccess.sub();
    case loginmsg::MDM_GP_SERVER_LIST:
        return sub == loginmsg::kListFinish.sub();
    case loginmsg::MDM_GP_USER_SERVICE:
        return sub != lobbymsg::kLevelUpgradeGP.sub();
    default:
        return false; // keep-alives and anything unknown answer nothing
    }
}

void NetworkMgr::loginRequestAnswered(CTCPSocket* channel) {
    // A handler that closed this connection, or opened another, has decided for itself; and a reply
    // to nothing this client asked for ends nothing.
    if (channel != m_pSocketOnce || channel->awaitingReplies() == 0) return;
    // With two replies awaited, the first leaves one outstanding and the connection stays; the
    // second makes it idle, and it closes unless held.
    if (channel->replyArrived() == 0) closeLoginConnectionIfIdle(channel);
}

void NetworkMgr::registerloadfunction(int main, CommandHandler handler) {
    // emplace leaves an existing key as it is, so the old handler is erased first to let the later
    // one win.
    m_loadFunctions.erase(main);
    m_loadFunctions.emplace(main, std::move(handler));
}
void NetworkMgr::unregisterloadfunction(int main) {
    m_loadFunctions.erase(main);
}
void NetworkMgr::registerroomfunction(int main, CommandHandler handler) {
    m_roomFunctions.erase(main);
    m_roomFunctions.emplace(main, std::move(handler));
}
void NetworkMgr::unregisterroomfunction(int main) {
    m_roomFunctions.erase(main);
}
void NetworkMgr::registeruserfunction(int sub, ServiceHandler handler) {
    m_userFunctions.erase(sub);
    m_userFunctions.emplace(sub, std::move(handler));
}
void NetworkMgr::unregisteruserfunction(int sub) {
    m_userFunctions.erase(sub);
}

void NetworkMgr::SocketDelegateWithRecvData(CTCPSocket* channel, const uint8_t* bytes, uint16_t size,
                                            bool inBackground) {
    if (!channel || !bytes || size < packet::kHeaderSize) return;
    // Handlers read fixed offsets: behind the packet they find zeros, never foreign bytes.
    uint8_t buffer[packet::kMaxPacketSize] = {};
    const uint16_t n = size < packet::kMaxPacketSize ? size : packet::kMaxPacketSize;
    std::memcpy(buffer, bytes, n);
    const packet::Header head = packet::readHeader(buffer);
    eng::log(eng::Debug, "NetworkMgr", "MainCmdID:%d,SubCmdID:%d", head.main, head.sub);
    // The cutter took exactly the header's size, so it is at least 8 and at most what was copied.
    const uint16_t packetSize = head.size >= packet::kHeaderSize && head.size <= n ? head.size : n;
    // The fallback to n keeps packetSize at the header's size or more, so this can't wrap; a
    // 20-byte packet with an 8-byte header leaves 12.
    const uint16_t payloadSize = static_cast<uint16_t>(packetSize - packet::kHeaderSize);
    void* payload = buffer + packet::kHeaderSize;

    CommandHandler handler;
    switch (channel->getDataType()) {
    // The login branch calls its handler here instead of after the switch, because the reply is
    // counted last. If the handler sends a follow-up request, the awaited count goes from 1 to 2
    // and back to 1, and the connection stays open. The hold keeps the channel alive should a
    // handler disconnect it.
    case Socket_Once: {
        // Answered whether or not a screen still listens: the connection closes all the same.
        eng::RefPtr<CTCPSocket> hold(channel);
        offerListeners(Socket_Once, head.main, head.sub, payload, payloadSize);
        if (auto it = m_loadFunctions.find(head.main); it != m_loadFunctions.end()) {
            handler = it->second;
            handler(head.sub, payload, payloadSize);
        }
        if (endsLoginRequest(head.main, head.sub)) loginRequestAnswered(channel);
        return;
    }
    case Socket_Data: {
        // Shots are dropped ahead of the listeners, so in the background neither they nor the room
        // handler see them.
        if (inBackground && head.main == kShotReport.main() && head.sub == kShotReport.sub()) return;
        offerListeners(Socket_Data, head.main, head.sub, payload, payloadSize);
        auto it = m_roomFunctions.find(head.main);
        if (it == m_roomFunctions.end()) return;
        handler = it->second;
        break;
    }
    case 0:
        eng::log(eng::Warn, "NetworkMgr", "无效状态");
        return;
    default:
        return;
    }
    // A copy: the handler may replace or remove its own registration while it runs.
    handler(head.sub, payload, payloadSize);
}

// Second step for main 3, keyed by sub; a sub without a handler is dropped.
void NetworkMgr::networkUserService(uint16_t sub, void* data, uint16_t size) {
    auto it = m_userFunctions.find(sub);
    if (it == m_userFunctions.end()) return;
    ServiceHandler handler = it->second;
    handler(data, size);
}
