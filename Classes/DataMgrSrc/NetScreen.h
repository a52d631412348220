// The network handlers of one screen. A screen says what it listens to, usually while it is built; the
// handlers are registered with NetworkMgr when its entering transition has finished, and exactly the keys
// it registered are removed when it leaves the scene graph. A screen that leaves before its transition
// has finished never registered and removes nothing.
//
// A reply is listened to with the table it is read through (`listen`): every screen that listens to
// it receives it, and one that has left receives nothing. For the handlers of a whole main command the
// manager's rules stay as they are: the last registration of a key takes the command, and removing a key
// removes what is registered there, so two screens listening to one main command at once is a mistake.
//
//     class PersonDataLayer : public NetScreen<> {
//         bool init() override {
//             if (!NetScreen::init()) return false;
//             listen(loginmsg::kUserFaceInfoReply, [this](const UserFaceInfoReply& r) { faceInfo(r); });
//             return true;
//         }
//     };
#pragma once

#include <vector>

#include "DataMgrSrc/NetworkMgr.h"
#include "engine/2d/Scene.h"

class NetHandlers {
public:
    NetHandlers() = default;
    NetHandlers(const NetHandlers&) = delete;
    NetHandlers& operator=(const NetHandlers&) = delete;
    ~NetHandlers() { detach(); }

    // Login-server packets by main command, game-server packets by main command, and the login
    // server's account services (main 3) by sub command. A key listened to twice keeps the later
    // handler; while attached, the registration is made at once.
    void listenLogin(int main, NetworkMgr::CommandHandler handler);
    void listenRoom(int main, NetworkMgr::CommandHandler handler);
    void listenUserService(int sub, NetworkMgr::ServiceHandler handler);
    // One reply, read through its table (what the handler may take: replyHandler in net/ReadReply.h).
    template <class R, class H>
    void listen(const wire::Command<R, wire::Way::Reply>& table, H handler, Fit fit = Fit::AtLeast) {
        Entry e{Table::Record, table.main(), {}, {}, replyHandler(table, std::move(handler), fit)};
        e.kind = table.peer() == wire::Peer::Login ? Socket_Once : Socket_Data;
        e.sub = table.sub();
        add(std::move(e));
    }

    // Every reply routed in `routes`, which must outlive the listening: the login server's account
    // services each as a reply of its own, a game server's main command as one handler of the main
    // command.
    void listen(const RecordRoutes& routes);

    // Registers every handler listened to; once until detach.
    void attach();
    // Removes the keys that attach registered.
    void detach();
    bool attached() const { return m_bAttached; }

private:
    enum class Table { Login, Room, UserService, Record };
    struct Entry {
        Table table;
        int key; // a main command, or the user service's sub command
        NetworkMgr::CommandHandler command;
        NetworkMgr::ServiceHandler service;
        NetworkMgr::RecordHandler record;
        int kind = 0;     // Record: the connection kind
        uint16_t sub = 0; // Record: the sub command
        int id = 0;       // Record: while registered
    };
    void add(Entry entry);
    static void registerEntry(Entry& e);
    static void unregisterEntry(Entry& e);

    std::vector<Entry> m_entries;
    bool m_bAttached = false;
};

// A screen (a layer, or any node kind given as Base) that owns its network handlers.
template <class Base = eng::Layer> class NetScreen : public Base {
public:
    void onEnterTransitionDidFinish() override {
        Base::onEnterTransitionDidFinish();
        m_netHandlers.attach();
    }
    void onExit() override {
        m_netHandlers.detach();
        Base::onExit();
    }

protected:
    void listenLogin(int main, NetworkMgr::CommandHandler h) {
        m_netHandlers.listenLogin(main, std::move(h));
    }
    void listenRoom(int main, NetworkMgr::CommandHandler h) { m_netHandlers.listenRoom(main, std::move(h)); }
    void listenUserService(int sub, NetworkMgr::ServiceHandler h) {
        m_netHandlers.listenUserService(sub, std::move(h));
    }
    template <class R, class H>
    void listen(const wire::Command<R, wire::Way::Reply>& table, H handler, Fit fit = Fit::AtLeast) {
        m_netHandlers.listen(table, std::move(handler), fit);
    }
    void listen(const RecordRoutes& routes) { m_netHandlers.listen(routes); }
    bool handlersRegistered() const { return m_netHandlers.attached(); }

private:
    NetHandlers m_netHandlers;
};
