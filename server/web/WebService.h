// The operator's web server for the reference setup: the notice board the login scene shows and the
// custom faces uploaded through the login server.
//
//   POST /Mobile/GetMobileNotice/   {"data":{"system":[{"MessageString":"..."}, ...]}}
//   GET  /CustomFace.aspx?UserID=%u&CustomID=%hu   the 9216 bytes of the uploaded face, 404 when unknown
//   GET  /play/...   the built web page, when a page folder is set (server/web/PageFiles.h)
//
// Notices come from the notice file when one is configured (one notice per non-empty line, read on
// every request so that an operator can edit it while the server runs), else from the database.
//
// Requests are small and trusted in nothing: a body beyond a few KiB is refused before it is read, a
// connection serves one request, and one that has not been answered within the request time-out is
// cut off, so that clients that trickle their bytes cannot hold the server's threads for long.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace server {

class AccountStore;

class WebService {
public:
    // The largest request body taken (the notice board's POST carries next to nothing).
    static constexpr size_t kMaxPayload = 64 * 1024;
    static constexpr std::chrono::seconds kDefaultRequestTimeout{10};

    WebService(AccountStore& store, std::string noticeFile = {});
    ~WebService();
    WebService(const WebService&) = delete;
    WebService& operator=(const WebService&) = delete;

    // Binds to host:port (port 0 picks a free one) and serves on a thread of its own. False when the
    // port cannot be bound.
    bool start(const std::string& host, int port);
    void stop();
    int port() const { return _port; }

    // The folder of the built web page, served under /play/ (empty: none). Before start().
    void setPageFolder(std::string folder) { _pageFolder = std::move(folder); }
    // How long a connection may take from its accept to its answer. Before start().
    void setRequestTimeout(std::chrono::seconds timeout) { _requestTimeout = timeout; }
    // For tests: the time base of the request time-out. Before start().
    void setClock(std::function<std::chrono::steady_clock::time_point()> now) { _now = std::move(now); }
    // For tests whose clock has moved: the watchdog looks at the connections at once, and this returns
    // once it has cut off what was due. False when it is not running or has not looked within `guard`.
    bool lookNow(std::chrono::milliseconds guard = std::chrono::seconds(30));

    // The notice board reply as served (public for tests and tools).
    std::string noticeReply() const;

private:
    // Cuts off the connections to the port older than the request time-out, looking every second.
    void watch();

    AccountStore& _store;
    std::string _noticeFile;
    std::string _pageFolder;
    std::chrono::seconds _requestTimeout = kDefaultRequestTimeout;
    std::function<std::chrono::steady_clock::time_point()> _now = [] {
        return std::chrono::steady_clock::now();
    };
    std::unique_ptr<httplib::Server> _http;
    std::thread _thread;
    int _port = 0;
    std::thread _watchdog;
    std::mutex _watchMutex;
    std::condition_variable _watchCv;
    bool _stopWatching = false;
    // Under _watchMutex: the looks lookNow() asked for, and the last one done.
    uint64_t _looksAsked = 0;
    uint64_t _looksDone = 0;
};

} // namespace server
