// HTTP in a page: each request is one of the browser's fetches (emscripten's fetch API), whose
// completion arrives on the page's event loop and is handed to the next frame as the desktop's worker
// hands its completions over, in the order they completed. The browser verifies certificates itself
// and follows redirects; a page may only read replies its own origin or the server's CORS headers allow.
#include "engine/network/HttpClient.h"

#include <emscripten/fetch.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/network/HttpOutcome.h"

namespace eng {

struct Job : HttpOutcome {
    size_t maxSize = 0;
    // What the fetch reads while it runs.
    std::vector<std::string> headerTexts;
    std::vector<const char*> headerPointers;
    std::weak_ptr<HttpClient::Impl> client;
};

struct HttpClient::Impl : HttpClientState, std::enable_shared_from_this<HttpClient::Impl> {

    void deliver(const std::shared_ptr<Job>& job);
};

namespace {

// The fetch's own `userData` holds a heap copy of the job's shared pointer until it ends.
void fetchEnded(emscripten_fetch_t* fetch, bool ok) {
    auto* holder = static_cast<std::shared_ptr<Job>*>(fetch->userData);
    std::shared_ptr<Job> job = *holder;
    delete holder;
    job->code = fetch->status;
    if (fetch->numBytes > job->maxSize) {
        job->error = "reply larger than " + std::to_string(job->maxSize) + " bytes";
    } else {
        job->body.assign(fetch->data, fetch->data + fetch->numBytes);
        if (!ok && fetch->status == 0)
            job->error = "no reply";
        else if (job->code < 200 || job->code > 299)
            job->error = "HTTP status " + std::to_string(job->code);
    }
    if (size_t n = emscripten_fetch_get_response_headers_length(fetch); n > 0) {
        std::string text(n + 1, '\0');
        emscripten_fetch_get_response_headers(fetch, text.data(), text.size());
        size_t start = 0;
        while (start < n) {
            size_t end = text.find("\r\n", start);
            if (end == std::string::npos || end > n) end = n;
            if (end > start) job->headers.push_back(text.substr(start, end - start));
            start = end + 2;
        }
    }
    emscripten_fetch_close(fetch);
    if (auto impl = job->client.lock()) {
        impl->deliver(job);
    } else {
        http::transferring().fetch_sub(1, std::memory_order_acq_rel);
        http::drop(*job);
    }
}

} // namespace

void HttpClient::Impl::deliver(const std::shared_ptr<Job>& job) {
    http::transferring().fetch_sub(1, std::memory_order_acq_rel);
    http::handOver(std::weak_ptr<Impl>(weak_from_this()), job);
}

HttpClient::HttpClient() : _impl(std::make_shared<Impl>()) {
    _impl->client = this;
}

HttpClient::~HttpClient() {
    // Fetches still running end into a client that is gone: their jobs let go of their owners then.
    _impl->closed = true;
    _impl->client = nullptr;
}

void HttpClient::send(HttpRequest request) {
    auto job = std::make_shared<Job>();
    job->owner = request.getOwner();
    if (job->owner) job->owner->retain();
    request.setOwner(nullptr);
    job->request = std::move(request);
    job->maxSize = _impl->maxSize;
    job->client = _impl;
    ++_impl->pending;
    http::transferring().fetch_add(1, std::memory_order_acq_rel);
    if (job->request.getUrl().empty() || _impl->offline) {
        job->error = job->request.getUrl().empty() ? "empty URL" : "offline";
        _impl->deliver(job);
        return;
    }
    const HttpRequest& r = job->request;
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, http::methodName(r.getRequestType()));
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    const long long total = r.getTotalTimeout().count();
    attr.timeoutMSecs = total > 0 ? static_cast<unsigned long>(total) : 0;
    for (const std::string& h : r.getHeaders()) {
        size_t colon = h.find(':');
        if (colon == std::string::npos) continue;
        size_t value = h.find_first_not_of(' ', colon + 1);
        job->headerTexts.push_back(h.substr(0, colon));
        job->headerTexts.push_back(value == std::string::npos ? std::string() : h.substr(value));
    }
    for (const std::string& t : job->headerTexts)
        job->headerPointers.push_back(t.c_str());
    job->headerPointers.push_back(nullptr);
    attr.requestHeaders = job->headerPointers.data();
    if (r.getRequestType() == HttpRequest::Type::POST) {
        attr.requestData = r.getRequestData().data();
        attr.requestDataSize = r.getRequestData().size();
    }
    attr.userData = new std::shared_ptr<Job>(job);
    attr.onsuccess = [](emscripten_fetch_t* f) { fetchEnded(f, true); };
    attr.onerror = [](emscripten_fetch_t* f) { fetchEnded(f, false); };
    emscripten_fetch(&attr, r.getUrl().c_str());
}

HttpClientState& HttpClient::state() const {
    return *_impl;
}

} // namespace eng
