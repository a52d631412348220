#include "engine/renderer/Image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <mutex>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/SdlSurfaces.h"

namespace eng {

std::mutex& sdlSurfaceMutex() {
    static std::mutex m;
    return m;
}

namespace {

// SDL_image keeps global state for its loaders; its init is not thread-safe.
void initImageLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG); });
}

// Copies any surface into tightly packed RGBA8888 rows, top first. Pixels of a direct colour format
// go straight into the rows; only palette pictures and those with a colour key (which a plain pixel
// copy would not make transparent) take a converted surface on the way.
bool surfaceToRGBA(SDL_Surface* src, std::vector<uint8_t>& rgba, int& width, int& height,
                   std::string& error) {
    width = src->w;
    height = src->h;
    if (!SDL_ISPIXELFORMAT_INDEXED(src->format->format) && !SDL_HasColorKey(src)) {
        rgba.resize(static_cast<size_t>(width) * height * 4);
        SDL_LockSurface(src);
        int rc = SDL_ConvertPixels(width, height, src->format->format, src->pixels, src->pitch,
                                   SDL_PIXELFORMAT_RGBA32, rgba.data(), width * 4);
        SDL_UnlockSurface(src);
        if (rc == 0) return true;
        rgba.clear();
    }
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_RGBA32, 0);
    if (!conv) {
        error = SDL_GetError();
        return false;
    }
    rgba.resize(static_cast<size_t>(width) * height * 4);
    SDL_LockSurface(conv);
    for (int y = 0; y < height; ++y)
        std::memcpy(rgba.data() + static_cast<size_t>(y) * width * 4,
                    static_cast<const uint8_t*>(conv->pixels) + static_cast<size_t>(y) * conv->pitch,
                    static_cast<size_t>(width) * 4);
    SDL_UnlockSurface(conv);
    SDL_FreeSurface(conv);
    return true;
}

} // namespace

Image* Image::create() {
    auto* i = new Image();
    i->autorelease();
    return i;
}

bool Image::decode(const uint8_t* data, size_t length, std::vector<uint8_t>& rgba, int& width, int& height,
                   std::string& error, Format format) {
    rgba.clear();
    width = height = 0;
    if (!data || length < 8) {
        error = "too short to be a picture";
        return false;
    }
    initImageLibrary();
    std::lock_guard<std::mutex> lock(sdlSurfaceMutex());
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(length));
    if (!rw) {
        error = SDL_GetError();
        return false;
    }
    SDL_Surface* s = nullptr;
    switch (format) {
    case Format::PNG:
        s = IMG_LoadPNG_RW(rw);
        SDL_RWclose(rw);
        break;
    case Format::JPEG:
        s = IMG_LoadJPG_RW(rw);
        SDL_RWclose(rw);
        break;
    case Format::Any:
        s = IMG_Load_RW(rw, 1);
        break;
    }
    if (!s) {
        error = IMG_GetError();
        return false;
    }
    bool ok = surfaceToRGBA(s, rgba, width, height, error);
    SDL_FreeSurface(s);
    if (ok && (width <= 0 || height <= 0)) {
        error = "empty picture";
        ok = false;
    }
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
    rgba.resize(static_cast<size_t>(width) * height * 4);
    _pixels = std::move(rgba);
    _width = width;
    _height = height;
    return true;
}

uint32_t Image::getPixelRGBA(int x, int y) const {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return 0;
    const uint8_t* p = _pixels.data() + (static_cast<size_t>(y) * _width + x) * 4;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool Image::saveToFile(const std::string& path) const {
    if (_pixels.empty()) {
        log(Warn, "Image", "nothing to save to \"%s\"", path.c_str());
        return false;
    }
    initImageLibrary();
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(_pixels.data()), _width, _height,
                                                        32, _width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        log(Error, "Image", "cannot save \"%s\": %s", path.c_str(), SDL_GetError());
        return false;
    }
    int rc = IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    if (rc != 0) {
        log(Error, "Image", "cannot save \"%s\": %s", path.c_str(), IMG_GetError());
        return false;
    }
    return true;
}

} // namespace eng
