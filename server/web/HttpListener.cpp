/*
 * Runs the blocking accept loop on the given thread while the caller polls each millisecond until
 * the server is running or the loop has ended.
 */
#include "server/web/HttpListener.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace server {

bool listenInBackground(httplib::Server& http, std::thread& thread) {
    // Shared ownership, since the thread still writes the flag after this function has returned.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    thread = std::thread([&http, finished] {
        http.listen_after_bind();
        finished->store(true);
    });
    while (!http.is_running() && !finished->load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !finished->load();
}

} // namespace server
