/*
 * Keeps the life cycle of counted objects: construction adds an object to the live total, and the
 * last release deletes it, which takes it off again. While the debug check is on, a mutex-guarded
 * set also holds the addresses of living objects, and releases are tested against it first.
 * Autoreleased objects wait in the pool on top of the manager's stack until clear() releases them.
 */
#include "engine/base/Ref.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_set>

#include "engine/base/Log.h"

namespace eng {
namespace {
#ifdef NDEBUG
bool g_check = false;
#else
bool g_check = true;
#endif
std::atomic<size_t> g_live{0};
std::mutex& liveMutex() {
    static std::mutex m;
    return m;
}
// Allocated once and not deleted, so objects destroyed during program exit can still be erased
// from it.
std::unordered_set<const Ref*>& liveSet() {
    static auto* s = new std::unordered_set<const Ref*>();
    return *s;
}
} // namespace

void Ref::setDebugCheck(bool on) {
    g_check = on;
}
bool Ref::debugCheck() {
    return g_check;
}

size_t Ref::liveObjectCount() {
    return g_live.load(std::memory_order_relaxed);
}

bool Ref::isLive(const Ref* object) {
    if (!g_check) return true;
    std::lock_guard<std::mutex> lock(liveMutex());
    return liveSet().count(object) != 0;
}

Ref::Ref() {
    g_live.fetch_add(1, std::memory_order_relaxed);
    if (g_check) {
        std::lock_guard<std::mutex> lock(liveMutex());
        liveSet().insert(this);
    }
}

Ref::~Ref() {
    g_live.fetch_sub(1, std::memory_order_relaxed);
    if (g_check) {
        std::lock_guard<std::mutex> lock(liveMutex());
        liveSet().erase(this);
    }
}

void Ref::retain() {
    _referenceCount.fetch_add(1, std::memory_order_relaxed);
}

void Ref::release() {
    if (g_check) {
        // Look the pointer up before touching the object: an over-released object is already gone.
        std::unique_lock<std::mutex> lock(liveMutex());
        // The lock ends with this block, before the delete below: the destructor takes the same
        // mutex, which is not recursive.
        if (!liveSet().count(this)) {
            lock.unlock();
            log(Warn, "Ref", "release: object %p was released more often than retained",
                static_cast<void*>(this));
            return;
        }
    }
    // fetch_sub returns the old count, so 1 means this was the last reference.
    if (_referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

Ref* Ref::autorelease() {
    PoolManager::getInstance()->getCurrentPool()->addObject(this);
    return this;
}

void AutoreleasePool::clear() {
    // Releasing may autorelease more objects (a destructor that creates); loop until empty.
    while (!_objects.empty()) {
        // Objects autoreleased by the releases below land in the emptied _objects, so they cannot
        // invalidate this loop.
        std::vector<Ref*> batch;
        batch.swap(_objects);
        for (Ref* obj : batch) {
            // The usual over-release: an autoreleased object that its owner released once too often.
            if (!Ref::isLive(obj)) {
                log(Warn, "AutoreleasePool", "object %p was released more often than retained",
                    static_cast<void*>(obj));
                continue;
            }
            obj->release();
        }
    }
}

bool AutoreleasePool::contains(const Ref* object) const {
    return std::find(_objects.begin(), _objects.end(), object) != _objects.end();
}

PoolManager::PoolManager() {
    _pools.push_back(&_root);
}

PoolManager* PoolManager::getInstance() {
    static auto* instance = new PoolManager();
    return instance;
}

} // namespace eng
