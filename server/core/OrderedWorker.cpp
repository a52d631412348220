/*
 * Runs queued jobs on a single thread, started by the first hand(). run() takes each job off the
 * queue under _mutex and sets _busy for as long as it runs, so that settle() also waits for a job
 * no longer in the queue.
 */
#include "server/core/OrderedWorker.h"

namespace server {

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
        // The job runs unlocked, so hand() does not block meanwhile, even when the job itself
        // calls it.
        lock.unlock();
        job();
        lock.lock();
        _busy = false;
        _idle.notify_all();
    }
    // Nobody waits on jobs that will not run.
    _jobs.clear();
    _busy = false;
    _idle.notify_all();
}

} // namespace server
