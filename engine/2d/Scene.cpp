/*
 * Provides window-sized scenes and layers, a coloured layer, and transitions that act as the
 * running scene while they hand over from one scene to another. A transition retains both scenes,
 * forwards their enter and exit hooks itself, and counts time in a scheduled callback. When the
 * time is up, finish asks the director for the incoming scene, and the transition's own onExit
 * then completes the hand-over. The elapsed time and the finished flag steer both drawing and that
 * last step.
 */
#include "engine/2d/Scene.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/renderer/Renderer.h"

namespace eng {

Scene* Scene::create() {
    return createRef<Scene>();
}

bool Scene::init() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

void Scene::onEnter() {
    // Cleared before the base call, so code run by that call already reads the new state.
    _transitionFinished = false;
    Node::onEnter();
}

void Scene::onEnterTransitionDidFinish() {
    _transitionFinished = true;
    Node::onEnterTransitionDidFinish();
}

Layer* Layer::create() {
    return createRef<Layer>();
}

bool Layer::init() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

LayerColor* LayerColor::create(const Color4B& color) {
    Size s = Director::getInstance()->getWinSize();
    return create(color, s.width, s.height);
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    auto* l = new LayerColor();
    if (!l->initWithColor(color, width, height)) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    Layer::init();
    // Layer::init has just set the window size, so the requested size must come after it.
    setContentSize(Size(width, height));
    setColor(Color3B(color.r, color.g, color.b));
    setOpacity(color.a);
    return true;
}

void LayerColor::draw(Renderer* renderer, const AffineTransform& transform) {
    if (!renderer) return;
    renderer->drawColorQuad(transform, Rect(0, 0, _contentSize.width, _contentSize.height),
                            Color4B(_displayedColor, _displayedOpacity), _blend);
}

// ---------------------------------------------------------------- transitions

bool TransitionScene::initWithDuration(float t, Scene* scene) {
    if (!scene) return false;
    Scene::init();
    // Negative durations become zero, which makes the first scheduled tick finish the transition.
    _duration = t > 0 ? t : 0;
    _inScene = scene;
    _inScene->retain();
    _outScene = Director::getInstance()->getRunningScene();
    if (!_outScene) {
        _outScene = Scene::create();
    }
    _outScene->retain();
    // Tested after both retains, so that the destructor's two releases balance when the failed
    // object is deleted.
    if (_outScene == _inScene) {
        log(Warn, "TransitionScene", "incoming and outgoing scene are the same");
        return false;
    }
    return true;
}

TransitionScene::~TransitionScene() {
    if (_inScene) _inScene->release();
    if (_outScene) _outScene->release();
}

void TransitionScene::onEnter() {
    Scene::onEnter();
    // Input stays off until onExit turns it on again, whether the transition finished or was
    // replaced.
    Director::getInstance()->getEventDispatcher()->setEnabled(false);
    _outScene->onExitTransitionDidStart();
    _inScene->onEnter();
    _elapsed = 0;
    progress(0);
    schedule(
        [this](float dt) {
            if (_finished) return;
            _elapsed += dt;
            progress(_duration > 0 ? clampf(_elapsed / _duration, 0, 1) : 1);
            if (_elapsed >= _duration) finish();
        },
        "transition");
}

void TransitionScene::finish() {
    // Set before the scene is replaced, because onExit reads it to tell a completed transition
    // from an interrupted one.
    _finished = true;
    unschedule("transition");
    Director::getInstance()->replaceScene(_inScene);
}

void TransitionScene::onExit() {
    Scene::onExit();
    Director::getInstance()->getEventDispatcher()->setEnabled(true);
    // The outgoing scene may already have been exited when the transition was interrupted.
    if (_outScene->isRunning()) _outScene->onExit();
    if (_finished) {
        if (_inScene->isRunning()) _inScene->onEnterTransitionDidFinish();
    } else if (_inScene->isRunning()) {
        // Replaced before it was over: the incoming scene never becomes the running one.
        _inScene->onExit();
        _inScene->cleanup();
    }
    _outScene->cleanup();
}

void TransitionScene::visit(Renderer* renderer, const AffineTransform& parentTransform, bool parentDirty) {
    // Just one of the two scenes is visited, and children added to the transition itself are not
    // drawn.
    Scene* s = drawsInScene() ? _inScene : _outScene;
    s->visit(renderer, parentTransform, parentDirty);
}

TransitionFade* TransitionFade::create(float duration, Scene* scene, const Color3B& color) {
    auto* t = new TransitionFade();
    t->_color = color;
    if (!t->initWithDuration(duration, scene)) {
        delete t;
        return nullptr;
    }
    t->autorelease();
    return t;
}

uint8_t TransitionFade::getCoverOpacity() const {
    if (_duration <= 0) return 0;
    float half = _duration / 2;
    // Rises to full cover at the midpoint and falls again. With a duration of 2, times 0.5 and 1.5
    // both give 127 and time 1 gives 255, the moment drawsInScene switches scenes. The clamp
    // covers a last tick that overshoots the duration.
    float f = _elapsed < half ? _elapsed / half : (_duration - _elapsed) / half;
    return static_cast<uint8_t>(clampf(f, 0, 1) * 255);
}

void TransitionFade::visit(Renderer* renderer, const AffineTransform& parentTransform, bool parentDirty) {
    // The scene goes first so that the colour quad lies over it.
    TransitionScene::visit(renderer, parentTransform, parentDirty);
    if (!renderer) return;
    Size s = Director::getInstance()->getWinSize();
    renderer->drawColorQuad(parentTransform, Rect(0, 0, s.width, s.height),
                            Color4B(_color, getCoverOpacity()), BlendFunc::ALPHA_NON_PREMULTIPLIED);
}

} // namespace eng
