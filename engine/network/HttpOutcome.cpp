/*
 * Finishes requests on the main thread and holds what the process shares: the single client and
 * the count of running transfers. handOver() queues a task with a weak reference to the client's
 * state. If the state still exists, the task lowers pending and complete() reports the outcome;
 * otherwise drop() only lets go of the owner and the callback.
 */
#include "engine/network/HttpOutcome.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/network/HttpClient.h"
#include "engine/network/HttpResponse.h"

namespace eng {

namespace {
std::unique_ptr<HttpClient>& instanceSlot() {
    // Created on first use. Its destruction at process exit runs the client's destructor, which
    // joins the worker.
    static std::unique_ptr<HttpClient> slot;
    return slot;
}
} // namespace

HttpClient* HttpClient::getInstance() {
    auto& slot = instanceSlot();
    if (!slot) slot.reset(new HttpClient());
    return slot.get();
}

// Blocks until the worker has stopped. A later getInstance() builds a new client with default
// settings.
void HttpClient::destroyInstance() {
    instanceSlot().reset();
}

size_t HttpClient::pendingCount() const {
    return state().pending;
}

void HttpClient::setOffline(bool on) {
    state().offline = on;
}

void HttpClient::setMaxResponseSize(size_t bytes) {
    state().maxSize = bytes;
}

size_t HttpClient::transferringEverywhere() {
    return http::transferring().load(std::memory_order_acquire);
}

namespace http {

std::atomic<size_t>& transferring() {
    static std::atomic<size_t> count{0};
    return count;
}

std::string loggableUrl(const std::string& url) {
    // "/avatar?id=7" becomes "/avatar". Without a '?', find() returns npos and substr() keeps the
    // whole text.
    return url.substr(0, url.find('?'));
}

const char* methodName(HttpRequest::Type t) {
    return t == HttpRequest::Type::POST ? "POST" : "GET";
}

namespace {

// Failures are logged before the early returns, so they show up even when no callback will run.
void complete(HttpClient* client, bool closed, HttpOutcome& outcome) {
    RefPtr<Ref> owner(outcome.owner);
    if (outcome.owner) {
        outcome.owner->release(); // the RefPtr keeps it for the callback
        outcome.owner = nullptr;
    }
    // Taken out of the outcome so that the callback and what it captured are destroyed here, not on the
    // worker, whichever side lets go of it last.
    HttpRequest r = std::move(outcome.request);
    // Gives the request its owner back, so a callback that asks the response's request for it
    // finds it.
    r.setOwner(owner.get());
    const bool ok = outcome.error.empty();
    if (!ok)
        log(Warn, "HttpClient", "%s %s failed: %s", methodName(r.getRequestType()),
            loggableUrl(r.getUrl()).c_str(), outcome.error.c_str());
    if (closed) return;
    if (!r.isOwnerAlive()) {
        log(Debug, "HttpClient", "reply to %s dropped, its requester is gone",
            loggableUrl(r.getUrl()).c_str());
        return;
    }
    if (!r.getResponseCallback()) return;
    // Copies the request, so clearing the callback in r below leaves the response's copy as it
    // was.
    HttpResponse response(r);
    response.setSucceed(ok);
    response.setResponseCode(outcome.code);
    response.body() = std::move(outcome.body);
    response.headers() = std::move(outcome.headers);
    response.setErrorBuffer(outcome.error);
    HttpCallback callback = r.getResponseCallback();
    r.setResponseCallback(nullptr);
    callback(client, &response);
}

} // namespace

void handOver(std::weak_ptr<HttpClientState> state, std::shared_ptr<HttpOutcome> outcome) {
    Director::getInstance()->getScheduler()->performFunctionInMainThread([state, outcome] {
        // The lock keeps the state alive until complete() returns, even if the callback destroys
        // the client.
        if (auto s = state.lock()) {
            // Lowered before the callback, so pendingCount() called from inside it no longer
            // includes this request. The test keeps the unsigned count from wrapping below 0.
            if (s->pending > 0) --s->pending;
            complete(s->client, s->closed, *outcome);
        } else {
            drop(*outcome);
        }
    });
}

void drop(HttpOutcome& outcome) {
    // The local takes the callback and what it captured, and destroys them on return.
    HttpRequest dropped = std::move(outcome.request);
    if (outcome.owner) outcome.owner->release();
    outcome.owner = nullptr;
}

} // namespace http

} // namespace eng
