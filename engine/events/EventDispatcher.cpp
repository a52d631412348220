/*
 * Routes touches, wheel turns, keys and named custom events to listeners kept in one bucket per
 * key, and separately posts named notifications to observers. A dispatch sorts its bucket, then
 * calls fixed listeners of negative priority, scene-graph listeners from the front node to the
 * back, and the remaining fixed ones, until one stops it. While a dispatch runs, _depth is above
 * zero: new listeners wait in _toAdd and removed ones only lose their _registered flag. The end of
 * the outermost dispatch lets purge() apply both.
 */
#include "engine/events/EventDispatcher.h"

#include <algorithm>

#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"

namespace eng {

namespace {
// Custom keys carry a "custom:" prefix, so a custom event named "__keyboard" still gets a bucket
// of its own.
const std::string kTouchKey = "__touch_one_by_one";
const std::string kKeyboardKey = "__keyboard";
} // namespace

// The creation reference goes to the pool, so a listener that is neither registered nor retained
// dies when the pool is cleared.
EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    auto* l = new EventListenerTouchOneByOne();
    l->autorelease();
    return l;
}

EventListenerKeyboard* EventListenerKeyboard::create() {
    auto* l = new EventListenerKeyboard();
    l->autorelease();
    return l;
}

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 std::function<void(EventCustom*)> callback) {
    auto* l = new EventListenerCustom();
    l->_eventName = eventName;
    l->_callback = std::move(callback);
    l->autorelease();
    return l;
}

EventDispatcher::EventDispatcher() = default;
EventDispatcher::~EventDispatcher() {
    removeAllEventListeners();
    purge();
}

std::string EventDispatcher::keyFor(EventListener* l) {
    switch (l->getType()) {
    case EventListener::Type::TOUCH_ONE_BY_ONE:
        return kTouchKey;
    case EventListener::Type::KEYBOARD:
        return kKeyboardKey;
    case EventListener::Type::CUSTOM:
        return "custom:" + static_cast<EventListenerCustom*>(l)->getEventName();
    }
    return {};
}

// The node is kept as a bare pointer and is not retained, while dispatching and sorting use it.
// Its listeners must therefore be removed before the node is destroyed.
void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!listener || !node) return;
    if (listener->_registered) {
        log(Warn, "EventDispatcher", "listener is already registered; ignored");
        return;
    }
    listener->_node = node;
    listener->_fixedPriority = 0;
    listener->_registered = true;
    // The dispatcher's own reference. purge() gives it back, or the removal itself does if the
    // listener is still waiting in _toAdd.
    listener->retain();
    if (_depth > 0)
        _toAdd.push_back(listener);
    else
        addNow(listener);
}

// Lower numbers run first, with the scene graph standing at zero: -5, -1, scene graph, 1, 10.
void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority) {
    if (!listener) return;
    if (listener->_registered) {
        log(Warn, "EventDispatcher", "listener is already registered; ignored");
        return;
    }
    if (priority == 0) {
        log(Warn, "EventDispatcher", "fixed priority 0 is reserved for the scene graph; using 1");
        priority = 1;
    }
    listener->_node = nullptr;
    listener->_fixedPriority = priority;
    listener->_registered = true;
    listener->retain();
    if (_depth > 0)
        _toAdd.push_back(listener);
    else
        addNow(listener);
}

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& name,
                                                             std::function<void(EventCustom*)> cb) {
    auto* l = EventListenerCustom::create(name, std::move(cb));
    addEventListenerWithFixedPriority(l, 1);
    return l;
}

void EventDispatcher::addNow(EventListener* l) {
    Bucket& b = _buckets[keyFor(l)];
    if (l->_node) {
        b.sceneGraph.push_back(l);
        // A marker that differs from the current tree generation, so the next dispatch sorts the
        // bucket. Many additions in a row cost one sort.
        b.sortedGeneration = UINT64_MAX;
    } else {
        b.fixed.push_back(l);
        b.fixedDirty = true;
    }
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener || !listener->_registered) return;
    // Silences the listener at once, even in a dispatch already under way, because the flag is
    // tested before each call.
    listener->_registered = false;
    auto pending = std::find(_toAdd.begin(), _toAdd.end(), listener);
    if (pending != _toAdd.end()) {
        // A waiting listener is in no bucket for purge() to find, so its reference is given back
        // here.
        _toAdd.erase(pending);
        listener->release();
        return;
    }
    _needsPurge = true;
    if (_depth == 0) purge();
}

