/*
 * Keeps a pixel buffer in memory, lets nodes draw into it through the software renderer, and shows
 * the result with a sprite. Drawing changes only the buffer; end() converts it to RGBA and copies
 * it into the texture the sprite uses, so the screen lags behind until then. Reading back through
 * newImage() takes the buffer itself and needs no end(). Most calls do nothing or return null
 * until initWithSize() has succeeded.
 */
#include "engine/2d/RenderTexture.h"

#include <cstring>

#include "engine/2d/Sprite.h"

#include "engine/backend/SoftRenderer.h"
#include "engine/base/Log.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"

namespace eng {

// The software rasteriser on pixels of its own (0xAARRGGBB words): no display, no GPU, pixels always
// at hand.
struct RenderTexture::Impl {
    // The renderer holds a raw pointer into this vector, so it must not be resized once the
    // renderer exists.
    std::vector<uint32_t> surface;
    int width = 0, height = 0;
    std::unique_ptr<SoftRenderer> renderer;
    Texture2D* texture = nullptr;

    ~Impl() {
        renderer.reset();
        if (texture) texture->release();
    }
    // The rows (top first) as RGBA8888.
    std::vector<uint8_t> pixels() const { return SoftRenderer::toRGBA(surface.data(), surface.size()); }
};

RenderTexture* RenderTexture::create(int width, int height) {
    auto* r = new RenderTexture();
    if (!r->initWithSize(width, height)) {
        delete r;
        return nullptr;
    }
    r->autorelease();
    return r;
}

RenderTexture::~RenderTexture() {
    if (_sprite) _sprite->release();
}

bool RenderTexture::initWithSize(int width, int height) {
    // The upper limit keeps the buffer at 8192 * 8192 * 4 bytes, 256 MiB, at most.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        log(Warn, "RenderTexture", "a %d x %d target is not possible", width, height);
        return false;
    }
    auto impl = std::make_unique<Impl>();
    impl->surface.assign(static_cast<size_t>(width) * height, 0);
    impl->width = width;
    impl->height = height;
    // The last argument is the row stride in bytes: a target 100 pixels wide has rows of 400.
    impl->renderer = std::make_unique<SoftRenderer>(impl->surface.data(), width, height, width * 4);
    impl->renderer->clear(Color4B(0, 0, 0, 0));
    impl->texture = new Texture2D();
    impl->texture->initWithPixels(impl->pixels(), width, height);
    _impl = std::move(impl);
    _width = width;
    _height = height;
    _sprite = Sprite::createWithTexture(_impl->texture);
    // This reference is the one the destructor releases.
    _sprite->retain();
    _sprite->setAnchorPoint(Vec2());
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Size(static_cast<float>(width), static_cast<float>(height)));
    return true;
}

void RenderTexture::begin() {
    _begun = true;
}

void RenderTexture::beginWithClear(float r, float g, float b, float a) {
    begin();
    clear(r, g, b, a);
}

void RenderTexture::end() {
    if (!_impl) return;
    _begun = false;
    _impl->texture->updatePixels(_impl->pixels(), _width, _height);
}

// Components are clamped, then rounded to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. Outside
// begin/end the texture is updated at once through end(); inside, that waits for the caller's
// end().
void RenderTexture::clear(float r, float g, float b, float a) {
    if (!_impl) return;
    auto u = [](float v) { return static_cast<uint8_t>(clampf(v, 0, 1) * 255.f + 0.5f); };
    _impl->renderer->clear(Color4B(u(r), u(g), u(b), u(a)));
    if (!_begun) end();
}

void RenderTexture::drawNode(Node* node) {
    if (!_impl || !node) return;
    if (!_begun) log(Warn, "RenderTexture", "drawNode outside begin/end");
    // The identity parent leaves out the node's ancestors, so only its own transform places it in
    // the target.
    node->visit(_impl->renderer.get(), AffineTransform::IDENTITY, true);
}

Renderer* RenderTexture::getRenderer() const {
    return _begun && _impl ? _impl->renderer.get() : nullptr;
}

Image* RenderTexture::newImage(bool flipImage) {
    if (!_impl) return nullptr;
    std::vector<uint8_t> px = _impl->pixels();
    if (!flipImage) {
        size_t row = static_cast<size_t>(_width) * 4;
        std::vector<uint8_t> tmp(row);
        // Swaps rows from both ends towards the middle; with height 5, rows 0 and 4 then 1 and 3
        // trade places, and row 2 stays.
        for (int y = 0; y < _height / 2; ++y) {
            uint8_t* a = px.data() + row * y;
            uint8_t* b = px.data() + row * (_height - 1 - y);
            std::memcpy(tmp.data(), a, row);
            std::memcpy(a, b, row);
            std::memcpy(b, tmp.data(), row);
        }
    }
    Image* img = Image::create();
    img->initWithPixels(std::move(px), _width, _height);
    return img;
}

bool RenderTexture::saveToFile(const std::string& path) {
    Image* img = newImage(true);
    return img && img->saveToFile(path);
}

Texture2D* RenderTexture::getTexture() const {
    return _impl ? _impl->texture : nullptr;
}

void RenderTexture::visit(Renderer* renderer, const AffineTransform& parentTransform, bool parentDirty) {
    if (!_visible) return;
    if (renderer && _sprite) {
        // The sprite is not added as a child here, so it is visited by hand with this node's
        // transform applied, ahead of Node::visit().
        AffineTransform world = parentTransform * getNodeToParentTransform();
        _sprite->visit(renderer, world, parentDirty);
    }
    Node::visit(renderer, parentTransform, parentDirty);
}

} // namespace eng
