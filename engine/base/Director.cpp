/*
 * Runs the game one frame at a time and routes input to listeners. The clocked mainLoop works out
 * the time step and passes it to mainLoop(dt), which updates the scheduler, swaps in a pending
 * scene, draws and drains the autorelease pool. Scene requests only fill _nextScene; setNextScene
 * performs the change between update and drawing, so a scene is not swapped out while its own
 * update runs. Touch calls share the _touches map, which keeps one Touch per finger from begin to
 * end. Scenes, touches and the view are held by retain and release, so each pointer stored needs
 * its matching release.
 */
#include "engine/base/Director.h"

#include <chrono>
#include <climits>

#include "engine/2d/Scene.h"
#include "engine/actions/ActionManager.h"
#include "engine/base/InputTap.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/base/Scheduler.h"
#include "engine/events/EventDispatcher.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/Renderer.h"

namespace eng {

namespace {
// Monotonic, so setting the system time does not disturb frame lengths. Only differences between
// two readings mean anything.
double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

Director* Director::getInstance() {
    static auto* instance = new Director();
    return instance;
}

Director::Director()
    : _scheduler(std::make_unique<Scheduler>()), _actionManager(std::make_unique<ActionManager>()),
      _eventDispatcher(std::make_unique<EventDispatcher>()), _clock(steadySeconds) {
    // Actions advance inside _scheduler->update(dt), so mainLoop has no call of its own for them.
    // INT_MIN is the lowest priority value an int can hold.
    _scheduler->scheduleUpdate([this](float dt) { _actionManager->update(dt); }, _actionManager.get(),
                               INT_MIN, false);
}

void Director::setOpenGLView(GLView* view) {
    if (view == _view) return;
    // The new view is retained before the old one is released, so it survives even if the old view
    // held the last other reference to it.
    if (view) view->retain();
    if (_view) _view->release();
    _view = view;
}

Size Director::getVisibleSize() const {
    return _view ? _view->getVisibleSize() : Size(1152, 648);
}
Vec2 Director::getVisibleOrigin() const {
    return _view ? _view->getVisibleOrigin() : Vec2::ZERO;
}
Size Director::getWinSize() const {
    return _view ? _view->getDesignResolutionSize() : Size(1152, 648);
}

Renderer* Director::getRenderer() const {
    // A renderer set explicitly wins over the view's own.
    if (_renderer) return _renderer;
    return _view ? _view->getRenderer() : nullptr;
}

void Director::runWithScene(Scene* scene) {
    if (!scene) return;
    if (_runningScene || _nextScene) {
        log(Warn, "Director", "runWithScene: a scene is already running; replacing it");
        replaceScene(scene);
        return;
    }
    scene->retain();
    _nextScene = scene;
    // No scene is running here, so there is nothing to clean up when this one enters.
    _sendCleanupToScene = false;
}

void Director::replaceScene(Scene* scene) {
    // Asking again for the scene already pending must not retain it twice, as setNextScene hands
    // over just one reference.
    if (!scene || scene == _nextScene) return;
    scene->retain();
    // A second replace in the same frame wins; the first scene never entered.
    if (_nextScene) _nextScene->release();
    _nextScene = scene;
    _sendCleanupToScene = true;
}

// Moves the reference held by _nextScene to _runningScene. Going from A through transition T to B
// takes two calls: the first enters T and leaves A without an exit, since the incoming scene is a
// transition; the second exits T but does not enter B.
void Director::setNextScene() {
    const bool runningIsTransition = dynamic_cast<TransitionScene*>(_runningScene) != nullptr;
    const bool nextIsTransition = dynamic_cast<TransitionScene*>(_nextScene) != nullptr;
    if (!nextIsTransition && _runningScene) {
        _runningScene->onExitTransitionDidStart();
        _runningScene->onExit();
        if (_sendCleanupToScene) _runningScene->cleanup();
    }
    Scene* old = _runningScene;
    _runningScene = _nextScene;
    _nextScene = nullptr;
    // The transition scene already entered its incoming scene.
    if (!runningIsTransition && _runningScene) {
        _runningScene->onEnter();
        _runningScene->onEnterTransitionDidFinish();
    }
    // Released last, because this may destroy the old scene, and its exit calls and the new
    // scene's entry must be over by then.
    if (old) old->release();
}

void Director::purgeScenes() {
    // A pending scene has not entered, so it is released without exit calls.
    if (_nextScene) {
        _nextScene->release();
        _nextScene = nullptr;
    }
    if (_runningScene) {
        _runningScene->onExitTransitionDidStart();
        _runningScene->onExit();
        _runningScene->cleanup();
        _runningScene->release();
        _runningScene = nullptr;
    }
}

void Director::mainLoop() {
    double now = _clock ? _clock() : steadySeconds();
    // A negative _lastTime means there is no previous frame, so one animation interval is used:
    // 1/60 s by default. Otherwise a last time of 10.0 and a clock at 10.5 give a dt of 0.5.
    float dt = _lastTime < 0 ? static_cast<float>(_animationInterval) : static_cast<float>(now - _lastTime);
    _lastTime = now;
    // The frame is as long as the time that really passed, a long stall (a dragged window, a debugger,
    // a suspended process) included: the fish walk their paths by it and must stay where the game
    // server reckons them. Each consumer copes with a long step itself (physics caps its own). Only a
    // clock that went back gives nothing.
    if (!(dt > 0)) dt = 0;
    mainLoop(dt);
}

void Director::mainLoop(float dt) {
    // Checked before _animating, so an end request is honoured even while the loop is stopped.
    if (_endRequested) {
        _endRequested = false;
        purgeScenes();
        _ended = true;
        if (_view) _view->end();
        PoolManager::getInstance()->getCurrentPool()->clear();
        return;
    }
    if (!_animating) {
        PoolManager::getInstance()->getCurrentPool()->clear();
        return;
    }
    _deltaTime = dt;
    _scheduler->update(dt);
    // After the update, so a scene requested by a schedule or action is entered and drawn in this
    // same frame.
    if (_nextScene) setNextScene();
    if (Renderer* r = getRenderer(); r && _runningScene) {
        r->beginFrame(Color4B(0, 0, 0, 255));
        _runningScene->visit(r, AffineTransform::IDENTITY, false);
        r->endFrame();
    }
    // Counts frames without a renderer or scene too, but not those skipped while stopped.
    ++_totalFrames;
    PoolManager::getInstance()->getCurrentPool()->clear();
}

void Director::touch(EventTouch::EventCode code, int id, const Vec2& p) {
    InputEvent e;
    e.kind = code == EventTouch::EventCode::BEGAN   ? InputEvent::Kind::TouchBegan
             : code == EventTouch::EventCode::MOVED ? InputEvent::Kind::TouchMoved
             : code == EventTouch::EventCode::ENDED ? InputEvent::Kind::TouchEnded
                                                    : InputEvent::Kind::TouchCancelled;
    e.id = id;
    e.point = p;
    // The watcher is told before the lookup below, so it also sees moves and ends of fingers that
    // have no Touch.
    tapInput(e);
    Touch* t;
    auto it = _touches.find(id);
    if (code == EventTouch::EventCode::BEGAN) {
        if (it != _touches.end()) {
            // A begin without an end for the same finger: cancel the old one first.
            _eventDispatcher->dispatchTouch(EventTouch::EventCode::CANCELLED, it->second);
            it->second->release();
            _touches.erase(it);
        }
        t = new Touch();
        // The map keeps the reference that new created; it is given back when the touch ends, is
        // cancelled or is replaced.
        _touches[id] = t;
    } else {
        if (it == _touches.end()) return;
        t = it->second;
    }
    t->setTouchInfo(id, p);
    _eventDispatcher->dispatchTouch(code, t);
    if (code == EventTouch::EventCode::ENDED || code == EventTouch::EventCode::CANCELLED) {
        auto found = _touches.find(id);
        // A listener may have changed the map during dispatch, for example by beginning a new
        // touch with this id. Only an entry that still holds t is erased and released here.
        if (found != _touches.end() && found->second == t) {
            _touches.erase(found);
            t->release();
        }
    }
}

void Director::touchBegan(int id, const Vec2& p) {
    touch(EventTouch::EventCode::BEGAN, id, p);
}
void Director::touchMoved(int id, const Vec2& p) {
    touch(EventTouch::EventCode::MOVED, id, p);
}
void Director::touchEnded(int id, const Vec2& p) {
    touch(EventTouch::EventCode::ENDED, id, p);
}
void Director::touchCancelled(int id, const Vec2& p) {
    touch(EventTouch::EventCode::CANCELLED, id, p);
}
void Director::keyPressed(EventKeyboard::KeyCode key) {
    InputEvent e;
    e.kind = InputEvent::Kind::KeyPressed;
    e.key = key;
    tapInput(e);
    _eventDispatcher->dispatchKey(key, true);
}
void Director::keyReleased(EventKeyboard::KeyCode key) {
    InputEvent e;
    e.kind = InputEvent::Kind::KeyReleased;
    e.key = key;
    tapInput(e);
    _eventDispatcher->dispatchKey(key, false);
}

void Director::mouseScrolled(const Vec2& p, float notches) {
    InputEvent e;
    e.kind = InputEvent::Kind::Wheel;
    e.point = p;
    e.notches = notches;
    tapInput(e);
    _eventDispatcher->dispatchMouseScroll(p, notches);
}

void Director::reset() {
    purgeScenes();
    // Fingers still down are dropped without a CANCELLED event.
    for (auto& [id, t] : _touches)
        t->release();
    _touches.clear();
    PoolManager::getInstance()->getCurrentPool()->clear();
    _actionManager->removeAllActions();
    _eventDispatcher->removeAllEventListeners();
    _eventDispatcher->setEnabled(true);
    _animating = true;
    _endRequested = false;
    _ended = false;
    _totalFrames = 0;
    _lastTime = -1;
    _renderer = nullptr;
    setOpenGLView(nullptr);
    // Drains again, for objects autoreleased by the steps since the first clear.
    PoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace eng
