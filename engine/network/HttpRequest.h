// One HTTP exchange as the game describes it: address, method, body, headers, a tag, time-outs and the
// completion callback. A value: HttpClient::send takes a copy.
//
// Owners. A callback usually calls into a screen object. Two ways keep that safe:
//  - setOwner(ref): the request retains the Ref until its callback has run (or it was dropped), so the
//    object cannot be freed under the callback;
//  - setAliveToken(weak): the callback is dropped, with a log line, when the token has expired by the
//    time the reply reaches the main thread (for owners that are not Refs or must not be kept alive).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Ref.h"

namespace eng {

class HttpClient;
class HttpResponse;

using HttpCallback = std::function<void(HttpClient* client, HttpResponse* response)>;

class HttpRequest {
public:
    enum class Type { GET, POST };

    HttpRequest() = default;
    HttpRequest(const HttpRequest& other) { *this = other; }
    HttpRequest& operator=(const HttpRequest& other);
    HttpRequest(HttpRequest&& other) noexcept { *this = std::move(other); }
    HttpRequest& operator=(HttpRequest&& other) noexcept;
    ~HttpRequest() { setOwner(nullptr); }

    void setUrl(std::string url) { _url = std::move(url); }
    const std::string& getUrl() const { return _url; }
    void setRequestType(Type type) { _type = type; }
    Type getRequestType() const { return _type; }

    // The body of a POST, sent byte for byte (zero bytes included).
    void setRequestData(const void* data, size_t size);
    void setRequestData(std::string data) { _body = std::move(data); }
    const std::string& getRequestData() const { return _body; }

    // Whole header lines, e.g. "Content-Type: application/json".
    void setHeaders(std::vector<std::string> headers) { _headers = std::move(headers); }
    void addHeader(std::string line) { _headers.push_back(std::move(line)); }
    const std::vector<std::string>& getHeaders() const { return _headers; }

    void setTag(std::string tag) { _tag = std::move(tag); }
    const std::string& getTag() const { return _tag; }

    // Time allowed to establish the connection, and for the whole exchange.
    void setConnectTimeout(std::chrono::milliseconds t) { _connectTimeout = t; }
    std::chrono::milliseconds getConnectTimeout() const { return _connectTimeout; }
    void setTotalTimeout(std::chrono::milliseconds t) { _totalTimeout = t; }
    std::chrono::milliseconds getTotalTimeout() const { return _totalTimeout; }

    void setResponseCallback(HttpCallback callback) { _callback = std::move(callback); }
    const HttpCallback& getResponseCallback() const { return _callback; }

    // Retained until the callback has run; main thread only.
    void setOwner(Ref* owner);
    Ref* getOwner() const { return _owner; }
    void setAliveToken(std::weak_ptr<const void> token) {
        _token = std::move(token);
        _hasToken = true;
    }
    // True when no token was given or the token still lives.
    bool isOwnerAlive() const { return !_hasToken || !_token.expired(); }

private:
    std::string _url;
    Type _type = Type::GET;
    std::string _body;
    std::vector<std::string> _headers;
    std::string _tag;
    std::chrono::milliseconds _connectTimeout{10000};
    std::chrono::milliseconds _totalTimeout{30000};
    HttpCallback _callback;
    Ref* _owner = nullptr;
    std::weak_ptr<const void> _token;
    bool _hasToken = false;
};

} // namespace eng
