/*
 * Copies and moves requests while keeping one rule: a request with an owner holds exactly one
 * reference to it. Copying adds a reference, moving passes it on, and the destructor gives it back
 * through setOwner(nullptr).
 */
#include "engine/network/HttpRequest.h"

namespace eng {

HttpRequest& HttpRequest::operator=(const HttpRequest& other) {
    if (this == &other) return *this;
    _url = other._url;
    _type = other._type;
    _body = other._body;
    _headers = other._headers;
    _tag = other._tag;
    _connectTimeout = other._connectTimeout;
    _totalTimeout = other._totalTimeout;
    _callback = other._callback;
    _token = other._token;
    _hasToken = other._hasToken;
    setOwner(other._owner);
    return *this;
}

HttpRequest& HttpRequest::operator=(HttpRequest&& other) noexcept {
    if (this == &other) return *this;
    _url = std::move(other._url);
    _type = other._type;
    _body = std::move(other._body);
    _headers = std::move(other._headers);
    _tag = std::move(other._tag);
    _connectTimeout = other._connectTimeout;
    _totalTimeout = other._totalTimeout;
    _callback = std::move(other._callback);
    _token = std::move(other._token);
    _hasToken = other._hasToken;
    // If both requests share an owner, its two references become one, and the line below takes
    // over the one that remains.
    if (_owner) _owner->release();
    _owner = other._owner;
    // Otherwise the source's destructor would release the reference a second time.
    other._owner = nullptr;
    return *this;
}

void HttpRequest::setRequestData(const void* data, size_t size) {
    _body.assign(static_cast<const char*>(data), size);
}

void HttpRequest::setOwner(Ref* owner) {
    if (owner == _owner) return;
    // The new owner is retained first, in case releasing the old one would free it.
    if (owner) owner->retain();
    if (_owner) _owner->release();
    _owner = owner;
}

} // namespace eng
