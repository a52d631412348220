// A thread that runs jobs one at a time, away from a service's I/O thread and its locks: a password
// check is slow on purpose, and every other connection goes on meanwhile. A game room's bank and the
// login service each keep one. Jobs go in lanes (one per connection): the jobs of one lane run in the
// order they were handed over, and the lanes with jobs take turns, so that a connection with many
// requests waiting holds up another connection's by one job at most.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace server {

class OrderedWorker {
public:
    using Job = std::function<void()>;
    using Lane = uint64_t;

    OrderedWorker() = default;
    // Waits for the job that runs; the ones still waiting are dropped.
    ~OrderedWorker();
    OrderedWorker(const OrderedWorker&) = delete;
    OrderedWorker& operator=(const OrderedWorker&) = delete;

    // Runs `job` after the ones of its lane handed over before it; the thread starts with the first.
    void hand(Job job) { hand(0, std::move(job)); }
    void hand(Lane lane, Job job);
    // Drops the jobs of `lane` that have not started.
    void drop(Lane lane);
    // Returns once every job handed over before the call has run. Not from a job.
    void settle();
    // Jobs handed over and not yet run, over every worker of the process: a harness that steps the
    // services waits for none to be left.
    static size_t unfinishedEverywhere();

private:
    void run();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _idle;
    std::map<Lane, std::deque<Job>> _lanes; // only lanes with jobs
    std::deque<Lane> _turns;                // each lane of _lanes once, next first
    bool _busy = false;
    bool _stop = false;
    std::thread _thread;
};

} // namespace server
