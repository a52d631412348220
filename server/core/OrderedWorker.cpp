#include "server/core/OrderedWorker.h"

namespace server {

namespace {
std::atomic<size_t> g_unfinished{0};
} // namespace

size_t OrderedWorker::unfinishedEverywhere() {
    return g_unfinished.load(std::memory_order_acquire);
}

OrderedWorker::~OrderedWorker() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    if (_thread.joinable()) _thread.join();
}

void OrderedWorker::hand(Job job) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _jobs.push_back(std::move(job));
        g_unfinished.fetch_add(1, std::memory_order_acq_rel);
        if (!_thread.joinable()) _thread = std::thread([this] { run(); });
    }
    _wake.notify_one();
}

void OrderedWorker::settle() {
    std::unique_lock<std::mutex> lock(_mutex);
    _idle.wait(lock, [this] { return _jobs.empty() && !_busy; });
}

void OrderedWorker::run() {
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return _stop || !_jobs.empty(); });
        if (_stop) break;
        Job job = std::move(_jobs.front());
        _jobs.pop_front();
        _busy = true;
        lock.unlock();
        job();
        job = nullptr; // what it holds goes before it counts as done
        g_unfinished.fetch_sub(1, std::memory_order_acq_rel);
        lock.lock();
        _busy = false;
        _idle.notify_all();
    }
    // Nobody waits on jobs that will not run.
    g_unfinished.fetch_sub(_jobs.size(), std::memory_order_acq_rel);
    _jobs.clear();
    _busy = false;
    _idle.notify_all();
}

} // namespace server
