// The outcome of one HttpRequest, handed to its callback on the main thread.
#pragma once

#include <string>
#include <vector>

#include "engine/network/HttpRequest.h"

namespace eng {

class HttpResponse {
public:
    explicit HttpResponse(HttpRequest request) : _request(std::move(request)) {}

    const HttpRequest& getHttpRequest() const { return _request; }
    // True when the exchange completed with a 2xx status. A 404 page is not a success, but its status
    // and body are still here.
    bool isSucceed() const { return _succeed; }
    // The HTTP status, or 0 when no reply came (connection refused, time-out, ...).
    long getResponseCode() const { return _code; }
    // The body exactly as received.
    const std::vector<char>& getResponseData() const { return _body; }
    std::string getResponseDataString() const { return std::string(_body.begin(), _body.end()); }
    // Header lines of the (last) reply, without line ends.
    const std::vector<std::string>& getResponseHeaders() const { return _headers; }
    // Why it failed ("" on success).
    const std::string& getErrorBuffer() const { return _error; }

    // Filled in by the client.
    void setSucceed(bool ok) { _succeed = ok; }
    void setResponseCode(long code) { _code = code; }
    std::vector<char>& body() { return _body; }
    std::vector<std::string>& headers() { return _headers; }
    void setErrorBuffer(std::string text) { _error = std::move(text); }

private:
    HttpRequest _request;
    bool _succeed = false;
    long _code = 0;
    std::vector<char> _body;
    std::vector<std::string> _headers;
    std::string _error;
};

} // namespace eng
