// Engine-private: the part of a transfer both HTTP clients (libcurl's on the desktop, the browser's
// fetch in a page) hand to the main thread, and what they do with it there.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/network/HttpRequest.h"

namespace eng {

class HttpClient;

struct HttpOutcome {
    HttpRequest request;
    Ref* owner = nullptr; // retained while the transfer runs, released on the main thread
    long code = 0;
    std::vector<char> body;
    std::vector<std::string> headers;
    std::string error; // "" on success
};

// What a client keeps on the main thread.
struct HttpClientState {
    HttpClient* client = nullptr;
    bool closed = false;
    size_t pending = 0; // sent, callback not run or dropped yet
    size_t maxSize = 16u << 20;
    bool offline = false;
};

namespace http {

// Requests of every client in the process whose transfer has not ended yet.
std::atomic<size_t>& transferring();

// The address without its query, for log lines: queries carry user identifiers.
std::string loggableUrl(const std::string& url);
const char* methodName(HttpRequest::Type t);
// From any thread: the outcome goes to the main thread's next frame, where it is completed (the owner
// given back, the callback run unless the client has closed or the owner is gone; a failure is one log
// line), or dropped when the client is gone.
void handOver(std::weak_ptr<HttpClientState> state, std::shared_ptr<HttpOutcome> outcome);
// Gives the owner back and lets the callback die here (main thread).
void drop(HttpOutcome& outcome);

} // namespace http

} // namespace eng
