// The replies of one main command of one server, each routed by its sub command to the handler
// registered with the table it is read through (net/ReadReply.h's replyHandler). For the handlers that
// take a whole main command, as the game's commands of main 200 and the room's own messages do.
//
//     RecordRoutes routes(wire::Peer::Game, gamemsg::MDM_GF_GAME);
//     routes.on(gamemsg::kFire, [this](const CMD_S_Fire& fire) { ... });
//     routes.deliver(sub, data, size);
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "engine/base/Log.h"
#include "net/ReadReply.h"
#include "protocol/RecordTable.h"

class RecordRoutes {
public:
    using Handler = std::function<void(const void* data, uint16_t size)>;

    RecordRoutes(wire::Peer peer, uint16_t main) : m_peer(peer), m_main(main) {}

    // A table of another server or main command is refused with a log line: it would never arrive here.
    template <class R, class H>
    void on(const wire::Command<R, wire::Way::Reply>& table, H handler, Fit fit = Fit::AtLeast) {
        if (table.peer() != m_peer || table.main() != m_main) {
            eng::log(eng::Error, "protocol", "%s (main %u) routed under main %u", table.name,
                     static_cast<unsigned>(table.main()), static_cast<unsigned>(m_main));
            return;
        }
        m_routes[table.sub()] = replyHandler(table, std::move(handler), fit);
    }

    wire::Peer peer() const { return m_peer; }
    uint16_t main() const { return m_main; }
    template <class Fn> void forEachSub(Fn&& fn) const {
        for (const auto& [sub, handler] : m_routes)
            fn(sub);
    }
    bool routes(uint16_t sub) const { return m_routes.count(sub) != 0; }
    // False when no table is routed under `sub`.
    bool deliver(uint16_t sub, const void* data, uint16_t size) const {
        auto it = m_routes.find(sub);
        if (it == m_routes.end()) return false;
        const Handler handler = it->second; // a handler may replace its own route
        handler(data, size);
        return true;
    }

private:
    wire::Peer m_peer;
    uint16_t m_main;
    std::map<uint16_t, Handler> m_routes;
};
