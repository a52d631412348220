/*
 * Steps a sprite through an animation's frames. Creation works out where each frame starts within
 * a loop, and starting an action remembers the sprite's frame if it is to be restored. Each update
 * turns overall progress into a loop and a frame, and stopping puts the remembered frame back.
 */
#include "engine/actions/Animate.h"

#include "engine/2d/Animation.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/base/Log.h"

namespace eng {

Animate* Animate::create(Animation* animation) {
    if (!animation) {
        log(Warn, "Animate", "no animation");
        return nullptr;
    }
    auto* a = new Animate();
    a->_animation = animation;
    animation->retain();
    // Progress 0..1 spans all loops: 0.5 s with 3 loops lasts 1.5 s.
    a->initWithDuration(animation->getDuration() * static_cast<float>(animation->getLoops()));
    float units = animation->getTotalDelayUnits();
    float acc = 0;
    for (AnimationFrame* f : animation->getFrames()) {
        // Units 1, 2, 1 give starts 0, 0.25 and 0.75. A zero total would divide by zero, so the
        // starts become 0.
        a->_splitTimes.push_back(units > 0 ? acc / units : 0);
        acc += f->getDelayUnits();
    }
    a->autorelease();
    return a;
}

Animate::~Animate() {
    if (_originalFrame) _originalFrame->release();
    if (_animation) _animation->release();
}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (_originalFrame) {
        _originalFrame->release();
        _originalFrame = nullptr;
    }
    if (auto* s = dynamic_cast<Sprite*>(target); s && _animation->getRestoreOriginalFrame()) {
        _originalFrame = s->getSpriteFrame();
        if (_originalFrame) _originalFrame->retain();
    }
    _currentFrame = -1;
    _executedLoops = 0;
}

void Animate::stop() {
    if (auto* s = dynamic_cast<Sprite*>(_target);
        s && _originalFrame && _animation->getRestoreOriginalFrame())
        s->setSpriteFrame(_originalFrame);
    ActionInterval::stop();
}

void Animate::update(float t) {
    auto* sprite = dynamic_cast<Sprite*>(_target);
    const auto& frames = _animation->getFrames();
    if (!sprite || frames.empty()) return;
    unsigned int loops = std::max(1u, _animation->getLoops());
    // With 2 loops, t = 0.625 gives 1.25: loop 1, share 0.25 within it.
    float scaled = t * static_cast<float>(loops);
    auto loop = static_cast<unsigned int>(scaled);
    if (loop > _executedLoops) {
        _executedLoops = loop;
        // Forces the frame to be set again in the new loop, even if its index is unchanged.
        _currentFrame = -1;
    }
    float within = scaled - static_cast<float>(loop);
    if (t >= 1.0f) within = 1.0f; // the last loop ends on its last frame
    int index = 0;
    for (size_t i = 0; i < _splitTimes.size(); ++i)
        if (_splitTimes[i] <= within) index = static_cast<int>(i);
    if (t >= 1.0f) index = static_cast<int>(frames.size()) - 1;
    if (index != _currentFrame) {
        sprite->setSpriteFrame(frames[static_cast<size_t>(index)]->getSpriteFrame());
        _currentFrame = index;
    }
}

Animate* Animate::clone() const {
    return create(_animation->clone());
}

Animate* Animate::reverse() const {
    std::vector<AnimationFrame*> rev(_animation->getFrames().rbegin(), _animation->getFrames().rend());
    Animation* a = Animation::create(rev, _animation->getDelayPerUnit(), _animation->getLoops());
    // Animation::create does not take this flag, so it is carried over separately.
    a->setRestoreOriginalFrame(_animation->getRestoreOriginalFrame());
    return create(a);
}

} // namespace eng
