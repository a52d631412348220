// The network handlers of one screen. A screen says what it listens to, usually while it is built; the
// handlers are registered with NetworkMgr when its entering transition has finished, and exactly the keys
// it registered are removed when it leaves the scene graph. A screen that leaves before its transition
// has finished never registered and removes nothing.
//
// The manager's rules stay as they are: the last registration of a key takes the command, and removing
// a key removes what is registered there, so two screens listening to one key at once is a mistake.
//
//     class RoomLayer : public NetScreen<> {
//         bool init() override {
//             if (!NetScreen::init()) return false;
//             listenRoom(kMainRoomConfig, [this](uint16_t sub, void* d, uint16_t n) { config(sub, d, n); });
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

    // Registers every handler listened to; once until detach.
    void attach();
    // Removes the keys that attach registered.
    void detach();
    bool attached() const { return m_bAttached; }

private:
    enum class Table { Login, Room, UserService };
    struct Entry {
        Table table;
        int key;
        NetworkMgr::CommandHandler command;
        NetworkMgr::ServiceHandler service;
    };
    void add(Entry entry);
    static void registerEntry(const Entry& e);
    static void unregisterEntry(const Entry& e);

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
    bool handlersRegistered() const { return m_netHandlers.attached(); }

private:
    NetHandlers m_netHandlers;
};
