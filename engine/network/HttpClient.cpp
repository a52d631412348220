/*
 * Runs transfers with libcurl's multi interface on one worker thread. send() fills a Job on the
 * main thread, puts it in incoming and wakes the worker; run() takes it over, start() sets up its
 * curl handle, the curl callbacks fill in the reply, finish() turns the result into an error text
 * and deliver() passes the Job to the main thread. The mutex covers only the handover of new jobs
 * and the stop flag; the multi handle is driven by the worker alone, apart from wake-ups. The
 * destructor therefore joins the worker before it touches leftovers or frees the multi handle.
 */
#include "engine/network/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/network/HttpOutcome.h"

namespace eng {

// ---------------------------------------------------------------- the worker

// One transfer. The request (without its owner) and the result fields belong to the worker while the
// transfer runs and to the main thread afterwards; the owner is touched on the main thread only.
struct Job : HttpOutcome {
    // Set from start() until finish(); null for a job that never reached the worker.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    // curl writes here during the transfer, so the buffer must live as long as the easy handle; as
    // a member of the Job it does.
    char errorText[CURL_ERROR_SIZE] = {};
    size_t maxSize = 0;
    // Tells an abort by onBody() apart from other write errors, since curl reports both with the
    // same code.
    bool tooLarge = false;
    CURLcode result = CURLE_OK;
};

struct HttpClient::Impl : HttpClientState, std::enable_shared_from_this<HttpClient::Impl> {
    CURLM* multi = nullptr;
    std::thread worker;
    std::mutex mutex;
    std::vector<std::shared_ptr<Job>> incoming;  // guarded by mutex
    bool stopping = false;                       // guarded by mutex
    // The destructor reads this without the lock, which is sound only after join().
    std::vector<std::shared_ptr<Job>> leftovers; // handed back by the worker when it stops

    void run();
    void start(const std::shared_ptr<Job>& job);
    void finish(const std::shared_ptr<Job>& job);
    void deliver(const std::shared_ptr<Job>& job);
};

namespace {

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* job = static_cast<Job*>(user);
    size_t n = size * count;
    // A body of exactly maxSize bytes still passes. With a limit of 100 and 90 bytes stored, a
    // chunk of 10 is kept and one of 11 ends the transfer.
    if (job->body.size() + n > job->maxSize) {
        job->tooLarge = true;
        return 0; // aborts the transfer
    }
    job->body.insert(job->body.end(), data, data + n);
    return n;
}

// curl calls this once per header line, line end included. The blank line that closes the headers
// becomes empty after trimming and is not stored.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* job = static_cast<Job*>(user);
    size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    // A new status line starts the headers of the next reply (after a redirect or a 100 Continue).
    if (line.rfind("HTTP/", 0) == 0) job->headers.clear();
    if (!line.empty()) job->headers.push_back(std::move(line));
    return n;
}

} // namespace

// Leaves result at CURLE_OK only when the handle has joined the multi handle. On any other result
// no completion message will come, so run() must finish the job itself.
void HttpClient::Impl::start(const std::shared_ptr<Job>& job) {
    CURL* e = curl_easy_init();
    job->easy = e;
    if (!e) {
        job->result = CURLE_FAILED_INIT;
        return;
    }
    const HttpRequest& r = job->request;
    // run() gets the Job back from a completion message through this pointer. It stays valid
    // because active holds the Job until its handle is removed.
    curl_easy_setopt(e, CURLOPT_PRIVATE, job.get());
    curl_easy_setopt(e, CURLOPT_URL, r.getUrl().c_str());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, job->errorText);
    // Keeps curl from using signals for time-outs, which does not work in a program with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Without this limit a redirect could lead to a scheme other than these two.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    // Never switched off: the avatars and notices come from the operator's server only.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate matches the host name.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // At least 1 ms, because curl reads 0 as its own default time-out. For the total time below, 0
    // means no limit.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::max<long long>(1, r.getConnectTimeout().count())));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::max<long long>(0, r.getTotalTimeout().count())));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, job.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, job.get());
    // Refuses a reply whose announced length is too large before its body arrives; onBody()
    // catches those that announce none.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(job->maxSize));
    if (r.getRequestType() == HttpRequest::Type::POST) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // The explicit size lets a body contain zero bytes; otherwise curl would measure it with
        // strlen.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.getRequestData().size()));
        // curl keeps this pointer and does not copy the data, so job->request must not change
        // until finish().
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.getRequestData().data());
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    for (const std::string& h : r.getHeaders())
        job->headerList = curl_slist_append(job->headerList, h.c_str());
    // No "Expect: 100-continue" round trip before a body.
    job->headerList = curl_slist_append(job->headerList, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, job->headerList);
    CURLMcode mc = curl_multi_add_handle(multi, e);
    if (mc != CURLM_OK) {
        job->result = CURLE_FAILED_INIT;
        job->error = curl_multi_strerror(mc);
    }
}

