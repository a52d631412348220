/*
 * Simulates a particle emitter whose settings come from a property list or from setters.
 * initWithFile() parses the file and passes its dictionary to initWithDictionary(), which reads
 * numbers through Reader, limits them and picks the picture. While the node is in the scene,
 * update() emits through addParticle(), then ages and moves the live particles and drops dead
 * ones. addParticle() fixes a particle's start values and its rates of change per second, so
 * update() only adds rate times dt. A changed speed or colour setting therefore affects particles
 * born later, while gravity acts on live ones at once.
 */
#include "engine/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/base/Log.h"
#include "engine/particles/ParticleData.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace eng {

namespace {

// A new system takes the current value as its seed and moves it on by 7919, so systems made one
// after another get different seeds: 12345, then 20264.
std::atomic<uint32_t> g_seed{12345};

// Reads numbers out of the file's dictionary, remembering what was missing or unusable.
class Reader {
public:
    explicit Reader(const std::map<std::string, std::string>& d) : _d(d) {}

    // Gives a finite number within lo..hi whatever the file holds, as long as fallback is one. An
    // absent required key goes to the missing list. Text that does not start with a number, or nan
    // or inf, gives the fallback and counts as junk; a number out of range is clamped and counts
    // as junk too, so a startParticleSize of 5000 becomes 4096.
    float num(const char* key, float fallback, float lo, float hi, bool required = true) {
        auto it = _d.find(key);
        if (it == _d.end()) {
            if (required) _missing.push_back(key);
            return fallback;
        }
        const char* s = it->second.c_str();
        char* end = nullptr;
        double v = std::strtod(s, &end);
        if (end == s || !std::isfinite(v)) {
            _junk.push_back(key);
            return fallback;
        }
        if (v < lo || v > hi) {
            _junk.push_back(key);
            v = std::clamp(v, static_cast<double>(lo), static_cast<double>(hi));
        }
        return static_cast<float>(v);
    }
    bool flag(const char* key) {
        auto it = _d.find(key);
        if (it == _d.end()) return false;
        // Accepts the text "true", which a boolean element yields, or a number other than zero.
        return it->second == "true" || std::atof(it->second.c_str()) != 0;
    }
    std::string text(const char* key) const {
        auto it = _d.find(key);
        return it == _d.end() ? std::string() : it->second;
    }
    bool has(const char* key) const { return _d.count(key) != 0; }

    static std::string join(const std::vector<std::string>& v) {
        std::string s;
        // At most eight names go into the log line: ten entries print eight and then " and 2
        // more".
        for (size_t i = 0; i < v.size() && i < 8; ++i)
            s += (s.empty() ? "" : ", ") + v[i];
        if (v.size() > 8) s += " and " + std::to_string(v.size() - 8) + " more";
        return s;
    }
    const std::vector<std::string>& missing() const { return _missing; }
    const std::vector<std::string>& junk() const { return _junk; }

private:
    // A reference, so the dictionary must outlive the Reader.
    const std::map<std::string, std::string>& _d;
    std::vector<std::string> _missing, _junk;
};

constexpr float kBig = 1e5f;

// OpenGL blend factor numbers, as the files store them. The pictures are not premultiplied, so a
// source factor of one (premultiplied art) is taken as source alpha.
BlendFactor blendFactor(int gl, bool source, bool& known) {
    known = true;
    switch (gl) {
    case 0:
        return BlendFactor::ZERO;
    case 1:
        return source ? BlendFactor::SRC_ALPHA : BlendFactor::ONE;
    case 0x0302:
        return BlendFactor::SRC_ALPHA;
    case 0x0303:
        return BlendFactor::ONE_MINUS_SRC_ALPHA;
    case 0x0304:
        return BlendFactor::DST_ALPHA;
    case 0x0305:
        return BlendFactor::ONE_MINUS_DST_ALPHA;
    default:
        // The two sides fall back separately: an unknown source factor leaves a known destination
        // as it is. The caller logs the case by looking at known.
        known = false;
        return source ? BlendFactor::SRC_ALPHA : BlendFactor::ONE_MINUS_SRC_ALPHA;
    }
}

Color4F clampColor(const Color4F& c) {
    return Color4F(clampf(c.r, 0, 1), clampf(c.g, 0, 1), clampf(c.b, 0, 1), clampf(c.a, 0, 1));
}

} // namespace