void EventDispatcher::removeEventListenersForTarget(Node* node) {
    bool any = false;
    for (auto& [key, b] : _buckets)
        for (EventListener* l : b.sceneGraph)
            if (l->_node == node && l->_registered) {
                l->_registered = false;
                any = true;
            }
    for (auto it = _toAdd.begin(); it != _toAdd.end();) {
        if ((*it)->_node == node) {
            (*it)->_registered = false;
            (*it)->release();
            it = _toAdd.erase(it);
        } else {
            ++it;
        }
    }
    // A purge walks every bucket, so it is skipped when no bucket entry belonged to the node.
    if (any) {
        _needsPurge = true;
        if (_depth == 0) purge();
    }
}

void EventDispatcher::removeCustomEventListeners(const std::string& name) {
    // Looked up with find() so that a name without listeners does not create an empty bucket.
    auto it = _buckets.find("custom:" + name);
    if (it == _buckets.end()) return;
    for (EventListener* l : it->second.fixed)
        l->_registered = false;
    for (EventListener* l : it->second.sceneGraph)
        l->_registered = false;
    _needsPurge = true;
    if (_depth == 0) purge();
}

void EventDispatcher::removeAllEventListeners() {
    for (auto& [key, b] : _buckets) {
        for (EventListener* l : b.fixed)
            l->_registered = false;
        for (EventListener* l : b.sceneGraph)
            l->_registered = false;
    }
    for (EventListener* l : _toAdd) {
        l->_registered = false;
        l->release();
    }
    _toAdd.clear();
    _needsPurge = true;
    if (_depth == 0) purge();
}

// Counts waiting listeners and leaves out removed ones not yet purged. With two in a bucket,
// removing one and adding another during a dispatch gives 1 waiting + 1 registered = 2.
size_t EventDispatcher::listenerCount() const {
    size_t n = _toAdd.size();
    for (auto& [key, b] : _buckets) {
        for (EventListener* l : b.fixed)
            n += l->_registered;
        for (EventListener* l : b.sceneGraph)
            n += l->_registered;
    }
    return n;
}

void EventDispatcher::purge() {
    _needsPurge = false;
    for (auto& [key, b] : _buckets) {
        // The predicate also releases what it drops. erase_if applies it exactly once to each
        // element, so no reference is given back twice.
        auto drop = [](EventListener* l) {
            if (l->_registered) return false;
            l->release();
            return true;
        };
        std::erase_if(b.fixed, drop);
        std::erase_if(b.sceneGraph, drop);
    }
    std::vector<EventListener*> add;
    // Additions come after the walk over _buckets, because addNow() may insert a new bucket into
    // that container.
    add.swap(_toAdd);
    for (EventListener* l : add)
        addNow(l);
}

void EventDispatcher::rebuildNodeOrder() {
    Scene* scene = Director::getInstance()->getRunningScene();
    // The numbering is reused until the tree generation or the running scene changes, so most of
    // the cost falls on the first dispatch after a change.
    if (_nodeOrderGeneration == Node::treeGeneration() && _nodeOrderScene == scene) return;
    _nodeOrder.clear();
    _nodeOrderGeneration = Node::treeGeneration();
    _nodeOrderScene = scene;
    if (!scene) return;
    uint32_t counter = 0;
    // Same order as drawing: children below zero, the node, the other children.
    auto visit = [&](auto& self, const Node* n) -> void {
        const auto& children = n->getChildren();
        size_t i = 0;
        // Relies on children standing in rising z order: the loop stops at the first one that is
        // not negative. For leaf children at -1, 0 and 5, the numbers are 1 for the first, 2 for
        // the node itself, then 3 and 4.
        for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
            self(self, children[i]);
        _nodeOrder[n] = ++counter;
        for (; i < children.size(); ++i)
            self(self, children[i]);
    };
    visit(visit, scene);
}

