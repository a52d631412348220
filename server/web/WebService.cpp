/*
 * Runs an HTTP server for notices, uploaded faces and an optional page folder, and limits how long
 * a connection may last. start() registers the handlers, binds the port and then starts two
 * threads: one listens, the other, the watchdog, looks through the process's own sockets and shuts
 * down those held too long. stop() ends both threads, and runs at the head of start() and in the
 * destructor. The watchdog and lookNow() meet through two counters under _watchMutex.
 */
#include "server/web/WebService.h"

#include <httplib.h>
#include <json/json.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/Log.h"
#include "server/accounts/AccountStore.h"
#include "server/web/HttpListener.h"
#include "server/web/PageFiles.h"

namespace server {
namespace {

// A decimal number that fits T, the whole text and nothing else.
template <typename T> bool parseNumber(const std::string& text, T& out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    // from_chars takes no leading space or plus sign and, for an unsigned T, no minus. "70000"
    // into a uint16_t fails as out of range, and "12x" leaves p before end.
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
}

// A connected socket of this process whose local port is `port`: the far end's address and port.
bool servedPeer(int fd, int port, uint64_t& peer) {
    sockaddr_in local{}, remote{};
    socklen_t len = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 || local.sin_family != AF_INET ||
        ntohs(local.sin_port) != port)
        return false;
    len = sizeof remote;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &len) != 0) return false; // the listener
    // Both values stay in network byte order, since the result is only compared for equality. The
    // address takes the 32 bits above the 16 of the port, so two different peers cannot give the
    // same number.
    peer = (static_cast<uint64_t>(remote.sin_addr.s_addr) << 16) | remote.sin_port;
    return true;
}

} // namespace

WebService::WebService(AccountStore& store, std::string noticeFile)
    : _store(store), _noticeFile(std::move(noticeFile)) {}

WebService::~WebService() {
    stop();
}

std::string WebService::noticeReply() const {
    std::vector<std::string> notices;
    bool fromFile = false;
    if (!_noticeFile.empty()) {
        std::ifstream in(_noticeFile);
        if (in) {
            // Set once the file opens, so an empty file means no notices and does not fall back to
            // the database.
            fromFile = true;
            std::string line;
            while (std::getline(in, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!line.empty()) notices.push_back(line);
            }
        } else {
            eng::log(eng::Warn, "web", "notice file %s cannot be read, using the database",
                     _noticeFile.c_str());
        }
    }
    if (!fromFile) notices = _store.notices();

    Json::Value system(Json::arrayValue);
    for (const std::string& n : notices) {
        Json::Value item(Json::objectValue);
        item["MessageString"] = n;
        system.append(item);
    }
    Json::Value root(Json::objectValue);
    root["data"]["system"] = system;
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    w["emitUTF8"] = true;
    return Json::writeString(w, root);
}

bool WebService::start(const std::string& host, int port) {
    stop();
    _http = std::make_unique<httplib::Server>();
    // Idle keep-alive connections hold stop() back for this long; a connection serves one request, so
    // that the request time-out bounds each request.
    _http->set_keep_alive_timeout(1);
    _http->set_keep_alive_max_count(1);
    _http->set_payload_max_length(kMaxPayload);
    _http->set_read_timeout(std::chrono::seconds(5));
    _http->set_write_timeout(std::chrono::seconds(5));
    // The library's default also sets SO_REUSEPORT, which would let a second server share the port
    // silently; a quick restart only needs SO_REUSEADDR.
    _http->set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    _http->Post("/Mobile/GetMobileNotice/", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(noticeReply(), "application/json; charset=utf-8");
    });
    _http->Get("/CustomFace.aspx", [this](const httplib::Request& req, httplib::Response& res) {
        uint32_t userId = 0;
        uint16_t customId = 0;
        // A missing parameter reads as an empty text, which parseNumber refuses, so it gets the
        // same 400 as a malformed number.
        if (!parseNumber(req.get_param_value("UserID"), userId) ||
            !parseNumber(req.get_param_value("CustomID"), customId)) {
            res.status = 400;
            res.set_content("bad UserID or CustomID", "text/plain");
            return;
        }
        auto face = _store.loadCustomFace(userId, customId);
        if (!face) {
            res.status = 404;
            res.set_content("no such face", "text/plain");
            return;
        }
        res.set_content(std::string(face->begin(), face->end()), "application/octet-stream");
    });
    if (!_pageFolder.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(_pageFolder, ec))
            eng::log(eng::Warn, "web", "page folder %s is no folder: /play/ finds nothing",
                     _pageFolder.c_str());
        // Without the final slash a browser resolves the page's relative links one level too high:
        // app.js would be asked for as /app.js and not as /play/app.js.
        _http->Get("/play",
                   [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/play/", 301); });
        _http->Get(R"(/play/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            const PageFile f = readPageFile(_pageFolder, req.matches[1]);
            res.status = f.status;
            if (f.status != 200) {
                res.set_content(f.status == 400 ? "bad path" : "not found", "text/plain");
                return;
            }
            // A rebuilt page is taken at once.
            res.set_header("Cache-Control", "no-cache");
            res.set_header("X-Content-Type-Options", "nosniff");
            res.set_content(f.body, f.contentType);
        });
    }

    if (port == 0) {
        _port = _http->bind_to_any_port(host);
        if (_port <= 0) {
            _http.reset();
            _port = 0;
            return false;
        }
    } else {
        if (!_http->bind_to_port(host, port)) {
            eng::log(eng::Error, "web", "cannot bind %s:%d", host.c_str(), port);
            _http.reset();
            return false;
        }
        _port = port;
    }
    if (!listenInBackground(*_http, _thread)) return false;
    _stopWatching = false;
    // The watchdog starts last because it reads _port, by then the real port even when 0 was asked
    // for, to tell this server's connections from others.
    _watchdog = std::thread([this] { watch(); });
    return true;
}

