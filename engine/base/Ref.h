// Reference counting with autorelease. An object starts with one reference owned by its creator;
// autorelease() hands that reference to the current pool, which the director drains after every frame.
#pragma once

#include <atomic>
#include <vector>

namespace eng {

class Ref {
public:
    void retain();
    void release();
    Ref* autorelease();
    unsigned int getReferenceCount() const { return _referenceCount.load(std::memory_order_relaxed); }

    // Objects alive now, counted whether or not the debug check is on (so that a long run can watch them
    // without switching the check on halfway, when it would not know the objects made before).
    static size_t liveObjectCount();
    // Whether the debug check knows `object` as alive (always true when the check is off). Takes a
    // pointer rather than being a member so that it never touches a freed object.
    static bool isLive(const Ref* object);
    // Turns the over-release check on or off (on by default in debug builds). Must be set before
    // objects are created.
    static void setDebugCheck(bool on);
    static bool debugCheck();

protected:
    Ref();
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

public:
    virtual ~Ref();

private:
    // Atomic so that a worker thread may keep an object alive (a network channel) safely.
    std::atomic<unsigned int> _referenceCount{1};
};

// Creates T with a static-create style: new, init(args...), autorelease; nullptr when init fails.
template <typename T, typename... Args> T* createRef(Args&&... args) {
    T* obj = new T();
    if (obj->init(static_cast<Args&&>(args)...)) {
        obj->autorelease();
        return obj;
    }
    delete obj;
    return nullptr;
}

class AutoreleasePool {
public:
    void addObject(Ref* object) { _objects.push_back(object); }
    // Releases every object once, including those added while clearing.
    void clear();
    bool contains(const Ref* object) const;
    size_t size() const { return _objects.size(); }

private:
    std::vector<Ref*> _objects;
};

class PoolManager {
public:
    static PoolManager* getInstance();
    AutoreleasePool* getCurrentPool() { return _pools.back(); }
    void push(AutoreleasePool* pool) { _pools.push_back(pool); }
    void pop() {
        if (_pools.size() > 1) _pools.pop_back();
    }

private:
    PoolManager();
    std::vector<AutoreleasePool*> _pools;
    AutoreleasePool _root;
};

// RAII retain/release holder for code that keeps an object alive across a call.
template <typename T> class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : _p(p) {
        if (_p) _p->retain();
    }
    RefPtr(const RefPtr& o) : RefPtr(o._p) {}
    RefPtr(RefPtr&& o) noexcept : _p(o._p) { o._p = nullptr; }
    ~RefPtr() {
        if (_p) _p->release();
    }
    RefPtr& operator=(RefPtr o) noexcept {
        std::swap(_p, o._p);
        return *this;
    }
    T* get() const { return _p; }
    T* operator->() const { return _p; }
    T& operator*() const { return *_p; }
    explicit operator bool() const { return _p != nullptr; }
    void reset(T* p = nullptr) { RefPtr(p).swap(*this); }
    void swap(RefPtr& o) noexcept { std::swap(_p, o._p); }

private:
    T* _p = nullptr;
};

} // namespace eng