// Worker side: collects the outcome and frees the transfer.
void HttpClient::Impl::finish(const std::shared_ptr<Job>& job) {
    if (job->easy) {
        // Must be read before the cleanup below destroys the handle.
        curl_easy_getinfo(job->easy, CURLINFO_RESPONSE_CODE, &job->code);
        curl_multi_remove_handle(multi, job->easy);
        curl_easy_cleanup(job->easy);
        job->easy = nullptr;
    }
    // curl does not copy the header list, so it is freed only after the handle is gone.
    curl_slist_free_all(job->headerList);
    job->headerList = nullptr;
    // Checked first because an abort by onBody() also arrives as a failed result, whose text would
    // hide the real cause.
    if (job->tooLarge || job->result == CURLE_FILESIZE_EXCEEDED) {
        job->error = "reply larger than " + std::to_string(job->maxSize) + " bytes";
    } else if (job->result != CURLE_OK) {
        // start() may already have stored a multi error. Otherwise curl's detailed text is
        // preferred to the general one for the code.
        if (job->error.empty())
            job->error = job->errorText[0] ? job->errorText : curl_easy_strerror(job->result);
    } else if (job->code < 200 || job->code > 299) {
        job->error = "HTTP status " + std::to_string(job->code);
    }
}

// Runs on the worker for ended transfers and on the main thread for requests send() refuses. The
// weak pointer lets the client be destroyed while the outcome is still queued.
void HttpClient::Impl::deliver(const std::shared_ptr<Job>& job) {
    http::transferring().fetch_sub(1, std::memory_order_acq_rel);
    http::handOver(std::weak_ptr<Impl>(weak_from_this()), job);
}

void HttpClient::Impl::run() {
    std::vector<std::shared_ptr<Job>> active;
    for (;;) {
        std::vector<std::shared_ptr<Job>> fresh;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Leaves before the swap, so jobs not yet started stay in incoming and are collected
            // after the loop.
            if (stopping) break;
            fresh.swap(incoming);
        }
        for (auto& job : fresh) {
            start(job);
            if (job->result != CURLE_OK) {
                finish(job);
                deliver(job);
            } else {
                active.push_back(job);
            }
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Job* raw = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
            auto it =
                std::find_if(active.begin(), active.end(), [&](const auto& j) { return j.get() == raw; });
            if (it == active.end()) continue;
            // Keeps the Job alive once erase() has dropped the list's reference.
            std::shared_ptr<Job> job = *it;
            active.erase(it);
            // Read before finish(), because msg is no longer valid once the handle is removed.
            job->result = msg->data.result;
            finish(job);
            deliver(job);
        }
        // Sleeps until there is network activity, a curl timer is due, a wake-up comes or a second
        // has passed. A wake-up sent while the worker is busy is not lost: the next poll returns
        // at once.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // These jobs are not delivered. Their curl handles are freed here, while their owners wait for
    // the destructor on the main thread.
    for (auto& job : active) {
        job->result = CURLE_ABORTED_BY_CALLBACK;
        finish(job);
    }
    std::lock_guard<std::mutex> lock(mutex);
    leftovers = std::move(active);
    leftovers.insert(leftovers.end(), incoming.begin(), incoming.end());
    incoming.clear();
}

// ---------------------------------------------------------------- HttpClient

HttpClient::HttpClient() : _impl(std::make_shared<Impl>()) {
    // Done once per process, before the first worker starts.
    static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)curlReady;
    _impl->client = this;
    _impl->multi = curl_multi_init();
    // With no multi handle there is no worker either, and send() answers each request with an
    // error.
    if (!_impl->multi) {
        log(Error, "HttpClient", "curl could not start; requests will fail");
        return;
    }
    Impl* impl = _impl.get();
    _impl->worker = std::thread([impl] { impl->run(); });
}

HttpClient::~HttpClient() {
    _impl->closed = true;
    if (_impl->worker.joinable()) {
        {
            std::lock_guard<std::mutex> lock(_impl->mutex);
            _impl->stopping = true;
        }
        // Cuts short a poll that could otherwise sleep for up to a second.
        curl_multi_wakeup(_impl->multi);
        _impl->worker.join();
    }
    // Leftovers never pass through deliver(), so what send() counted for them is taken off here.
    http::transferring().fetch_sub(_impl->leftovers.size(), std::memory_order_acq_rel);
    for (auto& job : _impl->leftovers)
        if (job->owner) {
            job->owner->release();
            job->owner = nullptr;
        }
    _impl->leftovers.clear();
    if (_impl->multi) curl_multi_cleanup(_impl->multi);
    _impl->multi = nullptr;
    _impl->client = nullptr;
}

void HttpClient::send(HttpRequest request) {
    auto job = std::make_shared<Job>();
    job->owner = request.getOwner();
    // The Job takes its reference before the request gives up its own. If the request holds the
    // last one, the count goes 1, 2, 1 and never touches 0.
    if (job->owner) job->owner->retain();
    request.setOwner(nullptr); // the job's own reference is released on the main thread
    job->request = std::move(request);
    // Copied per job, so a later change of the limit does not affect transfers already sent.
    job->maxSize = _impl->maxSize;
    ++_impl->pending;
    http::transferring().fetch_add(1, std::memory_order_acq_rel);
    if (job->request.getUrl().empty() || !_impl->multi || _impl->offline) {
        job->result = CURLE_URL_MALFORMAT;
        job->error = job->request.getUrl().empty() ? "empty URL"
                     : _impl->offline              ? "offline"
                                                   : "HTTP client not running";
        // Goes through the same queue as a real reply, so the callback does not run inside send().
        _impl->deliver(job);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        _impl->incoming.push_back(job);
    }
    curl_multi_wakeup(_impl->multi);
}

HttpClientState& HttpClient::state() const {
    return *_impl;
}

} // namespace eng
