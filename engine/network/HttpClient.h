// Asynchronous HTTP(S) GET and POST. Transfers run on one worker thread; each completion is handed to
// the main thread (Scheduler::performFunctionInMainThread) and its callback runs there at the start of a
// frame, in the order the transfers completed. TLS certificates and host names are always verified.
// The worker stops at process exit (or destroyInstance); replies still on their way are dropped.
#pragma once

#include <cstddef>
#include <memory>

#include "engine/network/HttpRequest.h"
#include "engine/network/HttpResponse.h"

namespace eng {

struct HttpClientState;

class HttpClient {
public:
    static HttpClient* getInstance();
    // Stops the worker and forgets every request in flight (their callbacks never run).
    static void destroyInstance();

    // Starts the transfer; main thread.
    void send(HttpRequest request);
    // Requests sent whose callbacks have not run (or been dropped) yet.
    size_t pendingCount() const;
    // Requests of every client in the process whose transfer is still running (their callbacks are
    // not counted once handed to the main thread): a harness waits for none before the next frame.
    static size_t transferringEverywhere();
    // Largest reply body accepted; a bigger one fails with an error text. Default 16 MiB.
    void setMaxResponseSize(size_t bytes);
    // Every request sent from now on fails without a transfer, on the next frame, as one to an
    // unreachable server would (a recorded run and its replay, whose frames must not wait on a network).
    void setOffline(bool on);

    ~HttpClient();

    struct Impl;

private:
    HttpClient();
    HttpClientState& state() const;
    std::shared_ptr<Impl> _impl;
};

} // namespace eng
