// Delivers touches, the mouse wheel, keys and custom events to listeners.
// Order: fixed priorities below 0 (lowest first), then scene-graph listeners (front-most node first),
// then fixed priorities above 0. Scene-graph listeners of nodes that are not running or are paused
// are skipped. Listeners added or removed during a dispatch take effect after it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/events/Event.h"

namespace eng {

class Node;

class EventDispatcher {
public:
    EventDispatcher();
    ~EventDispatcher();

    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // priority must not be 0 (that is the scene graph's place).
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    EventListenerCustom* addCustomEventListener(const std::string& name,
                                                std::function<void(EventCustom*)> cb);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* node);
    void removeCustomEventListeners(const std::string& name);
    void removeAllEventListeners();

    void dispatchEvent(Event* event);
    void dispatchCustomEvent(const std::string& name, void* userData = nullptr);
    void dispatchTouch(EventTouch::EventCode code, Touch* touch);
    void dispatchKey(EventKeyboard::KeyCode key, bool pressed);
    // The mouse wheel, to the touch listeners in touch order until one stands at the point.
    void dispatchMouseScroll(const Vec2& point, float notches);

    // Switched off while a scene transition runs.
    void setEnabled(bool on) { _enabled = on; }
    bool isEnabled() const { return _enabled; }
    size_t listenerCount() const;

private:
    struct Bucket {
        std::vector<EventListener*> fixed;      // sorted by priority
        std::vector<EventListener*> sceneGraph; // sorted front-most first when dispatched
        bool fixedDirty = false;
        uint64_t sortedGeneration = UINT64_MAX;
    };
    static std::string keyFor(EventListener* l);
    void addNow(EventListener* l);
    void sortBucket(Bucket& b);
    void rebuildNodeOrder();
    void purge();
    template <typename F> void forEachListener(const std::string& key, F&& fn);

    std::unordered_map<std::string, Bucket> _buckets;
    std::vector<EventListener*> _toAdd;
    std::unordered_map<const Node*, uint32_t> _nodeOrder;
    uint64_t _nodeOrderGeneration = UINT64_MAX;
    const Node* _nodeOrderScene = nullptr;
    int _depth = 0;
    bool _needsPurge = false;
    bool _enabled = true;
};

// Observers by name; an observer may limit itself to one sender object. Used for boxed values such as
// a table index (Integer).
class NotificationCenter {
public:
    static NotificationCenter* getInstance();
    void addObserver(Ref* target, std::function<void(Ref*)> callback, const std::string& name,
                     Ref* sender = nullptr);
    void removeObserver(Ref* target, const std::string& name);
    void removeAllObservers(Ref* target);
    void postNotification(const std::string& name, Ref* object = nullptr);
    size_t observerCount() const { return _observers.size(); }

private:
    struct Observer {
        Ref* target;
        std::function<void(Ref*)> callback;
        std::string name;
        Ref* sender;
        bool dead;
    };
    std::vector<Observer> _observers;
    int _depth = 0;
};

// A boxed integer for notifications and user objects.
class Integer : public Ref {
public:
    static Integer* create(int v) {
        auto* i = new Integer();
        i->_value = v;
        i->autorelease();
        return i;
    }
    int getValue() const { return _value; }

private:
    int _value = 0;
};

} // namespace eng
