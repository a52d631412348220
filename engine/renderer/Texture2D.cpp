/*
 * Fills a texture with RGBA pixels and decides when its memory may go. The init methods check
 * their input and end in updatePixels, which stores the pixels, raises the version and forgets the
 * source file. A loader must therefore call setSourceFile after the pixels are in. From then on
 * releasePixels can empty the buffer and getPixels fills it again from the file, without touching
 * the version because the content is the same.
 */
#include "engine/renderer/Texture2D.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Image.h"

namespace eng {

namespace {
std::atomic<unsigned int> s_nextName{1};
// Built on first use, so registering works even while other static objects are still being
// constructed.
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
    // Removes each entry equal to `o`, so one call undoes repeated registrations, and an unknown
    // observer changes nothing.
    v.erase(std::remove(v.begin(), v.end(), o), v.end());
}

Texture2D* Texture2D::createWithImage(Image* image) {
    auto* t = new Texture2D();
    if (!t->initWithImage(image)) {
        delete t;
        return nullptr;
    }
    // The caller gets no reference of its own and must retain the texture to keep it past the
    // autorelease pool.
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
    // Copies just the bytes the picture needs: 2 x 2 pixels take 16, so the last 4 of a 20-byte
    // buffer are ignored.
    return initWithPixels(std::vector<uint8_t>(p, p + static_cast<size_t>(pixelsWide) * pixelsHigh * 4),
                          pixelsWide, pixelsHigh);
}

bool Texture2D::initWithPixels(std::vector<uint8_t> rgba, int width, int height) {
    // A refused buffer leaves the old pixels, size and version as they were.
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
    // The file no longer matches these pixels. Keeping its name would let releasePixels throw away
    // the only copy and getPixels bring back the old picture.
    _sourceFile.clear();
    _unreadable = false;
    ++_version;
}

const std::vector<uint8_t>& Texture2D::getPixels() const {
    if (!_pixels.empty() || _sourceFile.empty() || _unreadable) return _pixels;
    std::vector<uint8_t> bytes = FileUtils::getInstance()->getDataFromFile(_sourceFile);
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    std::string error;
    if (!Image::decode(bytes.data(), bytes.size(), rgba, w, h, error)) {
        log(Warn, "Texture2D", "cannot decode \"%s\" again: %s", _sourceFile.c_str(), error.c_str());
    } else if (w != _width || h != _height) {
        log(Warn, "Texture2D", "\"%s\" is %d x %d now, not %d x %d", _sourceFile.c_str(), w, h, _width,
            _height);
    } else {
        // Only a picture of the remembered size is accepted, since layout and texture coordinates
        // already rely on it.
        _pixels = std::move(rgba);
        return _pixels;
    }
    // Said once: every draw would ask again.
    _unreadable = true;
    return _pixels;
}

bool Texture2D::releasePixels() const {
    if (_sourceFile.empty() || _pixels.empty()) return false;
    // swap, not clear: the memory goes back now.
    std::vector<uint8_t>().swap(_pixels);
    return true;
}

} // namespace eng
