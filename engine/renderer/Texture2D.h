// A picture ready to draw: its size, and its decoded pixels (RGBA8888, rows top first) for the backends
// to take. Drawing backends upload lazily: they compare the texture's version with what they uploaded
// and hear about destroyed textures through observers. A picture decoded from a file lets its pixels go
// once a backend holds what it draws from (the size stays, which is all the null backend and the
// layout need) and decodes the file again when they are asked for; pictures with no file behind them
// (render targets, labels, pictures from memory) keep theirs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace eng {

class Image;

enum class PixelFormat { RGBA8888 };

class Texture2D : public Ref {
public:
    Texture2D();
    ~Texture2D() override;
    // Autoreleased texture from an image, or nullptr for an empty image.
    static Texture2D* createWithImage(Image* image);

    bool initWithImage(Image* image);
    // Raw pixels of the given format; `contentSize` is informative (points = pixels here).
    bool initWithData(const void* data, size_t length, PixelFormat format, int pixelsWide, int pixelsHigh,
                      const Size& contentSize);
    bool initWithPixels(std::vector<uint8_t> rgba, int width, int height);
    // New content (render targets): bumps the version so that backends upload again.
    void updatePixels(std::vector<uint8_t> rgba, int width, int height);

    int getPixelsWide() const { return _width; }
    int getPixelsHigh() const { return _height; }
    Size getContentSize() const { return Size(static_cast<float>(_width), static_cast<float>(_height)); }
    Size getContentSizeInPixels() const { return getContentSize(); }
    // A number unique to this texture for the life of the process (printed in load logs).
    unsigned int getName() const { return _name; }
    // The cache key (full path) when the texture came from a file, else "".
    const std::string& getPath() const { return _path; }
    void setPath(const std::string& p) { _path = p; }

    // The pixels, decoded from the source file again when they were let go (empty, with a log line,
    // when that fails). The reference holds until the texture is next drawn or changed.
    const std::vector<uint8_t>& getPixels() const;
    uint32_t getVersion() const { return _version; }
    // The file (full path) that decodes to these pixels, or "" (new pixels forget it).
    void setSourceFile(const std::string& fullPath) { _sourceFile = fullPath; }
    const std::string& getSourceFile() const { return _sourceFile; }
    // Whether the pixels are decoded in memory now.
    bool hasPixelsInMemory() const { return !_pixels.empty(); }
    // For backends that hold their own copy of this version: a texture with a source file frees its
    // decoded pixels; any other keeps them. Returns whether they went.
    bool releasePixels() const;

    // Smooth (linear) sampling is the default; aliased picks the nearest texel (digit pictures).
    void setAntiAliasTexParameters() { _smooth = true; }
    void setAliasTexParameters() { _smooth = false; }
    bool isSmooth() const { return _smooth; }

    // Backends that cache uploads register here to drop them when a texture goes away. Main thread.
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void textureDestroyed(unsigned int name) = 0;
    };
    static void addObserver(Observer* o);
    static void removeObserver(Observer* o);

private:
    // A cache of the source file's pixels when there is one; else the only copy.
    mutable std::vector<uint8_t> _pixels;
    std::string _sourceFile;
    mutable bool _unreadable = false; // the source file failed to decode again
    int _width = 0, _height = 0;
    unsigned int _name;
    uint32_t _version = 1;
    bool _smooth = true;
    std::string _path;
};

} // namespace eng
