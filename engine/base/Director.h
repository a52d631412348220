// The director owns the running scene, the frame loop and the engine's shared services (scheduler,
// actions, events). A frame is: hand-overs from other threads, actions and schedules, a pending scene
// change, drawing (when a renderer is attached), then the autorelease pool is drained.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/base/Types.h"
#include "engine/events/Event.h"

namespace eng {

class ActionManager;
class EventDispatcher;
class GLView;
class Renderer;
class Scene;
class Scheduler;

class Director {
public:
    static Director* getInstance();

    Scheduler* getScheduler() const { return _scheduler.get(); }
    ActionManager* getActionManager() const { return _actionManager.get(); }
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher.get(); }

    void setOpenGLView(GLView* view);
    GLView* getOpenGLView() const { return _view; }
    // Visible size and origin in design points (the design size with no view).
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    Size getWinSize() const;

    // A renderer that draws every frame; nullptr draws nothing (the view's renderer is used when set).
    void setRenderer(Renderer* renderer) { _renderer = renderer; }
    Renderer* getRenderer() const;

    void setAnimationInterval(double seconds) { _animationInterval = seconds; }
    double getAnimationInterval() const { return _animationInterval; }
    void setDisplayStats(bool on) { _displayStats = on; }
    bool isDisplayStats() const { return _displayStats; }

    void runWithScene(Scene* scene);
    // The change happens at the next frame; the old scene is cleaned up unless it is a transition's.
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return _runningScene; }
    Scene* getNextScene() const { return _nextScene; }

    // Stops the frame loop (the application went to the background): mainLoop does nothing until
    // startAnimation. The time stopped is no frame: the first one after the start is one frame
    // interval long, so per-frame timers (the network's heartbeat and time-outs among them) do not
    // count the stay in the background.
    void stopAnimation() { _animating = false; }
    void startAnimation() {
        if (!_animating) _lastTime = -1;
        _animating = true;
    }
    bool isAnimating() const { return _animating; }

    // Ends the game after the current frame: scenes are exited and cleaned up, then isEnded() is true.
    void end() { _endRequested = true; }
    bool isEnded() const { return _ended; }

    // One frame that advanced dt seconds.
    void mainLoop(float dt);
    // One frame, with dt taken from the clock (seconds): the whole time since the last frame.
    void mainLoop();
    void setClock(std::function<double()> clock) {
        _clock = std::move(clock);
        _lastTime = -1;
    }
    float getDeltaTime() const { return _deltaTime; }
    uint64_t getTotalFrames() const { return _totalFrames; }

    // Input in design points, as backends and tests report it.
    void touchBegan(int id, const Vec2& p);
    void touchMoved(int id, const Vec2& p);
    void touchEnded(int id, const Vec2& p);
    void touchCancelled(int id, const Vec2& p);
    void keyPressed(EventKeyboard::KeyCode key);
    void keyReleased(EventKeyboard::KeyCode key);
    // The mouse wheel turned by `notches` steps (positive: away from the player) over a design point.
    void mouseScrolled(const Vec2& p, float notches);

    // Tears everything down to a fresh state (tests): scenes, listeners, schedules, actions, pool.
    void reset();

private:
    Director();
    void setNextScene();
    void purgeScenes();
    void touch(EventTouch::EventCode code, int id, const Vec2& p);

    std::unique_ptr<Scheduler> _scheduler;
    std::unique_ptr<ActionManager> _actionManager;
    std::unique_ptr<EventDispatcher> _eventDispatcher;
    GLView* _view = nullptr;
    Renderer* _renderer = nullptr;
    Scene* _runningScene = nullptr;
    Scene* _nextScene = nullptr;
    bool _sendCleanupToScene = false;
    double _animationInterval = 1.0 / 60;
    bool _displayStats = false;
    bool _animating = true;
    bool _endRequested = false;
    bool _ended = false;
    std::function<double()> _clock;
    double _lastTime = -1;
    float _deltaTime = 0;
    uint64_t _totalFrames = 0;
    std::map<int, Touch*> _touches;
};

} // namespace eng
