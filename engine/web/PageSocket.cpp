/*
 * Wraps a browser WebSocket whose callbacks may still come after the PageSocket object is gone.
 * For that reason the connection lives in a State shared between the object and a heap-held
 * pointer given to the callbacks. `open` sets up both, `send` and `close` consult the State's
 * flags, and the close event frees the callbacks' share and reports the end.
 */
#include "engine/web/PageSocket.h"

#include <emscripten.h>
#include <emscripten/websocket.h>

#include "engine/base/Log.h"

namespace eng {

struct PageSocket::State {
    EMSCRIPTEN_WEBSOCKET_T socket = 0;
    Events events;
    // Stays true once the connection was made, even after it ends; the close event reads it to
    // tell a lost connection from one never made.
    bool open = false;
    bool ended = false;
    bool closing = false; // close() was called: nothing more is handed on
};

namespace {

// Each callback's user data is a heap copy of the state's shared pointer, freed with the socket at its
// close event.
using Holder = std::shared_ptr<PageSocket::State>;

// The reference holds only until onClose deletes the holder, which is why onClose takes its own
// copy of the pointer instead.
PageSocket::State& stateOf(void* user) {
    return **static_cast<Holder*>(user);
}

EM_BOOL onOpen(int, const EmscriptenWebSocketOpenEvent*, void* user) {
    PageSocket::State& s = stateOf(user);
    s.open = true;
    if (s.events.opened) s.events.opened();
    return EM_TRUE;
}

// Text messages are dropped, as is whatever arrives after close().
EM_BOOL onMessage(int, const EmscriptenWebSocketMessageEvent* e, void* user) {
    PageSocket::State& s = stateOf(user);
    if (s.ended || s.closing || e->isText || !s.events.received) return EM_TRUE;
    s.events.received(e->data, e->numBytes);
    return EM_TRUE;
}

EM_BOOL onError(int, const EmscriptenWebSocketErrorEvent*, void*) {
    return EM_TRUE; // a close event follows
}

// The local pointer keeps the State alive even if `closed` destroys the PageSocket. `ended` is set
// before that call, so a close() made from inside it returns without touching the deleted socket.
// The events are moved out so that their captures go when this function returns, though the
// PageSocket may live on.
EM_BOOL onClose(int, const EmscriptenWebSocketCloseEvent* e, void* user) {
    auto* holder = static_cast<Holder*>(user);
    Holder state = *holder;
    delete holder;
    state->ended = true;
    emscripten_websocket_delete(state->socket);
    PageSocket::Events events = std::move(state->events);
    state->events = {};
    if (events.closed) events.closed(state->open, e->wasClean);
    return EM_TRUE;
}

} // namespace

std::unique_ptr<PageSocket> PageSocket::open(const std::string& url, Events events) {
    EmscriptenWebSocketCreateAttributes attrs;
    emscripten_websocket_init_create_attributes(&attrs);
    attrs.url = url.c_str();
    attrs.protocols = nullptr; // the servers name no subprotocol
    attrs.createOnMainThread = EM_TRUE;
    const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attrs);
    // Zero or a negative value is a failure. No callback is registered yet, so `closed` is not
    // called and the null return is the only sign.
    if (socket <= 0) {
        log(Warn, "PageSocket", "the browser refused the address %s", url.c_str());
        return nullptr;
    }
    std::unique_ptr<PageSocket> p(new PageSocket());
    p->_state = std::make_shared<State>();
    p->_state->socket = socket;
    p->_state->events = std::move(events);
    // One holder serves all four callbacks and is freed by onClose alone. Events come through the
    // event loop, so none can arrive before the callbacks below are set.
    auto* holder = new Holder(p->_state);
    emscripten_websocket_set_onopen_callback(socket, holder, onOpen);
    emscripten_websocket_set_onmessage_callback(socket, holder, onMessage);
    emscripten_websocket_set_onerror_callback(socket, holder, onError);
    emscripten_websocket_set_onclose_callback(socket, holder, onClose);
    return p;
}

// clang-format off
EM_JS(int, page_socket_secure, (), { return location.protocol === 'https:' ? 1 : 0; });
// clang-format on

const char* PageSocket::scheme() {
    return page_socket_secure() ? "wss" : "ws";
}

PageSocket::~PageSocket() {
    close();
}

// True means the browser accepted the bytes, not that they arrived. The cast is there because the
// API takes a non-const pointer, though it only reads.
bool PageSocket::send(const uint8_t* bytes, size_t size) {
    if (!_state || !_state->open || _state->ended || _state->closing) return false;
    return emscripten_websocket_send_binary(_state->socket, const_cast<uint8_t*>(bytes),
                                            static_cast<uint32_t>(size)) == EMSCRIPTEN_RESULT_SUCCESS;
}

// A second call, or one after the end, does nothing. Ready states 0 and 1 are connecting and open;
// in the later ones the socket is already closing or closed, so no new close is asked for. 1000 is
// the code for a normal closure.
void PageSocket::close() {
    if (!_state || _state->ended || _state->closing) return;
    _state->closing = true;
    unsigned short ready = 0;
    emscripten_websocket_get_ready_state(_state->socket, &ready);
    if (ready <= 1) emscripten_websocket_close(_state->socket, 1000, "");
}

} // namespace eng