ParticleSystem::ParticleSystem() : _rng(g_seed.fetch_add(7919)) {
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

ParticleSystem::~ParticleSystem() {
    if (_texture) _texture->release();
}

bool ParticleSystem::initWithTotalParticles(int count) {
    setTotalParticles(count);
    _active = true;
    return true;
}

bool ParticleSystem::initWithFile(const std::string& plistFile) {
    std::string content = FileUtils::getInstance()->getStringFromFile(plistFile);
    std::map<std::string, std::string> dict;
    std::string error = "cannot be read";
    if (content.empty() || !readPlistDictionary(content, dict, error)) {
        log(Warn, "ParticleSystem", "\"%s\" %s; nothing will be emitted", plistFile.c_str(), error.c_str());
        initWithTotalParticles(0);
        // initWithTotalParticles() switches the system on, so this has to come after it.
        _active = false;
        return false;
    }
    std::string dir;
    // "fx/fire.plist" gives "fx/"; the slash is kept because the picture's name is appended
    // directly.
    if (auto slash = plistFile.rfind('/'); slash != std::string::npos) dir = plistFile.substr(0, slash + 1);
    return initWithDictionary(dict, dir, plistFile);
}

bool ParticleSystem::initWithDictionary(const std::map<std::string, std::string>& dict,
                                        const std::string& directory, const std::string& sourceName) {
    Reader r(dict);
    // The one key a file cannot do without; other required keys only cause a warning and a default
    // when absent.
    if (!r.has("maxParticles")) {
        log(Warn, "ParticleSystem",
            "\"%s\" is not a particle file (no maxParticles); nothing will be emitted", sourceName.c_str());
        initWithTotalParticles(0);
        _active = false;
        return false;
    }
    int total = static_cast<int>(r.num("maxParticles", 0, 0, MAX_PARTICLES));
    setTotalParticles(total);
    _angle = r.num("angle", 0, -kBig, kBig);
    _angleVar = r.num("angleVariance", 0, -kBig, kBig);
    _duration = r.num("duration", DURATION_INFINITY, -1, 3600);
    // Negative values stand for no end and are turned into the one constant that update() compares
    // with.
    if (_duration < 0) _duration = DURATION_INFINITY;
    _blend.src = BlendFactor::SRC_ALPHA;
    _blend.dst = BlendFactor::ONE_MINUS_SRC_ALPHA;
    bool knownSrc = true, knownDst = true;
    if (r.has("blendFuncSource"))
        _blend.src =
            blendFactor(static_cast<int>(r.num("blendFuncSource", 0x302, 0, 0xFFFF)), true, knownSrc);
    if (r.has("blendFuncDestination"))
        _blend.dst =
            blendFactor(static_cast<int>(r.num("blendFuncDestination", 0x303, 0, 0xFFFF)), false, knownDst);
    if (!knownSrc || !knownDst)
        log(Warn, "ParticleSystem",
            "\"%s\" uses a blend factor this engine does not draw; using alpha blending", sourceName.c_str());

    _startColor = clampColor(
        Color4F(r.num("startColorRed", 1, -kBig, kBig), r.num("startColorGreen", 1, -kBig, kBig),
                r.num("startColorBlue", 1, -kBig, kBig), r.num("startColorAlpha", 1, -kBig, kBig)));
    _startColorVar = clampColor(Color4F(
        r.num("startColorVarianceRed", 0, -kBig, kBig), r.num("startColorVarianceGreen", 0, -kBig, kBig),
        r.num("startColorVarianceBlue", 0, -kBig, kBig), r.num("startColorVarianceAlpha", 0, -kBig, kBig)));
    _endColor = clampColor(
        Color4F(r.num("finishColorRed", 1, -kBig, kBig), r.num("finishColorGreen", 1, -kBig, kBig),
                r.num("finishColorBlue", 1, -kBig, kBig), r.num("finishColorAlpha", 1, -kBig, kBig)));
    _endColorVar = clampColor(Color4F(
        r.num("finishColorVarianceRed", 0, -kBig, kBig), r.num("finishColorVarianceGreen", 0, -kBig, kBig),
        r.num("finishColorVarianceBlue", 0, -kBig, kBig), r.num("finishColorVarianceAlpha", 0, -kBig, kBig)));

    _startSize = r.num("startParticleSize", 0, 0, 4096);
    _startSizeVar = r.num("startParticleSizeVariance", 0, 0, 4096);
    _endSize = r.num("finishParticleSize", START_SIZE_EQUAL_TO_END_SIZE, -1, 4096);
    if (_endSize < 0) _endSize = START_SIZE_EQUAL_TO_END_SIZE;
    _endSizeVar = r.num("finishParticleSizeVariance", 0, 0, 4096);

    // The false marks keys that may be absent without a warning.
    setPosition(r.num("sourcePositionx", 0, -kBig, kBig, false),
                r.num("sourcePositiony", 0, -kBig, kBig, false));
    _posVar =
        Vec2(r.num("sourcePositionVariancex", 0, 0, kBig), r.num("sourcePositionVariancey", 0, 0, kBig));

    _startSpin = r.num("rotationStart", 0, -kBig, kBig, false);
    _startSpinVar = r.num("rotationStartVariance", 0, -kBig, kBig, false);
    _endSpin = r.num("rotationEnd", 0, -kBig, kBig, false);
    _endSpinVar = r.num("rotationEndVariance", 0, -kBig, kBig, false);

    int emitter = static_cast<int>(r.num("emitterType", 0, 0, 1));
    _mode = emitter == 1 ? Mode::RADIUS : Mode::GRAVITY;
    // Only the keys of the chosen mode are read, so a file is not reported for lacking those of
    // the other.
    if (_mode == Mode::GRAVITY) {
        _gravity = Vec2(r.num("gravityx", 0, -kBig, kBig), r.num("gravityy", 0, -kBig, kBig));
        _speed = r.num("speed", 0, -kBig, kBig);
        _speedVar = r.num("speedVariance", 0, -kBig, kBig);
        _radialAccel = r.num("radialAcceleration", 0, -kBig, kBig);
        _radialAccelVar = r.num("radialAccelVariance", 0, -kBig, kBig);
        _tangentialAccel = r.num("tangentialAcceleration", 0, -kBig, kBig);
        _tangentialAccelVar = r.num("tangentialAccelVariance", 0, -kBig, kBig);
        _rotationIsDir = r.flag("rotationIsDir");
    } else {
        _startRadius = r.num("maxRadius", 0, 0, kBig);
        _startRadiusVar = r.num("maxRadiusVariance", 0, 0, kBig);
        _endRadius = r.num("minRadius", 0, -1, kBig);
        _endRadiusVar = r.num("minRadiusVariance", 0, 0, kBig, false);
        _rotatePerSecond = r.num("rotatePerSecond", 0, -kBig, kBig);
        _rotatePerSecondVar = r.num("rotatePerSecondVariance", 0, -kBig, kBig);
    }

    _life = r.num("particleLifespan", 0, 0, 3600);
    _lifeVar = r.num("particleLifespanVariance", 0, 0, 3600);
    // The files describe a steady state: as many particles alive as the maximum.
    float rate = r.num("emissionRate", 0, 0, 1e6f, false);
    // Births per second times lifespan gives the number alive: 200 particles living 2 s need 100
    // per second. The floor of 1/60 s keeps a lifespan of 0 from dividing by zero; 200 particles
    // then give 12000 per second.
    _emissionRate = rate > 0 ? rate : static_cast<float>(_totalParticles) / std::max(_life, 1.0f / 60);

    int positionType = static_cast<int>(r.num("positionType", 0, 0, 2, false));
    _positionType = positionType == 1 ? PositionType::RELATIVE
                                      : (positionType == 2 ? PositionType::GROUPED : PositionType::FREE);

    // The picture: the file named (next to the plist first), else the embedded one.
    std::string texName = r.text("textureFileName");
    Texture2D* tex = nullptr;
    FileUtils* fu = FileUtils::getInstance();
    if (!texName.empty()) {
        std::string beside = directory + texName;
        if (!directory.empty() && fu->isFileExist(beside))
            tex = TextureCache::getInstance()->addImage(beside);
        else if (fu->isFileExist(texName))
            tex = TextureCache::getInstance()->addImage(texName);
    }
    if (!tex) {
        // The cache key is the picture's name or, without one, the plist's name plus a suffix, so
        // a second system from the same file can find the picture and skip the decoding.
        std::string key = texName.empty() ? sourceName + "#texture" : texName;
        tex = TextureCache::getInstance()->getTextureForKey(key);
        std::string data = r.text("textureImageData");
        if (!tex && !data.empty()) {
            std::vector<uint8_t> packed, png;
            if (!base64Decode(data, packed) || !inflateIfCompressed(packed, png)) {
                log(Warn, "ParticleSystem", "\"%s\" has a broken embedded picture", sourceName.c_str());
            } else {
                Image* img = Image::create();
                if (img->initWithImageData(png.data(), png.size()))
                    tex = TextureCache::getInstance()->addImage(img, key);
            }
        }
    }
    if (!tex)
        log(Warn, "ParticleSystem", "\"%s\" has no usable picture; particles are drawn as squares",
            sourceName.c_str());
    // Also called with null, which drops a texture left from an earlier init.
    setTexture(tex);

    if (!r.missing().empty())
        log(Warn, "ParticleSystem", "\"%s\" lacks %s; defaults used", sourceName.c_str(),
            Reader::join(r.missing()).c_str());
    if (!r.junk().empty())
        log(Warn, "ParticleSystem", "\"%s\" has unusable values for %s; clamped", sourceName.c_str(),
            Reader::join(r.junk()).c_str());
    _active = _totalParticles > 0;
    _elapsed = 0;
    _emitCounter = 0;
    return true;
}

// Reserving the maximum keeps push_back in addParticle() from reallocating while the count stays
// within it. Lowering the number cuts off surplus live particles at the end of the vector.
void ParticleSystem::setTotalParticles(int n) {
    _totalParticles = std::clamp(n, 0, MAX_PARTICLES);
    _particles.reserve(static_cast<size_t>(_totalParticles));
    if (static_cast<int>(_particles.size()) > _totalParticles)
        _particles.resize(static_cast<size_t>(_totalParticles));
}

void ParticleSystem::setDuration(float d) {
    // NaN, infinity and negative values all become endless; finite ones are cut to an hour.
    _duration = std::isfinite(d) && d >= 0 ? std::min(d, 3600.0f) : DURATION_INFINITY;
}
void ParticleSystem::setEmissionRate(float r) {
    _emissionRate = std::isfinite(r) ? clampf(r, 0, 1e6f) : 0;
}
void ParticleSystem::setLife(float life, float variance) {
    _life = std::isfinite(life) ? clampf(life, 0, 3600) : 0;
    _lifeVar = std::isfinite(variance) ? clampf(variance, 0, 3600) : 0;
}
void ParticleSystem::setAngle(float a, float variance) {
    _angle = std::isfinite(a) ? a : 0;
    _angleVar = std::isfinite(variance) ? variance : 0;
}
void ParticleSystem::setSpeed(float s, float variance) {
    _speed = std::isfinite(s) ? clampf(s, -kBig, kBig) : 0;
    _speedVar = std::isfinite(variance) ? clampf(variance, -kBig, kBig) : 0;
}
void ParticleSystem::setGravity(const Vec2& g) {
    // Unlike the scalar setters, which fall back to a fixed value, this ignores a non-finite
    // vector and keeps the old one.
    if (std::isfinite(g.x) && std::isfinite(g.y))
        _gravity = Vec2(clampf(g.x, -kBig, kBig), clampf(g.y, -kBig, kBig));
}
void ParticleSystem::setPosVar(const Vec2& v) {
    if (std::isfinite(v.x) && std::isfinite(v.y)) _posVar = Vec2(clampf(v.x, 0, kBig), clampf(v.y, 0, kBig));
}
void ParticleSystem::setStartSize(float s, float variance) {
    _startSize = std::isfinite(s) ? clampf(s, 0, 4096) : 0;
    _startSizeVar = std::isfinite(variance) ? clampf(variance, 0, 4096) : 0;
}
void ParticleSystem::setEndSize(float s, float variance) {
    _endSize = std::isfinite(s) && s >= 0 ? std::min(s, 4096.0f) : START_SIZE_EQUAL_TO_END_SIZE;
    _endSizeVar = std::isfinite(variance) ? clampf(variance, 0, 4096) : 0;
}
void ParticleSystem::setStartColor(const Color4F& c, const Color4F& variance) {
    _startColor = clampColor(c);
    _startColorVar = clampColor(variance);
}
void ParticleSystem::setEndColor(const Color4F& c, const Color4F& variance) {
    _endColor = clampColor(c);
    _endColorVar = clampColor(variance);
}

void ParticleSystem::setTexture(Texture2D* texture) {
    if (texture == _texture) return;
    if (texture) texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
}

// A factor between -1 and 1 that scales a variance: a speed of 100 with variance 20 comes out
// between 80 and 120.
float ParticleSystem::rand11() {
    return std::uniform_real_distribution<float>(-1.0f, 1.0f)(_rng);
}

// Starts over and removes live particles at once; with a maximum of 0 the system stays off.
void ParticleSystem::resetSystem() {
    _active = _totalParticles > 0;
    _elapsed = 0;
    _emitCounter = 0;
    _particles.clear();
}

// Ends emission only: live particles go on in update() until their time is up.
void ParticleSystem::stopSystem() {
    _active = false;
    _elapsed = _duration;
    _emitCounter = 0;
}

void ParticleSystem::onEnter() {
    Node::onEnter();
    // Updates are tied to being in the scene; onExit() cancels them, so a removed system stands
    // still until it enters again.
    scheduleUpdateWithPriority(1);
}

void ParticleSystem::onExit() {
    unscheduleUpdate();
    Node::onExit();
}

void ParticleSystem::addParticle() {
    Particle p;
    p.timeToLive = std::max(0.0f, _life + _lifeVar * rand11());
    p.pos = Vec2(_posVar.x * rand11(), _posVar.y * rand11());
    Color4F start(_startColor.r + _startColorVar.r * rand11(), _startColor.g + _startColorVar.g * rand11(),
                  _startColor.b + _startColorVar.b * rand11(), _startColor.a + _startColorVar.a * rand11());
    Color4F end(_endColor.r + _endColorVar.r * rand11(), _endColor.g + _endColorVar.g * rand11(),
                _endColor.b + _endColorVar.b * rand11(), _endColor.a + _endColorVar.a * rand11());
    // Clamped before the rates are computed, so the fade runs between valid colours and ends on
    // the end colour.
    start = clampColor(start);
    end = clampColor(end);
    p.color = start;
    // The deltas below are changes per second: alpha going from 1 to 0 over 2 s gives -0.5. A
    // particle with no lifetime gets rates of 0 instead of a division by zero, and update() drops
    // it in the same pass.
    const float inv = p.timeToLive > 0 ? 1.0f / p.timeToLive : 0.0f;
    p.deltaColor = Color4F((end.r - start.r) * inv, (end.g - start.g) * inv, (end.b - start.b) * inv,
                           (end.a - start.a) * inv);
    float startSize = std::max(0.0f, _startSize + _startSizeVar * rand11());
    p.size = startSize;
    if (_endSize == START_SIZE_EQUAL_TO_END_SIZE) {
        p.deltaSize = 0;
    } else {
        float endSize = std::max(0.0f, _endSize + _endSizeVar * rand11());
        p.deltaSize = (endSize - startSize) * inv;
    }
    float startSpin = _startSpin + _startSpinVar * rand11();
    float endSpin = _endSpin + _endSpinVar * rand11();
    p.rotation = startSpin;
    p.deltaRotation = (endSpin - startSpin) * inv;
    // pos is relative to the emitter. A free particle also notes where the emitter stood in the
    // world at its birth, which would be lost once the node moves.
    if (_positionType == PositionType::FREE) p.startPos = convertToWorldSpace(Vec2::ZERO);

    float a = degreesToRadians(_angle + _angleVar * rand11());
    if (_mode == Mode::GRAVITY) {
        float s = _speed + _speedVar * rand11();
        p.dir = Vec2(std::cos(a), std::sin(a)) * s;
        p.radialAccel = _radialAccel + _radialAccelVar * rand11();
        p.tangentialAccel = _tangentialAccel + _tangentialAccelVar * rand11();
        // Turns the particle along its flight direction at birth, with the sign reversed: straight
        // up (0, 1) gives -90. update() does not follow later bends in the path.
        if (_rotationIsDir) p.rotation = -radiansToDegrees(std::atan2(p.dir.y, p.dir.x));
    } else {
        float startRadius = _startRadius + _startRadiusVar * rand11();
        float endRadius = _endRadius + _endRadiusVar * rand11();
        p.radius = startRadius;
        // Compares the setting itself, because the value with variance added would rarely equal
        // the constant.
        p.deltaRadius = _endRadius == START_RADIUS_EQUAL_TO_END_RADIUS ? 0 : (endRadius - startRadius) * inv;
        p.angle = a;
        // Holds radians per second despite its name, because update() adds it to an angle in
        // radians.
        p.degreesPerSecond = degreesToRadians(_rotatePerSecond + _rotatePerSecondVar * rand11());
    }
    _particles.push_back(p);
}

void ParticleSystem::update(float dt) {
    // Written as !(dt >= 0) so that NaN is rejected along with negative steps.
    if (!(dt >= 0) || !std::isfinite(dt)) return;
    if (_active && _emissionRate > 0) {
        const float interval = 1.0f / _emissionRate;
        // Time is saved up and spent one interval at a time: at 100 per second, 0.025 s gives two
        // particles and leaves about 0.005 s for the next call. While the system is full no time
        // is added, so the wait is not paid back as a burst when places open up.
        if (!isFull()) _emitCounter += dt;
        while (!isFull() && _emitCounter > interval) {
            addParticle();
            _emitCounter -= interval;
        }
        _elapsed += dt;
        // Checked after emission, so even a duration of 0 allows one round of it.
        if (_duration != DURATION_INFINITY && _duration < _elapsed) stopSystem();
    } else if (_active && _duration != DURATION_INFINITY) {
        // With a rate of 0 the clock must still run, or a timed system would never end and never
        // be removed automatically.
        _elapsed += dt;
        if (_duration < _elapsed) stopSystem();
    }

    for (size_t i = 0; i < _particles.size();) {
        Particle& p = _particles[i];
        p.timeToLive -= dt;
        if (p.timeToLive <= 0) {
            // Fills the gap with the last particle, which avoids shifting the rest but changes
            // their order. i stays put, because the particle moved here has not been handled yet.
            p = _particles.back();
            _particles.pop_back();
            continue;
        }
        if (_mode == Mode::GRAVITY) {
            Vec2 radial;
            if (p.pos.x != 0 || p.pos.y != 0) radial = p.pos.getNormalized();
            // radial turned a quarter counterclockwise: (1, 0) becomes (0, 1).
            Vec2 tangential(-radial.y, radial.x);
            Vec2 accel = radial * p.radialAccel + tangential * p.tangentialAccel + _gravity;
            // Velocity changes before position, so the new speed already counts in this step: from
            // rest, a pull of -100 over 0.1 s gives a speed of -10 and a move of -1.
            p.dir += accel * dt;
            p.pos += p.dir * dt;
        } else {
            p.angle += p.degreesPerSecond * dt;
            p.radius += p.deltaRadius * dt;
            // The minus signs put angle 0 to the left of the emitter: a radius of 50 gives (-50,
            // 0).
            p.pos = Vec2(-std::cos(p.angle) * p.radius, -std::sin(p.angle) * p.radius);
        }
        p.color.r += p.deltaColor.r * dt;
        p.color.g += p.deltaColor.g * dt;
        p.color.b += p.deltaColor.b * dt;
        p.color.a += p.deltaColor.a * dt;
        // Rounding in the summed steps could carry a channel slightly outside 0..1.
        p.color = clampColor(p.color);
        p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        ++i;
    }

    // Waits until the last particle has died after emission ended. A system whose file failed to
    // load is off and empty, so with the flag set it is removed at its first update.
    if (!_active && _particles.empty() && _autoRemoveOnFinish && getParent()) {
        unscheduleUpdate();
        removeFromParent(); // may free this: nothing may follow
    }
}

} // namespace eng
