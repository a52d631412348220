/*
 * Serves two HTTP routes, a notice board and custom face images, out of the account store and an
 * optional notice file. start() builds a fresh server, registers the handlers, binds the port and
 * only then lets listenInBackground() run the accept loop on _thread. The handlers capture `this`
 * and run on the library's threads, so the object has to outlive the serving; the destructor
 * therefore goes through stop(), which ends the loop and joins the thread.
 */
#include "server/web/WebService.h"

#include <httplib.h>
#include <json/json.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sys/socket.h>

#include "base/Log.h"
#include "server/login/AccountStore.h"
#include "server/web/HttpListener.h"

namespace server {
namespace {

// A decimal number that fits T, the whole text and nothing else.
template <typename T> bool parseNumber(const std::string& text, T& out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    // from_chars skips no blanks, takes no plus sign, and no minus for an unsigned T. "65536" into
    // a uint16_t gives an out-of-range error, and "12x" stops with p short of the end; both are
    // refused.
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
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
            // Set as soon as the file opens: an existing but empty file means an empty board, not
            // a fall back to the database.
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
    // Makes a second start() a restart: the old thread must be joined before _thread can be
    // assigned again.
    stop();
    _http = std::make_unique<httplib::Server>();
    // Idle keep-alive connections hold stop() back for this long.
    _http->set_keep_alive_timeout(1);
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
        // A missing parameter reads as empty text, so it gets 400 like a malformed one; 404 is
        // left for valid numbers with no face stored.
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

    if (port == 0) {
        // The system's choice is known only after binding, so _port takes the returned number; a
        // failure comes back as a value below 1.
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
    return listenInBackground(*_http, _thread);
}

// The order matters: stopping makes the accept loop return, the join waits for that, and only then
// may the server the thread refers to be destroyed. Calling it again, or before any start(), does
// nothing.
void WebService::stop() {
    if (_http) _http->stop();
    if (_thread.joinable()) _thread.join();
    _http.reset();
    _port = 0;
}

} // namespace server