void EventDispatcher::sortBucket(Bucket& b) {
    if (b.fixedDirty) {
        std::stable_sort(b.fixed.begin(), b.fixed.end(), [](EventListener* x, EventListener* y) {
            return x->_fixedPriority < y->_fixedPriority;
        });
        b.fixedDirty = false;
    }
    if (!b.sceneGraph.empty()) {
        rebuildNodeOrder();
        if (b.sortedGeneration != _nodeOrderGeneration) {
            auto orderOf = [this](EventListener* l) {
                auto it = _nodeOrder.find(l->_node);
                // Numbering starts at 1, so 0 puts listeners whose node is outside the running
                // scene behind the others.
                return it == _nodeOrder.end() ? 0u : it->second;
            };
            // Descending, so what is drawn last, and thus lies in front, hears first. The sort is
            // stable: listeners on the same node keep the order they were added in.
            std::stable_sort(b.sceneGraph.begin(), b.sceneGraph.end(),
                             [&](EventListener* x, EventListener* y) { return orderOf(x) > orderOf(y); });
            b.sortedGeneration = _nodeOrderGeneration;
        }
    }
}

template <typename F> void EventDispatcher::forEachListener(const std::string& key, F&& fn) {
    auto it = _buckets.find(key);
    if (it == _buckets.end()) return;
    Bucket& b = it->second;
    sortBucket(b);
    // Snapshots: the vectors must not move under the callbacks.
    std::vector<EventListener*> fixed = b.fixed;
    std::vector<EventListener*> graph = b.sceneGraph;
    // These references keep the snapshots' pointers valid even if a callback removes a listener or
    // drops its last outside reference.
    for (auto* l : fixed)
        l->retain();
    for (auto* l : graph)
        l->retain();
    ++_depth;
    bool stop = false;
    auto call = [&](EventListener* l) {
        // Tested anew for each listener, since an earlier callback may have removed or disabled it
        // after the snapshot was taken.
        if (stop || !l->_registered || !l->_enabled) return;
        if (l->_node && (!l->_node->isRunning() || l->_node->isPaused())) return;
        if (fn(l)) stop = true;
    };
    // The index carries over between the two loops on fixed. For priorities -2, 1 and 3 the first
    // loop ends at i = 1, the scene graph runs, and the last loop resumes with 1 and 3.
    size_t i = 0;
    for (; i < fixed.size() && fixed[i]->_fixedPriority < 0; ++i)
        call(fixed[i]);
    for (auto* l : graph)
        call(l);
    for (; i < fixed.size(); ++i)
        call(fixed[i]);
    --_depth;
    for (auto* l : fixed)
        l->release();
    for (auto* l : graph)
        l->release();
    // A nested dispatch leaves the changes pending, because the outer one is still calling
    // listeners.
    if (_depth == 0 && (_needsPurge || !_toAdd.empty())) purge();
}

void EventDispatcher::dispatchTouch(EventTouch::EventCode code, Touch* touch) {
    if (!_enabled || !touch) return;
    // Lives on the stack for this dispatch only, so listeners must not keep the pointer after
    // their callback returns.
    EventTouch event(code);
    // Keep the touch alive while listeners drop their claims on it.
    RefPtr<Touch> hold(touch);
    forEachListener(kTouchKey, [&](EventListener* base) {
        auto* l = static_cast<EventListenerTouchOneByOne*>(base);
        event.setCurrentTarget(l->_node);
        if (code == EventTouch::EventCode::BEGAN) {
            if (l->onTouchBegan && l->onTouchBegan(touch, &event)) {
                // The callback may have removed its own listener, which then gets no claim.
                if (l->_registered) l->_claimed.push_back(touch);
                // Without swallowing, a claim does not end the dispatch, so listeners further back
                // can claim the same touch too.
                return l->_swallow || event.isStopped();
            }
            return event.isStopped();
        }
        // Claims are matched by pointer: the caller must pass the same Touch object from BEGAN
        // through to ENDED or CANCELLED.
        auto claim = std::find(l->_claimed.begin(), l->_claimed.end(), touch);
        if (claim == l->_claimed.end()) return false;
        switch (code) {
        case EventTouch::EventCode::MOVED:
            if (l->onTouchMoved) l->onTouchMoved(touch, &event);
            break;
        case EventTouch::EventCode::ENDED:
            // Erased before the callback, which may dispatch again and change _claimed, leaving
            // the iterator invalid.
            l->_claimed.erase(claim);
            if (l->onTouchEnded) l->onTouchEnded(touch, &event);
            break;
        case EventTouch::EventCode::CANCELLED:
            l->_claimed.erase(claim);
            if (l->onTouchCancelled) l->onTouchCancelled(touch, &event);
            break;
        default:
            break;
        }
        return l->_swallow || event.isStopped();
    });
}

