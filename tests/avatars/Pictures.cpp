/*
 * Builds picture files as byte vectors, so that tests can shape each detail and then cut or patch
 * the result. GIFs go through giflib's encoder, whose output callback appends to the vector being
 * returned; colour maps are made, handed over and freed within that one call. PNGs go through the
 * engine's own writer and a short-lived temporary file, which is read back and removed.
 */
#include "Pictures.h"

#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "engine/base/Ref.h"
#include "engine/renderer/Image.h"

namespace avatartest {
namespace {

// giflib's write callback. UserData is the vector given to EGifOpen, and returning less than count
// would report a failed write.
int appendBytes(GifFileType* gif, const GifByteType* data, int count) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

// giflib wants power-of-two maps; the tail is padded with black.
ColorMapObject* makeMap(const std::vector<GifColour>& colours) {
    // A null map tells giflib that there is none. Otherwise the size doubles from 2 until the
    // colours fit: 3 colours give 4 entries, 256 stay 256.
    if (colours.empty()) return nullptr;
    int size = 2;
    while (size < static_cast<int>(colours.size()))
        size *= 2;
    std::vector<GifColorType> entries(static_cast<size_t>(size), GifColorType{0, 0, 0});
    for (size_t i = 0; i < colours.size(); ++i)
        entries[i] = GifColorType{colours[i].r, colours[i].g, colours[i].b};
    return GifMakeMapObject(size, entries.data());
}

} // namespace

GifFrame solidFrame(int left, int top, int width, int height, uint8_t index) {
    GifFrame f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    // The cast comes before the product, so the multiplication is done in size_t and not in int.
    f.indices.assign(static_cast<size_t>(width) * height, index);
    return f;
}

std::vector<uint8_t> gifFile(const GifLayout& layout) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendBytes, &error);
    if (!gif) return {};
    ColorMapObject* global = makeMap(layout.globalMap);
    // giflib copies the maps it is given, so this function still owns global and each local and
    // frees them itself.
    EGifPutScreenDesc(gif, layout.screenWidth, layout.screenHeight, 8, 0, global);
    for (const GifFrame& f : layout.frames) {
        ColorMapObject* local = makeMap(f.localMap);
        // The encoder drops its copy of the previous frame's local map without freeing it.
        if (gif->Image.ColorMap) {
            GifFreeMapObject(gif->Image.ColorMap);
            gif->Image.ColorMap = nullptr;
        }
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local);
        std::vector<GifPixelType> row(static_cast<size_t>(f.width));
        auto put = [&](int y) {
            // EGifPutLine takes a writable pointer while the frame is const, so each row is copied
            // first. The frame's indices must hold width * height entries.
            std::memcpy(row.data(), f.indices.data() + static_cast<size_t>(y) * f.width, row.size());
            EGifPutLine(gif, row.data(), f.width);
        };
        if (f.interlace) {
            // The encoder only flags the image as interlaced and writes rows in the order they
            // come, so the four passes are made here. A height of 10 gives 0, 8, then 4, then 2,
            // 6, then 1, 3, 5, 7, 9.
            const int offsets[4] = {0, 4, 2, 1}, jumps[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = offsets[pass]; y < f.height; y += jumps[pass])
                    put(y);
        } else {
            for (int y = 0; y < f.height; ++y)
                put(y);
        }
        GifFreeMapObject(local);
    }
    // The loop frees a frame's map only when the next frame begins, so the last one is still held
    // here.
    if (gif->Image.ColorMap) {
        GifFreeMapObject(gif->Image.ColorMap);
        gif->Image.ColorMap = nullptr;
    }
    // Closing writes the trailer through appendBytes, so it must come before out is returned.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(global);
    return out;
}

std::vector<uint8_t> pngFile(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = 255;
    }
    eng::Image* image = eng::Image::create();
    image->initWithPixels(std::move(rgba), width, height);
    // The process ID and this counter keep names apart between test processes and between calls.
    static int serial = 0;
    const std::string path =
        "/tmp/avatar-test-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".png";
    image->saveToFile(path);
    std::vector<uint8_t> bytes = readFile(path);
    std::remove(path.c_str());
    return bytes;
}

std::vector<uint8_t> readFile(const std::string& path) {
    // A file that does not open yields an empty vector, not an error; callers check the size where
    // it matters.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace avatartest
