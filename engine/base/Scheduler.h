// The scheduler: per-frame updates and named timers, both bound to an owner pointer, plus a queue of
// functions handed over from other threads and run at the start of the next frame.
#pragma once

#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace eng {

constexpr unsigned int REPEAT_FOREVER = UINT_MAX - 1;

using ScheduleCallback = std::function<void(float dt)>;

class Scheduler {
public:
    Scheduler();
    ~Scheduler();

    // Runs callback every `interval` seconds (0 = every frame), `repeat` times after the first
    // (REPEAT_FOREVER for ever), the first time after `delay`; the callback is given the time since
    // its last call. A timer fires at most once a frame: after a frame longer than its interval it
    // fires once and starts a fresh period. A schedule with the same owner and key is replaced: only
    // its interval changes.
    void schedule(ScheduleCallback callback, void* owner, float interval, unsigned int repeat, float delay,
                  bool paused, const std::string& key);
    void schedule(ScheduleCallback callback, void* owner, float interval, bool paused,
                  const std::string& key) {
        schedule(std::move(callback), owner, interval, REPEAT_FOREVER, 0.0f, paused, key);
    }
    void unschedule(const std::string& key, void* owner);
    bool isScheduled(const std::string& key, const void* owner) const;

    // Per-frame update, lower priority first.
    void scheduleUpdate(ScheduleCallback callback, void* owner, int priority, bool paused);
    void unscheduleUpdate(void* owner);

    void unscheduleAllForTarget(void* owner);
    void pauseTarget(void* owner);
    void resumeTarget(void* owner);
    bool isTargetPaused(void* owner) const;

    // Thread-safe: `fn` runs on the main thread at the start of the next update, in call order.
    void performFunctionInMainThread(std::function<void()> fn);
    // Runs what other threads handed over (also done at the start of update()).
    void runPendingFunctions();

    void update(float dt);

private:
    struct Timer {
        void* owner;
        std::string key;
        ScheduleCallback callback;
        float interval, delay, elapsed;
        unsigned int repeat, executed;
        bool useDelay, dead;
    };
    struct UpdateEntry {
        void* owner;
        int priority;
        ScheduleCallback callback;
        bool dead;
    };
    Timer* findTimer(const std::string& key, const void* owner) const;
    void purge();
    void release(std::vector<ScheduleCallback>& gone, ScheduleCallback& callback);

    std::vector<std::unique_ptr<Timer>> _timers;
    std::vector<std::unique_ptr<UpdateEntry>> _updates;
    std::unordered_set<const void*> _paused;
    bool _updating = false;
    bool _needsPurge = false;
    bool _needsSort = false;

    std::mutex _mainThreadMutex;
    std::vector<std::function<void()>> _mainThreadFunctions;
};

} // namespace eng