// Shares the touch bucket, so the wheel meets listeners in the same order as a touch. No claim is
// recorded: each turn is offered afresh.
void EventDispatcher::dispatchMouseScroll(const Vec2& point, float notches) {
    if (!_enabled || notches == 0) return;
    forEachListener(kTouchKey, [&](EventListener* base) {
        auto* l = static_cast<EventListenerTouchOneByOne*>(base);
        return l->onMouseScroll ? l->onMouseScroll(point, notches) : l->_swallow;
    });
}

void EventDispatcher::dispatchKey(EventKeyboard::KeyCode key, bool pressed) {
    if (!_enabled) return;
    EventKeyboard event(key, pressed);
    forEachListener(kKeyboardKey, [&](EventListener* base) {
        auto* l = static_cast<EventListenerKeyboard*>(base);
        event.setCurrentTarget(l->_node);
        if (pressed && l->onKeyPressed) l->onKeyPressed(key, &event);
        if (!pressed && l->onKeyReleased) l->onKeyReleased(key, &event);
        // Keys know no claims or swallowing; only stopPropagation() keeps them from the next
        // listener.
        return event.isStopped();
    });
}

// Delivery finishes before this returns, so userData has to stay valid only for the length of the
// call.
void EventDispatcher::dispatchCustomEvent(const std::string& name, void* userData) {
    EventCustom event(name);
    event.setUserData(userData);
    dispatchEvent(&event);
}

// A touch event passed here reaches nobody, as it carries no Touch; dispatchTouch() is the way in
// for those.
void EventDispatcher::dispatchEvent(Event* event) {
    if (!event) return;
    if (event->getType() == Event::Type::CUSTOM) {
        auto* ce = static_cast<EventCustom*>(event);
        // Custom events are delivered even during a transition: they carry data, not input.
        forEachListener("custom:" + ce->getEventName(), [&](EventListener* base) {
            auto* l = static_cast<EventListenerCustom*>(base);
            event->setCurrentTarget(l->_node);
            if (l->_callback) l->_callback(ce);
            return event->isStopped();
        });
    } else if (event->getType() == Event::Type::KEYBOARD) {
        auto* ke = static_cast<EventKeyboard*>(event);
        // dispatchKey() builds an event of its own, so a listener's stopPropagation() does not
        // show on the one passed in.
        dispatchKey(ke->getKeyCode(), ke->isPressed());
    }
}

// ---------------------------------------------------------------- notifications

NotificationCenter* NotificationCenter::getInstance() {
    static auto* instance = new NotificationCenter();
    return instance;
}

void NotificationCenter::addObserver(Ref* target, std::function<void(Ref*)> callback, const std::string& name,
                                     Ref* sender) {
    // Target and name alone identify an observer: a second registration is ignored even if its
    // callback or sender differs. The target is not retained.
    for (auto& o : _observers)
        if (!o.dead && o.target == target && o.name == name) return;
    _observers.push_back(Observer{target, std::move(callback), name, sender, false});
}

void NotificationCenter::removeObserver(Ref* target, const std::string& name) {
    for (auto& o : _observers)
        if (o.target == target && o.name == name) o.dead = true;
    // During a post the entry is only marked dead, since erasing would shift the indices the post
    // is walking.
    if (_depth == 0) std::erase_if(_observers, [](const Observer& o) { return o.dead; });
}

void NotificationCenter::removeAllObservers(Ref* target) {
    for (auto& o : _observers)
        if (o.target == target) o.dead = true;
    if (_depth == 0) std::erase_if(_observers, [](const Observer& o) { return o.dead; });
}

void NotificationCenter::postNotification(const std::string& name, Ref* object) {
    ++_depth;
    // Observers added during the post wait for the next one.
    const size_t n = _observers.size();
    for (size_t i = 0; i < n; ++i) {
        if (_observers[i].dead || _observers[i].name != name) continue;
        // An observer with a null sender hears the name from any object; otherwise the posted
        // object must be that very sender.
        if (_observers[i].sender && _observers[i].sender != object) continue;
        // Copied because the callback may add an observer, and the growing vector would move the
        // function while it runs.
        auto cb = _observers[i].callback;
        cb(object);
    }
    --_depth;
    if (_depth == 0) std::erase_if(_observers, [](const Observer& o) { return o.dead; });
}

} // namespace eng
