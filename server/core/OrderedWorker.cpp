/*
 * Runs handed-over jobs on one thread that takes the front lane, runs its oldest job with the
 * mutex released and puts the lane at the back if it has more. The lanes, their turns and the busy
 * flag change under that mutex, and a process-wide counter follows the unfinished jobs of all
 * workers.
 */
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

void OrderedWorker::hand(Lane lane, Job job) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        std::deque<Job>& jobs = _lanes[lane];
        // A lane that already has jobs is already in the turns; adding it again would give it two
        // turns a round.
        if (jobs.empty()) _turns.push_back(lane);
        jobs.push_back(std::move(job));
        g_unfinished.fetch_add(1, std::memory_order_acq_rel);
        if (!_thread.joinable()) _thread = std::thread([this] { run(); });
    }
    _wake.notify_one();
}

void OrderedWorker::drop(Lane lane) {
    std::lock_guard<std::mutex> lock(_mutex);
    const auto it = _lanes.find(lane);
    if (it == _lanes.end()) return;
    // The running job has left its lane already, so it is neither dropped nor subtracted here.
    g_unfinished.fetch_sub(it->second.size(), std::memory_order_acq_rel);
    _lanes.erase(it);
    std::erase(_turns, lane);
    _idle.notify_all();
}

void OrderedWorker::settle() {
    std::unique_lock<std::mutex> lock(_mutex);
    _idle.wait(lock, [this] { return _turns.empty() && !_busy; });
}

void OrderedWorker::run() {
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return _stop || !_turns.empty(); });
        if (_stop) break;
        const Lane lane = _turns.front();
        _turns.pop_front();
        std::deque<Job>& jobs = _lanes[lane];
        Job job = std::move(jobs.front());
        jobs.pop_front();
        // With lane 1 holding A and B and lane 2 holding C, the order is A, C, B.
        if (jobs.empty())
            _lanes.erase(lane);
        else
            _turns.push_back(lane);
        _busy = true;
        lock.unlock();
        job();
        job = nullptr; // what it holds goes before it counts as done
        // Counted only after the job has run and been destroyed, so zero means its effects are
        // complete.
        g_unfinished.fetch_sub(1, std::memory_order_acq_rel);
        lock.lock();
        _busy = false;
        _idle.notify_all();
    }
    // Nobody waits on jobs that will not run.
    for (const auto& [lane, jobs] : _lanes)
        g_unfinished.fetch_sub(jobs.size(), std::memory_order_acq_rel);
    _lanes.clear();
    _turns.clear();
    _busy = false;
    _idle.notify_all();
}

} // namespace server
