// Decoded pictures in memory: RGBA8888, 4 bytes per pixel, rows top first. Decodes PNG and JPEG (and
// what else SDL_image knows) from files or memory, takes raw RGBA, and writes PNG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Ref.h"

namespace eng {

class Image : public Ref {
public:
    // What the bytes are said to be. Any lets SDL_image guess from the content (files of the art
    // folder); bytes from outside name their format so that no other loader ever sees them.
    enum class Format { Any, PNG, JPEG };

    Image() = default;
    // Autoreleased empty image; one of the init functions fills it.
    static Image* create();

    // Through the search paths. False (with a log line) for a missing or undecodable file.
    bool initWithImageFile(const std::string& path);
    // Encoded bytes (PNG, JPEG, ...). False (with a log line) when they do not decode.
    bool initWithImageData(const uint8_t* data, size_t length, Format format = Format::Any);
    // Raw RGBA8888 pixels, rows top first; `length` must be at least width * height * 4.
    bool initWithRawData(const uint8_t* data, size_t length, int width, int height);
    // Takes ownership of ready pixels (used by decoders and render targets).
    bool initWithPixels(std::vector<uint8_t> rgba, int width, int height);

    const uint8_t* getData() const { return _pixels.data(); }
    size_t getDataLen() const { return _pixels.size(); }
    const std::vector<uint8_t>& getPixels() const { return _pixels; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    bool hasAlpha() const { return true; }
    bool isEmpty() const { return _pixels.empty(); }
    // The pixel at (x, y), y counted from the top row; transparent black outside.
    uint32_t getPixelRGBA(int x, int y) const;

    // Writes a PNG (the only format written). False with a log line on failure.
    bool saveToFile(const std::string& path) const;

    // Decodes without creating a Ref (safe on worker threads). Empty on failure; `error` says why.
    static bool decode(const uint8_t* data, size_t length, std::vector<uint8_t>& rgba, int& width,
                       int& height, std::string& error, Format format = Format::Any);

private:
    std::vector<uint8_t> _pixels;
    int _width = 0, _height = 0;
};

} // namespace eng
