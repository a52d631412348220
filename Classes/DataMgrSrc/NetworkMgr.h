// The owner of the client's two server connections and the switchboard for what they receive. Screens
// open a connection with doConnect, send a record with send(table, record) (sendData for bytes) and
// listen to a reply with the table it is read through, or register handlers of a whole main command;
// the channels' per-frame updates deliver every packet on the main thread to SocketDelegateWithRecvData,
// which routes it by connection kind and command.
//
// The room's own messages (configuration, users, tables, frame and system messages: game-server mains
// 2, 3, 4, 100 and 1000) are handled here, kept in the session and passed on to the user delegate and
// the two room events; so are the game-server requests that several screens share.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "DataMgrSrc/UserItemDelegate.h"
#include "engine/base/Ref.h"
#include "net/ReadReply.h"
#include "net/RecordRoutes.h"
#include "protocol/GameRecords.h"
#include "protocol/RecordTable.h"
#include "protocol/RoomRecords.h"

class CTCPSocket;
class UserData;
namespace eng {
class Scene;
} // namespace eng

// Connection kinds.
enum _DataType {
    Socket_Once = 1, // the login server: a short connection per exchange
    Socket_Data = 2, // the game server of the room the player is in: kept while in the room
};

class NetworkMgr : public eng::Ref {
public:
    // (sub command, payload, payload size): packets of the login server by main command, and of the
    // game server by main command. The payload is valid only during the call.
    using CommandHandler = std::function<void(uint16_t sub, void* data, uint16_t size)>;
    // (payload, payload size): main 3 of the login server by sub command.
    using ServiceHandler = std::function<void(void* data, uint16_t size)>;
    // (payload, payload size) of one command.
    using RecordHandler = std::function<void(const void* data, uint16_t size)>;

    static NetworkMgr* getInstance();
    ~NetworkMgr() override;

    virtual CTCPSocket* getSocketData() const { return m_pSocketData; }
    virtual CTCPSocket* getSocketOnce() const { return m_pSocketOnce; }

    // The scene the room's game status leads to (the loading scene), installed by the program at
    // start-up: the room messages know no screen. Without one the game status changes no scene.
    using SceneFactory = std::function<eng::Scene*()>;
    void setLoadingSceneFactory(SceneFactory factory) { m_loadingScene = std::move(factory); }

    UserItemDelegate* getUserItemDelegate() const { return m_pUserItemDelegate; }
    void setUserItemDelegate(UserItemDelegate* delegate) { m_pUserItemDelegate = delegate; }

    // The login server's address from the deployment settings.
    static std::string loginServerHost();
    static unsigned short loginServerPort();

    // Opens a connection of `kind` (Socket_Once or Socket_Data); the previous one of that kind is closed
    // first. Requests sent before the connect completes go out in order once it has.
    void doConnect(const char* host, unsigned short port, int kind);
    // Closes the connection of `kind`; the channel stays valid until the end of the frame.
    void Disconnect(int kind);
    // Frames and sends one packet. A null channel means the game-server channel; with none, nothing is
    // sent. A request on the login-server channel waits there for its final reply.
    void sendData(uint16_t main, uint16_t sub, const void* data, uint16_t size,
                  CTCPSocket* channel = nullptr);
    // Writes `record` through its table and sends it as the table's command: a login-server table on
    // the login-server connection, a room's on the game-server connection; with none, nothing is sent.
    // Only a request table, and only with its own struct: anything else does not compile.
    template <class R, class V>
    requires std::is_same_v<V, typename R::Type>
    void send(const wire::Command<R, wire::Way::Request>& table, const V& record) {
        sendWritten(table, wire::write(table, record));
    }
    // For the records whose writer sizes a text area itself (writeTablePassRequest, the login
    // requests' builders): the bytes it wrote, sent as the table's command.
    template <class R>
    void sendWritten(const wire::Command<R, wire::Way::Request>& table, const std::vector<uint8_t>& bytes) {
        sendCommand(table.peer(), table.main(), table.sub(), table.name, table.size, bytes);
    }

    // Listens to one reply, read through its table (replyHandler in net/ReadReply.h says what the
    // handler may take). Every listener of a command receives it, in the order they listened, before
    // the handler registered for its main command; the id ends the listening.
    template <class R, class H>
    int listen(const wire::Command<R, wire::Way::Reply>& table, H handler, Fit fit = Fit::AtLeast) {
        return listenRecord(table.peer() == wire::Peer::Login ? Socket_Once : Socket_Data, table.main(),
                            table.sub(), replyHandler(table, std::move(handler), fit));
    }
    int listenRecord(int kind, uint16_t main, uint16_t sub, RecordHandler handler);
    // A listener that has gone is not called again, not even for a packet being delivered.
    void unlisten(int id);

