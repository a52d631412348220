/*
 * Builds the geometry for an emitter whose particles the base class keeps. Each draw turns the
 * particle list into four vertices and six indices per particle, written into member vectors whose
 * storage is reused between calls, and passes them to the renderer in a single call. The factories
 * return autoreleased emitters, so a caller that keeps one has to retain it or give it a parent.
 */
#include "engine/particles/ParticleSystemQuad.h"

#include <cmath>

#include "engine/renderer/Texture2D.h"

namespace eng {

ParticleSystemQuad* ParticleSystemQuad::create(const std::string& plistFile) {
    auto* p = new ParticleSystemQuad();
    p->initWithFile(plistFile); // an unreadable file leaves an inert emitter
    p->autorelease();
    return p;
}

ParticleSystemQuad* ParticleSystemQuad::createWithTotalParticles(int count) {
    auto* p = new ParticleSystemQuad();
    p->initWithTotalParticles(count);
    p->autorelease();
    return p;
}

ParticleSystemQuad* ParticleSystemQuad::create() {
    return createWithTotalParticles(0);
}

void ParticleSystemQuad::draw(Renderer* renderer, const AffineTransform& transform) {
    if (!renderer || _particles.empty()) return;
    // Indices are 16-bit: one batch holds at most 16383 quads.
    const size_t count = std::min<size_t>(_particles.size(), 16383);
    _vertices.resize(count * 4);
    _indices.resize(count * 6);
    const float opacity = getDisplayedOpacity() / 255.0f;
    const bool free = _positionType == PositionType::FREE;
    // Free particles live in world space; the others in the emitter's own space.
    const AffineTransform& drawTransform = free ? AffineTransform::IDENTITY : transform;
    // Paired by index with the corners in local below: with y up, the bottom-left corner gets v =
    // 1 and the top-left v = 0.
    const Vec2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (size_t i = 0; i < count; ++i) {
        const Particle& p = _particles[i];
        Vec2 centre = free ? p.startPos + p.pos : p.pos;
        float h = p.size / 2;
        // Negated because the formula below turns counter-clockwise for positive angles with y up,
        // while a positive rotation should turn clockwise.
        float rad = -degreesToRadians(p.rotation);
        float c = std::cos(rad), s = std::sin(rad);
        const Vec2 local[4] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
        // Adding 0.5 rounds to the nearest step: 0.5 * 255 + 0.5 gives 128. Node opacity scales
        // alpha only.
        Color4B col(static_cast<uint8_t>(p.color.r * 255 + 0.5f),
                    static_cast<uint8_t>(p.color.g * 255 + 0.5f),
                    static_cast<uint8_t>(p.color.b * 255 + 0.5f),
                    static_cast<uint8_t>(p.color.a * opacity * 255 + 0.5f));
        for (int k = 0; k < 4; ++k) {
            Vertex& v = _vertices[i * 4 + static_cast<size_t>(k)];
            v.pos =
                Vec2(centre.x + local[k].x * c - local[k].y * s, centre.y + local[k].x * s + local[k].y * c);
            v.color = col;
            v.uv = uvs[k];
        }
        // The last possible quad, i = 16382, starts at 65528 and ends at 65531, which still fits
        // 16 bits.
        const auto base = static_cast<uint16_t>(i * 4);
        uint16_t* idx = &_indices[i * 6];
        idx[0] = base;
        idx[1] = static_cast<uint16_t>(base + 1);
        idx[2] = static_cast<uint16_t>(base + 2);
        idx[3] = base;
        idx[4] = static_cast<uint16_t>(base + 2);
        idx[5] = static_cast<uint16_t>(base + 3);
    }
    renderer->drawTriangles(drawTransform, _texture, _vertices.data(), _vertices.size(), _indices.data(),
                            _indices.size(), _blend);
}

} // namespace eng
