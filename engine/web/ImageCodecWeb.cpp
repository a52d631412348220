// Pictures in the page: PNG and JPEG decoded by stb_image (Debian's stb headers), PNG written by
// stb_image_write (screenshots into the page's files). Only those two formats are ever read.
#include "engine/renderer/ImageCodec.h"

#include <cstdio>
#include <cstring>

#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Weverything"
#include <stb_image.h>
#include <stb_image_write.h>
#pragma clang diagnostic pop

namespace eng {

namespace {

// The length is tested before the bytes, so input shorter than the signature is turned down
// without being read; the JPEG test below keeps the same order.
bool isPng(const uint8_t* d, size_t n) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return n >= 8 && std::memcmp(d, sig, 8) == 0;
}

bool isJpeg(const uint8_t* d, size_t n) {
    return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF;
}

} // namespace

namespace codec {

// A caller that names PNG or JPEG gets that format or a failure; with another `format` value
// either signature will do. The outputs are written only after a successful decode, so on failure
// `rgba`, `width` and `height` keep what they held.
bool decode(const uint8_t* data, size_t length, std::vector<uint8_t>& rgba, int& width, int& height,
            std::string& error, Image::Format format) {
    const bool png = isPng(data, length), jpeg = isJpeg(data, length);
    if ((format == Image::Format::PNG && !png) || (format == Image::Format::JPEG && !jpeg) ||
        (!png && !jpeg)) {
        error = "not a PNG or JPEG picture";
        return false;
    }
    // stb_image takes the length as an int, and 0x7FFFFFFF is the largest one: a longer input
    // would turn negative in the cast below.
    if (length > 0x7FFFFFFF) {
        error = "too large";
        return false;
    }
    int w = 0, h = 0, channels = 0;
    // The final 4 makes stb_image deliver RGBA whatever the file stores; `channels` receives the
    // file's own count and is not used. A 2 x 3 picture thus gives 2 * 3 * 4 = 24 bytes.
    stbi_uc* px = stbi_load_from_memory(data, static_cast<int>(length), &w, &h, &channels, 4);
    if (!px) {
        error = stbi_failure_reason() ? stbi_failure_reason() : "undecodable";
        return false;
    }
    rgba.assign(px, px + static_cast<size_t>(w) * h * 4);
    stbi_image_free(px);
    width = w;
    height = h;
    return true;
}

bool writePng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height,
              std::string& error) {
    std::vector<uint8_t> out;
    // Captures nothing, so that it converts to the plain function pointer stb_image_write wants;
    // the output vector comes in through `context`.
    auto write = [](void* context, void* bytes, int size) {
        auto* o = static_cast<std::vector<uint8_t>*>(context);
        o->insert(o->end(), static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + size);
    };
    // The last argument is the distance between rows in bytes: rows lie without padding, and
    // `rgba` must hold width * height * 4 bytes.
    if (!stbi_write_png_to_func(write, &out, width, height, 4, rgba.data(), width * 4)) {
        error = "cannot encode";
        return false;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // Closing flushes what is still buffered, so its failure counts as a failed write. It stands
    // left of `&&` so that the file is closed even when the write fell short.
    if (f) ok = std::fclose(f) == 0 && ok;
    if (!ok) error = "cannot write";
    return ok;
}

} // namespace codec

} // namespace eng
