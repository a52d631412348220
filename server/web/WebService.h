// The operator's web server for the reference setup: the notice board the login scene shows and the
// custom faces uploaded through the login server.
//
//   POST /Mobile/GetMobileNotice/   {"data":{"system":[{"MessageString":"..."}, ...]}}
//   GET  /CustomFace.aspx?UserID=%u&CustomID=%hu   the 9216 bytes of the uploaded face, 404 when unknown
//
// Notices come from the notice file when one is configured (one notice per non-empty line, read on
// every request so that an operator can edit it while the server runs), else from the database.
#pragma once

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace server {

class AccountStore;

class WebService {
public:
    WebService(AccountStore& store, std::string noticeFile = {});
    ~WebService();
    WebService(const WebService&) = delete;
    WebService& operator=(const WebService&) = delete;

    // Binds to host:port (port 0 picks a free one) and serves on a thread of its own. False when the
    // port cannot be bound.
    bool start(const std::string& host, int port);
    void stop();
    int port() const { return _port; }

    // The notice board reply as served (public for tests and tools).
    std::string noticeReply() const;

private:
    AccountStore& _store;
    std::string _noticeFile;
    std::unique_ptr<httplib::Server> _http;
    std::thread _thread;
    int _port = 0;
};

} // namespace server
