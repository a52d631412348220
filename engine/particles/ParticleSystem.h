// Particle emitters read from the common particle property-list format (the one particle editors
// write: maxParticles, duration, emitterType, angle, speed, particleLifespan, colours, sizes, gravity,
// radial and tangential acceleration, source position variance, blend functions, textureFileName and
// an optional embedded textureImageData). Values outside what makes sense are clamped; missing keys
// get defaults and one log line per file. A file that cannot be read gives an emitter that emits
// nothing (and removes itself when auto-remove is on), never a crash.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/2d/Node.h"
#include "engine/base/Types.h"

namespace eng {

class Texture2D;

class ParticleSystem : public Node {
public:
    enum class Mode { GRAVITY, RADIUS };
    // FREE: particles stay where they were emitted in the world when the emitter moves; RELATIVE and
    // GROUPED: they move with it.
    enum class PositionType { FREE, RELATIVE, GROUPED };
    static constexpr float DURATION_INFINITY = -1;
    static constexpr float START_SIZE_EQUAL_TO_END_SIZE = -1;
    static constexpr float START_RADIUS_EQUAL_TO_END_RADIUS = -1;
    static constexpr int MAX_PARTICLES = 10000;

    struct Particle {
        Vec2 pos;      // relative to the emitter (FREE: to the world point it was emitted at)
        Vec2 startPos; // the emitter's world position at emission (FREE only)
        Color4F color, deltaColor;
        float size = 0, deltaSize = 0;
        float rotation = 0, deltaRotation = 0;
        float timeToLive = 0;
        // gravity mode
        Vec2 dir;
        float radialAccel = 0, tangentialAccel = 0;
        // radius mode
        float angle = 0, degreesPerSecond = 0, radius = 0, deltaRadius = 0;
    };

    ~ParticleSystem() override;

    // Reads `plistFile` through the search paths. False (inert emitter, log line) when unreadable.
    bool initWithFile(const std::string& plistFile);
    // `dict` as read from a property list; `directory` is where a relative textureFileName is looked up.
    bool initWithDictionary(const std::map<std::string, std::string>& dict, const std::string& directory,
                            const std::string& sourceName);
    bool initWithTotalParticles(int count);

    // Starts emitting again from the beginning (and drops live particles).
    void resetSystem();
    // Stops emitting; live particles finish their lives.
    void stopSystem();
    bool isActive() const { return _active; }
    bool isFull() const { return static_cast<int>(_particles.size()) >= _totalParticles; }
    size_t getParticleCount() const { return _particles.size(); }
    const std::vector<Particle>& getParticles() const { return _particles; }
    // When on, the emitter leaves its parent once it has stopped and its last particle died.
    void setAutoRemoveOnFinish(bool on) { _autoRemoveOnFinish = on; }
    bool isAutoRemoveOnFinish() const { return _autoRemoveOnFinish; }

    // --- properties (setters clamp as the file reader does) ---
    void setTotalParticles(int n);
    int getTotalParticles() const { return _totalParticles; }
    void setDuration(float d);
    float getDuration() const { return _duration; }
    void setEmissionRate(float r);
    float getEmissionRate() const { return _emissionRate; }
    void setLife(float life, float variance = 0);
    float getLife() const { return _life; }
    float getLifeVar() const { return _lifeVar; }
    void setAngle(float a, float variance = 0);
    float getAngle() const { return _angle; }
    void setSpeed(float s, float variance = 0);
    float getSpeed() const { return _speed; }
    void setGravity(const Vec2& g);
    const Vec2& getGravity() const { return _gravity; }
    void setPosVar(const Vec2& v);
    const Vec2& getPosVar() const { return _posVar; }
    void setStartSize(float s, float variance = 0);
    float getStartSize() const { return _startSize; }
    void setEndSize(float s, float variance = 0);
    float getEndSize() const { return _endSize; }
    void setStartColor(const Color4F& c, const Color4F& variance = Color4F(0, 0, 0, 0));
    const Color4F& getStartColor() const { return _startColor; }
    void setEndColor(const Color4F& c, const Color4F& variance = Color4F(0, 0, 0, 0));
    const Color4F& getEndColor() const { return _endColor; }
    void setEmitterMode(Mode m) { _mode = m; }
    Mode getEmitterMode() const { return _mode; }
    void setPositionType(PositionType t) { _positionType = t; }
    PositionType getPositionType() const { return _positionType; }
    void setBlendFunc(const BlendFunc& b) { _blend = b; }
    const BlendFunc& getBlendFunc() const { return _blend; }
    void setTexture(Texture2D* texture);
    Texture2D* getTexture() const { return _texture; }
    // Same seed, same particles (tests).
    void setRandomSeed(uint32_t seed) { _rng.seed(seed); }

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;

protected:
    ParticleSystem();
    void addParticle();
    float rand11(); // uniform in [-1, 1]

    std::vector<Particle> _particles;
    int _totalParticles = 0;
    float _duration = DURATION_INFINITY;
    float _elapsed = 0;
    float _emissionRate = 0;
    float _emitCounter = 0;
    bool _active = false;
    bool _autoRemoveOnFinish = false;

    Mode _mode = Mode::GRAVITY;
    PositionType _positionType = PositionType::FREE;
    float _life = 0, _lifeVar = 0;
    float _angle = 0, _angleVar = 0;
    float _speed = 0, _speedVar = 0;
    Vec2 _gravity;
    float _radialAccel = 0, _radialAccelVar = 0, _tangentialAccel = 0, _tangentialAccelVar = 0;
    bool _rotationIsDir = false;
    float _startRadius = 0, _startRadiusVar = 0, _endRadius = 0, _endRadiusVar = 0;
    float _rotatePerSecond = 0, _rotatePerSecondVar = 0;
    Vec2 _posVar;
    float _startSize = 0, _startSizeVar = 0, _endSize = START_SIZE_EQUAL_TO_END_SIZE, _endSizeVar = 0;
    Color4F _startColor{1, 1, 1, 1}, _startColorVar{0, 0, 0, 0}, _endColor{1, 1, 1, 1},
        _endColorVar{0, 0, 0, 0};
    float _startSpin = 0, _startSpinVar = 0, _endSpin = 0, _endSpinVar = 0;
    BlendFunc _blend = BlendFunc::ADDITIVE;
    Texture2D* _texture = nullptr; // retained

    std::minstd_rand _rng;
};

} // namespace eng
