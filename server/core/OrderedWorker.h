// A thread that runs jobs one at a time in the order they were handed over, away from a service's I/O
// thread and its locks: a password check is slow on purpose, and every other connection goes on
// meanwhile. A game room's bank and the login service each keep one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace server {

class OrderedWorker {
public:
    using Job = std::function<void()>;

    OrderedWorker() = default;
    // Waits for the job that runs; the ones still waiting are dropped.
    ~OrderedWorker();
    OrderedWorker(const OrderedWorker&) = delete;
    OrderedWorker& operator=(const OrderedWorker&) = delete;

    // Runs `job` after the ones handed over before it; the thread starts with the first.
    void hand(Job job);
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
    std::deque<Job> _jobs;
    bool _busy = false;
    bool _stop = false;
    std::thread _thread;
};

} // namespace server
