#include "engine/2d/RenderTexture.h"

#include "engine/2d/Sprite.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"

namespace eng {

struct RenderTexture::Impl {
    Texture2D* texture = nullptr;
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
    if (_impl && _impl->texture) _impl->texture->release();
}
bool RenderTexture::initWithSize(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    _impl = std::make_unique<Impl>();
    _width = width;
    _height = height;
    _impl->texture = new Texture2D();
    _impl->texture->initWithPixels(std::vector<uint8_t>(static_cast<size_t>(width) * height * 4, 0), width,
                                   height);
    _sprite = Sprite::createWithTexture(_impl->texture);
    _sprite->retain();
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
    _begun = false;
}
void RenderTexture::clear(float r, float g, float b, float a) {
    (void)r, (void)g, (void)b, (void)a;
}
void RenderTexture::drawNode(Node* node) {
    (void)node;
}
Renderer* RenderTexture::getRenderer() const {
    return nullptr;
}
Image* RenderTexture::newImage(bool flipImage) {
    (void)flipImage;
    Image* i = Image::create();
    i->initWithPixels(_impl->texture->getPixels(), _width, _height);
    return i;
}
bool RenderTexture::saveToFile(const std::string& path) {
    return newImage(true)->saveToFile(path);
}
Texture2D* RenderTexture::getTexture() const {
    return _impl->texture;
}
void RenderTexture::visit(Renderer* renderer, const AffineTransform& parentTransform, bool parentDirty) {
    Node::visit(renderer, parentTransform, parentDirty);
}

} // namespace eng
