// A frame animation: sprite frames, each shown for its delay units times the delay per unit, played
// `loops` times.
#pragma once

#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace eng {

class SpriteFrame;
class Texture2D;

class AnimationFrame : public Ref {
public:
    static AnimationFrame* create(SpriteFrame* frame, float delayUnits);
    ~AnimationFrame() override;
    SpriteFrame* getSpriteFrame() const { return _frame; }
    float getDelayUnits() const { return _delayUnits; }
    void setDelayUnits(float u) { _delayUnits = u; }
    AnimationFrame* clone() const { return create(_frame, _delayUnits); }

private:
    SpriteFrame* _frame = nullptr;
    float _delayUnits = 1;
};

class Animation : public Ref {
public:
    static Animation* create();
    // Null entries are skipped (a missing frame leaves a gap).
    static Animation* createWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delay = 0,
                                             unsigned int loops = 1);
    static Animation* create(const std::vector<AnimationFrame*>& frames, float delayPerUnit,
                             unsigned int loops = 1);
    ~Animation() override;

    void addSpriteFrame(SpriteFrame* frame);
    // The whole picture as one frame; a missing file logs and adds nothing.
    void addSpriteFrameWithFile(const std::string& filename);
    void addSpriteFrameWithTexture(Texture2D* texture, const Rect& rect);

    void setDelayPerUnit(float d) { _delayPerUnit = d; }
    float getDelayPerUnit() const { return _delayPerUnit; }
    void setLoops(unsigned int l) { _loops = l; }
    unsigned int getLoops() const { return _loops; }
    // Whether the sprite goes back to the frame it showed before the animation when it ends.
    void setRestoreOriginalFrame(bool r) { _restoreOriginalFrame = r; }
    bool getRestoreOriginalFrame() const { return _restoreOriginalFrame; }

    const std::vector<AnimationFrame*>& getFrames() const { return _frames; }
    float getTotalDelayUnits() const;
    // One loop, in seconds.
    float getDuration() const { return getTotalDelayUnits() * _delayPerUnit; }
    Animation* clone() const;

    Animation() = default;

private:
    std::vector<AnimationFrame*> _frames;
    float _delayPerUnit = 0;
    unsigned int _loops = 1;
    bool _restoreOriginalFrame = false;
};

} // namespace eng
