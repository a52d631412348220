// Shared set-up of the drawing tests: the fixture pictures on the search path, empty caches, and
// helpers that draw nodes into an off-screen target and look at the pixels.
#pragma once

#include <string>

#include "support/EngineFixture.h"

namespace drawtest {

class DrawFixture : public test::EngineFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    static std::string dataPath(const std::string& name);
    // Draws `node` into a fresh w x h target cleared to `clear`; the image has rows top first.
    eng::Image* render(eng::Node* node, int w, int h, const eng::Color4B& clear = eng::Color4B(0, 0, 0, 0));
    // Steps frames (with a 1 ms pause each) until the texture cache has delivered all, at most ~2 s.
    bool waitForAsync();
};

struct RGBA {
    int r, g, b, a;
};
RGBA pixel(const eng::Image* img, int x, int y);
// Largest channel difference.
int diff(const RGBA& p, const RGBA& q);

} // namespace drawtest
