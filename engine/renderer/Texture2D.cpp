#include "engine/renderer/Texture2D.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/renderer/Image.h"

namespace eng {

namespace {
std::atomic<unsigned int> s_nextName{1};
std::vector<Texture2D::Observer*>& observers() {
    static std::vector<Texture2D::Observer*> o;
    return o;
}
} // namespace

Texture2D::Texture2D() : _name(s_nextName++) {}

Texture2D::~Texture2D() {
    // Copy: an observer may unregister while being told.
    auto list = observers();
    for (Observer* o : list)
        o->textureDestroyed(_name);
}

void Texture2D::addObserver(Observer* o) {
    observers().push_back(o);
}
void Texture2D::removeObserver(Observer* o) {
    auto& v = observers();
    v.erase(std::remove(v.begin(), v.end(), o), v.end());
}

Texture2D* Texture2D::createWithImage(Image* image) {
    auto* t = new Texture2D();
    if (!t->initWithImage(image)) {
        delete t;
        return nullptr;
    }
    t->autorelease();
    return t;
}

bool Texture2D::initWithImage(Image* image) {
    if (!image || image->isEmpty()) {
        log(Warn, "Texture2D", "no image to make a texture of");
        return false;
    }
    return initWithPixels(image->getPixels(), image->getWidth(), image->getHeight());
}

bool Texture2D::initWithData(const void* data, size_t length, PixelFormat format, int pixelsWide,
                             int pixelsHigh, const Size& contentSize) {
    (void)contentSize;
    if (format != PixelFormat::RGBA8888 || !data || pixelsWide <= 0 || pixelsHigh <= 0 ||
        length < static_cast<size_t>(pixelsWide) * pixelsHigh * 4) {
        log(Warn, "Texture2D", "%zu bytes do not hold %d x %d RGBA pixels", length, pixelsWide, pixelsHigh);
        return false;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    return initWithPixels(std::vector<uint8_t>(p, p + static_cast<size_t>(pixelsWide) * pixelsHigh * 4),
                          pixelsWide, pixelsHigh);
}

bool Texture2D::initWithPixels(std::vector<uint8_t> rgba, int width, int height) {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) {
        log(Warn, "Texture2D", "%zu bytes do not hold %d x %d RGBA pixels", rgba.size(), width, height);
        return false;
    }
    updatePixels(std::move(rgba), width, height);
    return true;
}

void Texture2D::updatePixels(std::vector<uint8_t> rgba, int width, int height) {
    rgba.resize(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0) * 4);
    _pixels = std::move(rgba);
    _width = width;
    _height = height;
    ++_version;
}

} // namespace eng
