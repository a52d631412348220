// The thread that runs a room's bank work in the order it was handed over, away from the connections'
// I/O thread and the room's lock: a bank password check is slow on purpose, and every table of the room
// goes on meanwhile.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace server {

class BankClerk {
public:
    using Job = std::function<void()>;

    BankClerk() = default;
    // Waits for the job that runs; the ones still waiting are dropped.
    ~BankClerk();
    BankClerk(const BankClerk&) = delete;
    BankClerk& operator=(const BankClerk&) = delete;

    // Runs `job` after the ones handed over before it; the thread starts with the first.
    void hand(Job job);
    // Returns once every job handed over before the call has run. Not from a job.
    void settle();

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
