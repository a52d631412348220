/*
 * Decodes PNG pictures, property list values, base64, gzip data and Ogg Vorbis sound into plain
 * structures that tests can inspect. The readers that can fail return false, and those for PNG and
 * sound also put a reason in an error string. Both PNG entry points differ only in how they open
 * the data and then share one finishing step. The property list helpers accept or return null, so
 * lookups can be chained from the document root without a check at each step.
 */
#include "Readers.h"

#include <png.h>
#include <vorbis/vorbisfile.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace arttest {

// The rectangle is cut to the picture before counting, so it may reach past the edges: x0 = -5
// with cw = 10 counts columns 0 to 4, and one wholly outside gives 0.
int Picture::inked(int x0, int y0, int cw, int ch) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(h, y0 + ch); ++y)
        for (int x = std::max(0, x0); x < std::min(w, x0 + cw); ++x)
            if (rgba[(static_cast<size_t>(y) * w + x) * 4 + 3] > 32) ++n;
    return n;
}

// The three channels are added and not averaged, so the result runs from 0 to 765. A picture
// without inked pixels gives 0 instead of a division by zero.
double Picture::meanBrightness() const {
    double sum = 0;
    long n = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        if (rgba[i + 3] <= 32) continue;
        sum += rgba[i] + rgba[i + 1] + rgba[i + 2];
        ++n;
    }
    return n ? sum / n : 0;
}

namespace {

bool finishPng(png_image& img, Picture& out, std::string& error) {
    // The format must be set before PNG_IMAGE_SIZE is used, because the size depends on it. libpng
    // then converts any kind of PNG to four bytes per pixel.
    img.format = PNG_FORMAT_RGBA;
    out.w = static_cast<int>(img.width);
    out.h = static_cast<int>(img.height);
    out.rgba.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) {
        error = img.message;
        png_image_free(&img);
        return false;
    }
    return true;
}

} // namespace

bool readPngFile(const std::string& path, Picture& out, std::string& error) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    // The simplified libpng interface needs a zeroed structure with its version filled in before
    // reading begins.
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) {
        error = path + ": " + img.message;
        return false;
    }
    return finishPng(img, out, error);
}

bool readPngBytes(const std::vector<uint8_t>& bytes, Picture& out, std::string& error) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
        error = img.message;
        return false;
    }
    return finishPng(img, out, error);
}

const tinyxml2::XMLElement* dictValue(const tinyxml2::XMLElement* dict, const std::string& name) {
    if (!dict) return nullptr;
    // The first key with this name wins, and the result is null if no element follows it.
    for (auto* k = dict->FirstChildElement("key"); k; k = k->NextSiblingElement("key"))
        if (k->GetText() && name == k->GetText()) return k->NextSiblingElement();
    return nullptr;
}

std::vector<std::pair<std::string, const tinyxml2::XMLElement*>>
dictEntries(const tinyxml2::XMLElement* dict) {
    std::vector<std::pair<std::string, const tinyxml2::XMLElement*>> out;
    if (!dict) return out;
    for (auto* k = dict->FirstChildElement("key"); k; k = k->NextSiblingElement("key"))
        out.push_back({k->GetText() ? k->GetText() : "", k->NextSiblingElement()});
    return out;
}

const tinyxml2::XMLElement* plistRoot(const tinyxml2::XMLDocument& doc) {
    auto* plist = doc.FirstChildElement("plist");
    return plist ? plist->FirstChildElement("dict") : nullptr;
}

bool parseRect(const std::string& s, int& x, int& y, int& w, int& h) {
    char extra = 0;
    // The final %c catches text after the closing braces: "{{1,2},{3,4}}x" converts five items,
    // not four, and is refused.
    return std::sscanf(s.c_str(), "{{%d,%d},{%d,%d}}%c", &x, &y, &w, &h, &extra) == 4;
}

bool parseSize(const std::string& s, int& w, int& h) {
    char extra = 0;
    return std::sscanf(s.c_str(), "{%d,%d}%c", &w, &h, &extra) == 2;
}

bool base64Decode(const std::string& s, std::vector<uint8_t>& out) {
    out.clear();
    uint32_t acc = 0;
    int bits = 0;
    for (char c : s) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=' || c == '\n' || c == '\r' || c == ' ')
            continue;
        else
            return false;
        // Each character adds six bits, and a byte is taken as soon as eight are there. At most 12
        // bits are pending, so older ones may shift out of the top. "TWE=" gives 18 bits: the
        // bytes 77 and 97, with two bits left over and dropped.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
        }
    }
    return !out.empty();
}

bool gunzip(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    z_stream zs{};
    // 15 is the largest window and adding 32 makes zlib recognise a gzip or zlib header by itself.
    if (inflateInit2(&zs, 15 + 32) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    out.clear();
    int rc = Z_OK;
    // inflate returns Z_OK while it makes progress. Input that is cut short ends the loop with an
    // error code rather than Z_STREAM_END, so the function returns false.
    while (rc == Z_OK) {
        uint8_t buf[16384];
        zs.next_out = buf;
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.insert(out.end(), buf, buf + (sizeof buf - zs.avail_out));
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END;
}

bool readVorbis(const std::string& path, SoundInfo& out, std::string& error) {
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) {
        error = path + ": not an Ogg Vorbis file";
        return false;
    }
    vorbis_info* vi = ov_info(&vf, -1);
    out.channels = vi ? vi->channels : 0;
    out.rate = vi ? vi->rate : 0;
    out.seconds = ov_time_total(&vf, -1);
    out.peak = 0;
    int section = 0;
    for (;;) {
        float** pcm = nullptr;
        // Zero means the end of the stream and a negative value an error. Otherwise n is the
        // number of samples per channel, which may be fewer than the 4096 asked for.
        long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n < 0) {
            ov_clear(&vf);
            error = path + ": decoding failed";
            return false;
        }
        if (n == 0) break;
        for (int c = 0; c < out.channels; ++c)
            for (long i = 0; i < n; ++i)
                out.peak = std::max(out.peak, static_cast<double>(std::fabs(pcm[c][i])));
    }
    ov_clear(&vf);
    return true;
}

// A file that cannot be opened gives an empty string, the same as an empty file, so callers that
// care must check for that.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace arttest
