// Scenes, layers and the fade transition between scenes.
#pragma once

#include "engine/2d/Node.h"

namespace eng {

class Scene : public Node {
public:
    static Scene* create();
    bool init() override;
    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    // True once the entering transition (if any) is over.
    bool isTransitionFinished() const { return _transitionFinished; }

protected:
    bool _transitionFinished = false;
};

// A full-screen node placed by its corner.
class Layer : public Node {
public:
    static Layer* create();
    bool init() override;
};

class LayerColor : public Layer {
public:
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);
    bool initWithColor(const Color4B& color, float width, float height);
    void draw(Renderer* renderer, const AffineTransform& transform) override;
    void setBlendFunc(const BlendFunc& b) { _blend = b; }

protected:
    BlendFunc _blend = BlendFunc::ALPHA_NON_PREMULTIPLIED;
};

// Shows the outgoing scene, then the incoming one. Hook order, as screens rely on it:
//   start:  out.onExitTransitionDidStart, in.onEnter
//   end:    out.onExit, in.onEnterTransitionDidFinish, out.cleanup
// Touches and keys are off while it runs.
class TransitionScene : public Scene {
public:
    ~TransitionScene() override;
    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const AffineTransform& parentTransform, bool parentDirty) override;
    Scene* getInScene() const { return _inScene; }
    Scene* getOutScene() const { return _outScene; }
    float getDuration() const { return _duration; }

protected:
    bool initWithDuration(float t, Scene* scene);
    virtual void progress(float t) { (void)t; }
    // Which of the two scenes is drawn now.
    virtual bool drawsInScene() const { return _elapsed >= _duration; }
    void finish();

    Scene* _inScene = nullptr;
    Scene* _outScene = nullptr;
    float _duration = 0;
    float _elapsed = 0;
    bool _finished = false;
};

// Fades the outgoing scene to a colour over the first half, then the incoming one in from it.
class TransitionFade : public TransitionScene {
public:
    static TransitionFade* create(float duration, Scene* scene, const Color3B& color = Color3B::BLACK);
    void visit(Renderer* renderer, const AffineTransform& parentTransform, bool parentDirty) override;
    // 0..255: how much of the colour covers the screen now.
    uint8_t getCoverOpacity() const;

protected:
    bool drawsInScene() const override { return _elapsed >= _duration / 2; }
    Color3B _color;
};

} // namespace eng