void WebService::watch() {
    // The library gives no hold of its connections' sockets, so they are found among the process's
    // descriptors: connected, on this port. A descriptor counts as the same connection while its peer
    // stays the same.
    std::map<int, std::pair<uint64_t, std::chrono::steady_clock::time_point>> seen;
    std::unique_lock<std::mutex> lock(_watchMutex);
    for (;;) {
        _watchCv.wait_for(lock, std::chrono::seconds(1),
                          [this] { return _stopWatching || _looksAsked != _looksDone; });
        if (_stopWatching) break;
        const uint64_t asked = _looksAsked;
        const auto now = _now();
        if (DIR* dir = ::opendir("/proc/self/fd")) {
            std::map<int, std::pair<uint64_t, std::chrono::steady_clock::time_point>> still;
            while (const dirent* e = ::readdir(dir)) {
                const int fd = std::atoi(e->d_name);
                uint64_t peer = 0;
                // atoi gives 0 for "." and "..", which is a real descriptor number, so the first
                // character is checked as well. The descriptor of this directory listing is left
                // out.
                if (e->d_name[0] < '0' || e->d_name[0] > '9' || fd == ::dirfd(dir) ||
                    !servedPeer(fd, _port, peer))
                    continue;
                const auto it = seen.find(fd);
                // Age counts from the look that first saw the connection. With looks at about
                // seconds 1, 2, 3 and a time-out of 10 s, one accepted at 0.5 is first seen at 1
                // and cut off at 11. A descriptor number reused by another peer starts afresh.
                const auto since = it != seen.end() && it->second.first == peer ? it->second.second : now;
                // shutdown() ends a blocked read or write but leaves the descriptor open for the
                // library to close. Closing it here could hand the number to another file while
                // the library still uses it.
                if (now - since >= _requestTimeout) {
                    eng::log(eng::Warn, "web", "a request not answered in %lld s, cut off",
                             static_cast<long long>(_requestTimeout.count()));
                    ::shutdown(fd, SHUT_RDWR);
                } else {
                    still[fd] = {peer, since};
                }
            }
            ::closedir(dir);
            seen.swap(still);
        }
        // The mutex is held through the whole look, so a lookNow() called meanwhile raises the
        // counter afterwards and gets a look of its own.
        _looksDone = asked;
        _watchCv.notify_all();
    }
}

bool WebService::lookNow(std::chrono::milliseconds guard) {
    std::unique_lock<std::mutex> lock(_watchMutex);
    if (!_watchdog.joinable() || _stopWatching) return false;
    const uint64_t asked = ++_looksAsked;
    _watchCv.notify_all();
    // A stop also ends the wait, so the counter is tested again: stopping without a finished look
    // gives false.
    return _watchCv.wait_for(lock, guard, [&] { return _looksDone >= asked || _stopWatching; }) &&
           _looksDone >= asked;
}

void WebService::stop() {
    {
        std::lock_guard<std::mutex> lock(_watchMutex);
        _stopWatching = true;
    }
    _watchCv.notify_all();
    // The watchdog goes first, while _port and the server it looks at still stand. The listening
    // thread is joined before _http is reset because it runs inside that object. The joinable()
    // checks let a second call pass through.
    if (_watchdog.joinable()) _watchdog.join();
    if (_http) _http->stop();
    if (_thread.joinable()) _thread.join();
    _http.reset();
    _port = 0;
}

} // namespace server