    // The login-server connection lives as long as a request on it waits for its final reply or a
    // screen holds it, whichever screen shows by then: the manager closes it right after the handler of
    // the last final reply has run (or when a screen lets go of an idle one). A new request goes out on
    // the open connection, so that it never cuts off one still waiting.
    // True when a connection is open or opening that a request can go out on.
    bool hasLoginConnection() const;
    // Opens the login-server connection unless one is there to be used.
    void connectLoginServer();
    // For a screen that keeps the connection while it is shown; each hold is let go exactly once.
    void holdLoginConnection();
    void releaseLoginConnection();
    int loginConnectionHolds() const { return m_nOnceHolds; }
    // Closes `channel` if it is still the login-server connection and nothing waits on or holds it.
    void closeLoginConnectionIfIdle(CTCPSocket* channel);
    // Whether a login-server packet is the last one that answers a request: a login's success is
    // followed by the room list, a level upgrade notice by the level record.
    static bool endsLoginRequest(uint16_t main, uint16_t sub);

    void registerloadfunction(int main, CommandHandler handler);
    void unregisterloadfunction(int main);
    void registerroomfunction(int main, CommandHandler handler);
    void unregisterroomfunction(int main);
    void registeruserfunction(int sub, ServiceHandler handler);
    void unregisteruserfunction(int sub);

    // The target of every channel: routes one received packet.
    void SocketDelegateWithRecvData(CTCPSocket* channel, const uint8_t* bytes, uint16_t size,
                                    bool inBackground);
    // The handler of main 3 on the login server: passes the packet on by sub command.
    void networkUserService(uint16_t sub, void* data, uint16_t size);

    // --- game-server requests (on the game-server connection; none without one) ---
    // Sets the in-game flag, then sends GameOptionRequest.
    void sendGameOption();
    // TablePassRequest: the player's own table password (empty: none).
    void sendEncrypt(const std::string& password);
    // SitDownRequest; roommsg::kNoTable / kNoChair for any free seat.
    void sendSitDown(uint16_t table, uint16_t chair, const std::string& password);
    // StandUpRequest for the player's own seat.
    void sendLeaveGame();
    // UserInfoRequest: one user, or (roommsg::kUsersOfTables) the users from a table on.
    void sendRequestUserInfo(uint32_t userID, uint16_t tablePosition);
    void sendRequestChairUserInfo(uint16_t table, uint16_t chair);

    // --- the room's messages, by main command: (sub, payload, size) ---
    void roomconfigResult(uint16_t sub, void* data, uint16_t size); // main 2
    void networkGRUser(uint16_t sub, void* data, uint16_t size);    // main 3
    void networkGRStatus(uint16_t sub, void* data, uint16_t size);  // main 4
    void networkGRFrame(uint16_t sub, void* data, uint16_t size);   // main 100
    void networkGRSystem(uint16_t sub, void* data, uint16_t size);  // main 1000

private:
    NetworkMgr();

    // The room's own messages, each read through its table.
    static void roomConfig(const roommsg::ConfigServer& config);
    void OnUserEnter(const tagUserInfoHead& head, const void* data, uint16_t size);
    static void OnUserScore(const roommsg::UserScore& score);
    void OnUserStatus(const roommsg::UserStatus& status);
    static void OnRequestFailure(const std::optional<roommsg::RequestFailure>& failure);
    static void tableInfo(const roommsg::TableInfo& info);
    static void tableStatus(const roommsg::TableStatus& table);
    static void OnGameStatus();
    static void OnGameScene(const GameScene& scene);
    static void systemMessage(const roommsg::SystemMessage& message);
    void registerRoomMessages();
    void unregisterRoomMessages();

    // The handler of a final reply has run.
    void loginRequestAnswered(CTCPSocket* channel);
    void sendCommand(wire::Peer peer, uint16_t main, uint16_t sub, const char* name, size_t least,
                     const std::vector<uint8_t>& bytes);
    // Calls every listener of the command.
    void offerListeners(int kind, uint16_t main, uint16_t sub, const void* data, uint16_t size);

    struct Listener {
        int id;
        int kind;
        uint16_t main, sub;
        RecordHandler handler;
    };
    std::vector<Listener> m_listeners;
    struct RoomRoutes {
        RecordRoutes config{wire::Peer::Game, roommsg::MDM_GR_CONFIG};
        RecordRoutes user{wire::Peer::Game, roommsg::MDM_GR_USER};
        RecordRoutes status{wire::Peer::Game, roommsg::MDM_GR_STATUS};
        RecordRoutes frame{wire::Peer::Game, roommsg::MDM_GF_FRAME};
        RecordRoutes system{wire::Peer::Game, roommsg::MDM_CM_SYSTEM};
    } m_roomRoutes;
    int m_nLastListener = 0;

    CTCPSocket* m_pSocketData = nullptr;
    CTCPSocket* m_pSocketOnce = nullptr;
    int m_nOnceHolds = 0;
    UserItemDelegate* m_pUserItemDelegate = nullptr;
    std::map<int, CommandHandler> m_loadFunctions;
    std::map<int, ServiceHandler> m_userFunctions;
    std::map<int, CommandHandler> m_roomFunctions;
    SceneFactory m_loadingScene;
};
