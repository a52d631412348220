// A particle system drawn as one textured, tinted quad per particle in a single batch.
#pragma once

#include <string>
#include <vector>

#include "engine/particles/ParticleSystem.h"
#include "engine/renderer/Renderer.h"

namespace eng {

class ParticleSystemQuad : public ParticleSystem {
public:
    // Never nullptr: an unreadable file gives an emitter that emits nothing (with a log line).
    static ParticleSystemQuad* create(const std::string& plistFile);
    static ParticleSystemQuad* createWithTotalParticles(int count);
    static ParticleSystemQuad* create();

    void draw(Renderer* renderer, const AffineTransform& transform) override;

private:
    std::vector<Vertex> _vertices;
    std::vector<uint16_t> _indices;
};

} // namespace eng
