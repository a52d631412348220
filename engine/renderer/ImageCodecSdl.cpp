// Pictures decoded and written by SDL_image (the desktop; the page has its own codec).
#include "engine/renderer/ImageCodec.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <mutex>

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

namespace codec {

bool decode(const uint8_t* data, size_t length, std::vector<uint8_t>& rgba, int& width, int& height,
            std::string& error, Image::Format format) {
    initImageLibrary();
    std::lock_guard<std::mutex> lock(sdlSurfaceMutex());
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(length));
    if (!rw) {
        error = SDL_GetError();
        return false;
    }
    SDL_Surface* s = nullptr;
    switch (format) {
    case Image::Format::PNG:
        s = IMG_LoadPNG_RW(rw);
        SDL_RWclose(rw);
        break;
    case Image::Format::JPEG:
        s = IMG_LoadJPG_RW(rw);
        SDL_RWclose(rw);
        break;
    case Image::Format::Any:
        s = IMG_Load_RW(rw, 1);
        break;
    }
    if (!s) {
        error = IMG_GetError();
        return false;
    }
    bool ok = surfaceToRGBA(s, rgba, width, height, error);
    SDL_FreeSurface(s);
    return ok;
}

bool writePng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height,
              std::string& error) {
    initImageLibrary();
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba.data()), width, height, 32,
                                                        width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        error = SDL_GetError();
        return false;
    }
    int rc = IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    if (rc != 0) {
        error = IMG_GetError();
        return false;
    }
    return true;
}

} // namespace codec

} // namespace eng
