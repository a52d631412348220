/*
 * Keeps a screen's list of network handlers and mirrors it into NetworkMgr while the screen is
 * attached. The listen calls describe each handler as an Entry and pass it to add, which stores it
 * and, when attached, registers it at once; attach and detach walk the same list. Entries stay
 * after detach, so a later attach registers them again.
 */
#include "DataMgrSrc/NetScreen.h"

void NetHandlers::listenLogin(int main, NetworkMgr::CommandHandler handler) {
    add(Entry{Table::Login, main, std::move(handler), {}, {}});
}

void NetHandlers::listenRoom(int main, NetworkMgr::CommandHandler handler) {
    add(Entry{Table::Room, main, std::move(handler), {}, {}});
}

void NetHandlers::listenUserService(int sub, NetworkMgr::ServiceHandler handler) {
    add(Entry{Table::UserService, sub, {}, std::move(handler), {}});
}

void NetHandlers::listen(const RecordRoutes& routes) {
    const RecordRoutes* r = &routes;
    // A game main command gets a single handler that sorts the subs through deliver; login replies
    // are registered one per sub, so other screens can listen to the same ones.
    if (routes.peer() == wire::Peer::Game) {
        listenRoom(routes.main(),
                   [r](uint16_t sub, void* data, uint16_t size) { r->deliver(sub, data, size); });
        return;
    }
    routes.forEachSub([&](uint16_t sub) {
        Entry e{Table::Record, routes.main(), {}, {}, [r, sub](const void* data, uint16_t size) {
                    r->deliver(sub, data, size);
                }};
        e.kind = Socket_Once;
        e.sub = sub;
        add(std::move(e));
    });
}

void NetHandlers::add(Entry entry) {
    // Entries outside the Record table leave kind and sub at 0, so for them table and key alone
    // decide a match.
    Entry* slot = nullptr;
    for (Entry& e : m_entries)
        if (e.table == entry.table && e.key == entry.key && e.kind == entry.kind && e.sub == entry.sub)
            slot = &e;
    if (slot) {
        // The old registration goes first: overwriting the entry would lose the listener id that
        // unlisten needs.
        if (m_bAttached) unregisterEntry(*slot);
        *slot = std::move(entry);
    } else
        slot = &m_entries.emplace_back(std::move(entry));
    if (m_bAttached) registerEntry(*slot);
}

void NetHandlers::attach() {
    // A second registration would add another listener for each record and overwrite the id of the
    // first.
    if (m_bAttached) return;
    m_bAttached = true;
    for (Entry& e : m_entries)
        registerEntry(e);
}

void NetHandlers::detach() {
    if (!m_bAttached) return;
    m_bAttached = false;
    for (Entry& e : m_entries)
        unregisterEntry(e);
}

void NetHandlers::registerEntry(Entry& e) {
    NetworkMgr* net = NetworkMgr::getInstance();
    switch (e.table) {
    case Table::Login:
        net->registerloadfunction(e.key, e.command);
        break;
    case Table::Room:
        net->registerroomfunction(e.key, e.command);
        break;
    case Table::UserService:
        net->registeruserfunction(e.key, e.service);
        break;
    case Table::Record:
        e.id = net->listenRecord(e.kind, static_cast<uint16_t>(e.key), e.sub, e.record);
        break;
    }
}

void NetHandlers::unregisterEntry(Entry& e) {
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
    case Table::Record:
        net->unlisten(e.id);
        e.id = 0;
        break;
    }
}
