/*
 * Resets the engine's shared singletons around each drawing test and turns a node into pixels a
 * test can compare. SetUp puts the test pictures and the temporary directory on the search path,
 * and TearDown empties the shared caches so that one test's pictures do not reach the next.
 */
#include "DrawFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace drawtest {

using namespace eng;

void DrawFixture::SetUp() {
    EngineFixture::SetUp();
    FileUtils::getInstance()->setSearchPaths({std::string(FISH_TEST_DATA_DIR) + "/draw/", tempDir()});
}

void DrawFixture::TearDown() {
    TextureCache::getInstance()->unbindAllImageAsync();
    // Loads still pending must finish before the caches they deliver to are emptied.
    waitForAsync();
    AnimationCache::destroyInstance();
    SpriteFrameCache::destroyInstance();
    TextureCache::getInstance()->removeAllTextures();
    TextInput::getInstance()->detach(TextInput::getInstance()->getDelegate());
    EngineFixture::TearDown();
}

std::string DrawFixture::dataPath(const std::string& name) {
    return std::string(FISH_TEST_DATA_DIR) + "/draw/" + name;
}

Image* DrawFixture::render(Node* node, int w, int h, const Color4B& clear) {
    RenderTexture* rt = RenderTexture::create(w, h);
    if (!rt) return nullptr;
    rt->beginWithClear(clear.r / 255.f, clear.g / 255.f, clear.b / 255.f, clear.a / 255.f);
    rt->drawNode(node);
    rt->end();
    return rt->newImage();
}

bool DrawFixture::waitForAsync() {
    // The bound only ends a hang: a loaded machine decodes slowly, never wrongly.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (TextureCache::getInstance()->pendingAsyncCount() > 0 &&
           std::chrono::steady_clock::now() < giveUp) {
        // The short pause leaves the decoding threads time to work; the step then runs a frame
        // with no time added.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        step(0);
    }
    return TextureCache::getInstance()->pendingAsyncCount() == 0;
}

RGBA pixel(const Image* img, int x, int y) {
    uint32_t p = img->getPixelRGBA(x, y);
    // Red is the top byte: 0xFF000080 becomes r 255, a 128.
    return RGBA{int(p >> 24), int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
}

int diff(const RGBA& p, const RGBA& q) {
    return std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
}

} // namespace drawtest
