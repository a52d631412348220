/*
 * Builds frame lists for playback and keeps their parts alive by reference counting. The factories
 * return autoreleased objects, so a caller that wants to keep one must retain it. Sprite frames,
 * texture regions and picture files all go through addSpriteFrame, which wraps them in an
 * AnimationFrame. The list owns one reference to each entry, and the destructor gives it back.
 */
#include "engine/2d/Animation.h"

#include "engine/2d/SpriteFrame.h"
#include "engine/base/Log.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace eng {

AnimationFrame* AnimationFrame::create(SpriteFrame* frame, float delayUnits) {
    if (!frame) return nullptr;
    auto* f = new AnimationFrame();
    f->_frame = frame;
    frame->retain();
    f->_delayUnits = delayUnits;
    f->autorelease();
    return f;
}

AnimationFrame::~AnimationFrame() {
    if (_frame) _frame->release();
}

Animation* Animation::create() {
    auto* a = new Animation();
    a->autorelease();
    return a;
}

Animation* Animation::createWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delay,
                                             unsigned int loops) {
    Animation* a = create();
    for (SpriteFrame* f : frames)
        a->addSpriteFrame(f);
    a->_delayPerUnit = delay;
    a->_loops = loops;
    return a;
}

// Shares the given AnimationFrame objects instead of copying them, taking one reference each to
// match the release in the destructor.
Animation* Animation::create(const std::vector<AnimationFrame*>& frames, float delayPerUnit,
                             unsigned int loops) {
    Animation* a = create();
    for (AnimationFrame* f : frames) {
        if (!f) continue;
        f->retain();
        a->_frames.push_back(f);
    }
    a->_delayPerUnit = delayPerUnit;
    a->_loops = loops;
    return a;
}

Animation::~Animation() {
    for (AnimationFrame* f : _frames)
        f->release();
}

void Animation::addSpriteFrame(SpriteFrame* frame) {
    // Gives the frame a weight of one unit; a null frame yields a null wrapper and leaves the list
    // as it was.
    AnimationFrame* f = AnimationFrame::create(frame, 1);
    if (!f) return;
    f->retain();
    _frames.push_back(f);
}

void Animation::addSpriteFrameWithFile(const std::string& filename) {
    Texture2D* t = TextureCache::getInstance()->addImage(filename);
    if (!t) {
        log(Warn, "Animation", "no picture \"%s\" for a frame", filename.c_str());
        return;
    }
    addSpriteFrameWithTexture(t, Rect(Vec2(), t->getContentSize()));
}

void Animation::addSpriteFrameWithTexture(Texture2D* texture, const Rect& rect) {
    if (!texture) return;
    addSpriteFrame(SpriteFrame::createWithTexture(texture, rect));
}

// Units of 1, 1 and 2 add up to 4, which at 0.1 seconds per unit makes a loop of 0.4 seconds.
float Animation::getTotalDelayUnits() const {
    float u = 0;
    for (AnimationFrame* f : _frames)
        u += f->getDelayUnits();
    return u;
}

// The list is new but its entries are shared, so changing an entry's delay units through the clone
// changes the source too.
Animation* Animation::clone() const {
    Animation* a = create(_frames, _delayPerUnit, _loops);
    a->_restoreOriginalFrame = _restoreOriginalFrame;
    return a;
}

} // namespace eng
