#include "engine/base/Scheduler.h"

#include <algorithm>

namespace eng {

namespace {
// What a timer that fired `late` seconds after it was due carries into its next period. The lateness
// keeps the pace over frames of uneven length; periods missed whole (one long frame) are dropped
// rather than fired on the ticks that follow, one after the other.
float carried(float late, float interval) {
    return late < interval ? late : 0;
}
} // namespace

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

Scheduler::Timer* Scheduler::findTimer(const std::string& key, const void* owner) const {
    for (auto& t : _timers)
        if (!t->dead && t->owner == owner && t->key == key) return t.get();
    return nullptr;
}

void Scheduler::schedule(ScheduleCallback callback, void* owner, float interval, unsigned int repeat,
                         float delay, bool paused, const std::string& key) {
    if (Timer* existing = findTimer(key, owner)) {
        existing->interval = interval;
        return;
    }
    auto t = std::make_unique<Timer>();
    t->owner = owner;
    t->key = key;
    t->callback = std::move(callback);
    t->interval = interval;
    t->delay = delay;
    t->elapsed = 0;
    t->repeat = repeat;
    t->executed = 0;
    t->useDelay = delay > 0;
    t->dead = false;
    _timers.push_back(std::move(t));
    if (paused) _paused.insert(owner);
}

void Scheduler::unschedule(const std::string& key, void* owner) {
    if (Timer* t = findTimer(key, owner)) {
        t->dead = true;
        _needsPurge = true;
        std::vector<ScheduleCallback> gone;
        release(gone, t->callback);
    }
}

// Between frames a dead entry's callback goes at once, with what it holds, and the entry itself at the
// end of the next frame: nodes leave by the hundred between frames (caught fish, spent bullets), and
// the lists are purged and sorted once, not once for each. During the frame the callback may be the
// one running, so it stays until the purge.
void Scheduler::release(std::vector<ScheduleCallback>& gone, ScheduleCallback& callback) {
    if (!_updating) gone.push_back(std::move(callback));
}

bool Scheduler::isScheduled(const std::string& key, const void* owner) const {
    return findTimer(key, owner) != nullptr;
}

void Scheduler::scheduleUpdate(ScheduleCallback callback, void* owner, int priority, bool paused) {
    for (auto& u : _updates)
        if (!u->dead && u->owner == owner) {
            u->priority = priority;
            return;
        }
    auto entry = std::make_unique<UpdateEntry>(UpdateEntry{owner, priority, std::move(callback), false});
    auto pos = std::upper_bound(_updates.begin(), _updates.end(), priority,
                                [](int p, const std::unique_ptr<UpdateEntry>& e) { return p < e->priority; });
    if (_updating) {
        // Keep indices stable while iterating: new entries go to the end and are sorted at purge.
        _updates.push_back(std::move(entry));
        _needsPurge = true;
        _needsSort = true;
    } else {
        _updates.insert(pos, std::move(entry));
    }
    if (paused) _paused.insert(owner);
}

void Scheduler::unscheduleUpdate(void* owner) {
    // Released once the lists are whole: a callback may hold the last reference to a node whose
    // destructor unschedules again.
    std::vector<ScheduleCallback> gone;
    for (auto& u : _updates)
        if (u->owner == owner && !u->dead) {
            u->dead = true;
            _needsPurge = true;
            release(gone, u->callback);
        }
}

void Scheduler::unscheduleAllForTarget(void* owner) {
    std::vector<ScheduleCallback> gone;
    for (auto& t : _timers)
        if (t->owner == owner && !t->dead) {
            t->dead = true;
            release(gone, t->callback);
        }
    for (auto& u : _updates)
        if (u->owner == owner && !u->dead) {
            u->dead = true;
            release(gone, u->callback);
        }
    _paused.erase(owner);
    _needsPurge = true;
}

void Scheduler::pauseTarget(void* owner) {
    _paused.insert(owner);
}
void Scheduler::resumeTarget(void* owner) {
    _paused.erase(owner);
}
bool Scheduler::isTargetPaused(void* owner) const {
    return _paused.count(owner) != 0;
}

void Scheduler::performFunctionInMainThread(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(_mainThreadMutex);
    _mainThreadFunctions.push_back(std::move(fn));
}

void Scheduler::runPendingFunctions() {
    std::vector<std::function<void()>> fns;
    {
        std::lock_guard<std::mutex> lock(_mainThreadMutex);
        fns.swap(_mainThreadFunctions);
    }
    for (auto& fn : fns)
        fn();
}

void Scheduler::purge() {
    _needsPurge = false;
    // A dead callback may hold the last reference to a node whose destructor unschedules and so purges
    // again: the dead entries leave the lists first and are destroyed only once the lists are whole.
    std::vector<std::unique_ptr<Timer>> deadTimers;
    std::vector<std::unique_ptr<UpdateEntry>> deadUpdates;
    for (auto& t : _timers)
        if (t->dead) deadTimers.push_back(std::move(t));
    for (auto& u : _updates)
        if (u->dead) deadUpdates.push_back(std::move(u));
    std::erase_if(_timers, [](const std::unique_ptr<Timer>& t) { return !t; });
    std::erase_if(_updates, [](const std::unique_ptr<UpdateEntry>& u) { return !u; });
    // Only entries added during a frame are out of order.
    if (_needsSort)
        std::stable_sort(_updates.begin(), _updates.end(),
                         [](const std::unique_ptr<UpdateEntry>& a, const std::unique_ptr<UpdateEntry>& b) {
                             return a->priority < b->priority;
                         });
    _needsSort = false;
}

void Scheduler::update(float dt) {
    runPendingFunctions();
    _updating = true;
    const bool anyPaused = !_paused.empty();

    // Entries added during this pass wait for the next frame.
    const size_t updateCount = _updates.size();
    for (size_t i = 0; i < updateCount; ++i) {
        UpdateEntry* u = _updates[i].get();
        if (u->dead || (anyPaused && _paused.count(u->owner))) continue;
        u->callback(dt);
    }

    const size_t timerCount = _timers.size();
    for (size_t i = 0; i < timerCount; ++i) {
        Timer* t = _timers[i].get();
        if (t->dead || (!_paused.empty() && _paused.count(t->owner))) continue;
        t->elapsed += dt;
        if (t->useDelay) {
            if (t->elapsed < t->delay) continue;
            t->useDelay = false;
            float late = t->elapsed - t->delay;
            t->elapsed = carried(late, t->interval);
            ScheduleCallback cb = t->callback; // the callback may unschedule itself
            cb(t->delay + late);
            if (t->dead) continue;
            if (t->repeat != REPEAT_FOREVER && t->executed++ >= t->repeat) {
                t->dead = true;
                _needsPurge = true;
            }
            continue;
        }
        if (t->elapsed < t->interval) continue;
        float fired = t->elapsed;
        t->elapsed = carried(t->elapsed - t->interval, t->interval);
        ScheduleCallback cb = t->callback;
        cb(fired);
        if (t->dead) continue;
        if (t->repeat != REPEAT_FOREVER && t->executed++ >= t->repeat) {
            t->dead = true;
            _needsPurge = true;
        }
    }
    _updating = false;
    if (_needsPurge) purge();
}

} // namespace eng
