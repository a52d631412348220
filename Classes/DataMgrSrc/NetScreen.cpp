/*
 * Keeps one screen's list of network handlers and mirrors it into NetworkMgr's tables while
 * attached. Listening records an entry, attach registers the recorded entries, and detach
 * unregisters them but keeps the list, so a screen that enters again gets the same handlers back.
 */
#include "DataMgrSrc/NetScreen.h"

void NetHandlers::listenLogin(int main, NetworkMgr::CommandHandler handler) {
    add(Entry{Table::Login, main, std::move(handler), {}});
}

void NetHandlers::listenRoom(int main, NetworkMgr::CommandHandler handler) {
    add(Entry{Table::Room, main, std::move(handler), {}});
}

void NetHandlers::listenUserService(int sub, NetworkMgr::ServiceHandler handler) {
    add(Entry{Table::UserService, sub, {}, std::move(handler)});
}

void NetHandlers::add(Entry entry) {
    Entry* slot = nullptr;
    for (Entry& e : m_entries)
        if (e.table == entry.table && e.key == entry.key) slot = &e;
    if (slot)
        *slot = std::move(entry);
    else
        slot = &m_entries.emplace_back(std::move(entry));
    // Nothing grows the vector after slot is set, so the pointer still holds here.
    if (m_bAttached) registerEntry(*slot);
}

void NetHandlers::attach() {
    if (m_bAttached) return;
    m_bAttached = true;
    for (const Entry& e : m_entries)
        registerEntry(e);
}

void NetHandlers::detach() {
    // The destructor detaches again after onExit. Without this return, that second call would
    // remove handlers the next screen has meanwhile registered under the same keys.
    if (!m_bAttached) return;
    m_bAttached = false;
    for (const Entry& e : m_entries)
        unregisterEntry(e);
}

void NetHandlers::registerEntry(const Entry& e) {
    NetworkMgr* net = NetworkMgr::getInstance();
    switch (e.table) {
    case Table::Login:
        // The manager receives a copy; the entry keeps its handler for a later attach.
        net->registerloadfunction(e.key, e.command);
        break;
    case Table::Room:
        net->registerroomfunction(e.key, e.command);
        break;
    case Table::UserService:
        net->registeruserfunction(e.key, e.service);
        break;
    }
}

void NetHandlers::unregisterEntry(const Entry& e) {
    NetworkMgr* net = NetworkMgr::getInstance();
    switch (e.table) {
    case Table::Login:
        net->unregisterloadfunction(e.key);
        break;
    case Table::Room:
        net->unregisterroomfunction(e.key);
        break;
    case Table::UserService:
        net->unregisteruserfunction(e.key);
        break;
    }
}
