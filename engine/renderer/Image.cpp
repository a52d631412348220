/*
 * Fills an image with RGBA pixels from a file, encoded bytes or raw data, then looks them up or
 * saves them. Both encoded ways in go through the static decode, which checks the input before the
 * codec runs and the size after it. Pixels and size are set together on success, because the pixel
 * lookup relies on width * height * 4 bytes being there.
 */
#include "engine/renderer/Image.h"

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/ImageCodec.h"

namespace eng {

Image* Image::create() {
    auto* i = new Image();
    i->autorelease();
    return i;
}

bool Image::decode(const uint8_t* data, size_t length, std::vector<uint8_t>& rgba, int& width, int& height,
                   std::string& error, Format format) {
    rgba.clear();
    width = height = 0;
    // An empty file arrives here with length 0 and possibly a null pointer; the codec expects at
    // least 8 bytes.
    if (!data || length < 8) {
        error = "too short to be a picture";
        return false;
    }
    bool ok = codec::decode(data, length, rgba, width, height, error, format);
    if (ok && (width <= 0 || height <= 0)) {
        error = "empty picture";
        ok = false;
    }
    if (!ok) rgba.clear();
    return ok;
}

bool Image::initWithImageFile(const std::string& path) {
    std::string full = FileUtils::getInstance()->fullPathForFilename(path);
    if (full.empty()) {
        log(Warn, "Image", "no file \"%s\"", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes = FileUtils::getInstance()->getDataFromFile(full);
    std::string error;
    // Decodes straight into the members, so a file that is found but does not decode also clears
    // the pixels held before. A missing file returned earlier and left them alone.
    if (!decode(bytes.data(), bytes.size(), _pixels, _width, _height, error)) {
        log(Warn, "Image", "cannot decode \"%s\": %s", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

bool Image::initWithImageData(const uint8_t* data, size_t length, Format format) {
    std::string error;
    if (!decode(data, length, _pixels, _width, _height, error, format)) {
        log(Warn, "Image", "cannot decode %zu bytes: %s", length, error.c_str());
        return false;
    }
    return true;
}

bool Image::initWithRawData(const uint8_t* data, size_t length, int width, int height) {
    // The cast makes the whole product size_t, so large sizes do not overflow int.
    if (!data || width <= 0 || height <= 0 || length < static_cast<size_t>(width) * height * 4) {
        log(Warn, "Image", "raw data of %zu bytes does not hold %d x %d pixels", length, width, height);
        return false;
    }
    _pixels.assign(data, data + static_cast<size_t>(width) * height * 4);
    _width = width;
    _height = height;
    return true;
}

bool Image::initWithPixels(std::vector<uint8_t> rgba, int width, int height) {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) return false;
    // Cuts surplus bytes so that the data length matches the size: 10 x 10 pixels given as 500
    // bytes keep 400.
    rgba.resize(static_cast<size_t>(width) * height * 4);
    _pixels = std::move(rgba);
    _width = width;
    _height = height;
    return true;
}

uint32_t Image::getPixelRGBA(int x, int y) const {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return 0;
    // In a picture 4 wide, (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
    const uint8_t* p = _pixels.data() + (static_cast<size_t>(y) * _width + x) * 4;
    // Red goes into the top byte and alpha into the lowest, whatever the machine's byte order:
    // 255, 128, 0, 255 gives 0xFF8000FF.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool Image::saveToFile(const std::string& path) const {
    if (_pixels.empty()) {
        log(Warn, "Image", "nothing to save to \"%s\"", path.c_str());
        return false;
    }
    std::string error;
    if (!codec::writePng(path, _pixels, _width, _height, error)) {
        log(Error, "Image", "cannot save \"%s\": %s", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

} // namespace eng
