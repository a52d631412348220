/*
 * Produces the contents of a game's art files in memory: a sprite-sheet layout, three kinds of XML
 * property list, and mono sounds as samples and then as Ogg Vorbis bytes. The property-list
 * writers share one small text builder that starts from a fixed header and tracks nesting, and
 * each adds the closing root tag itself. Rectangles chosen by the packer are meant to reach the
 * sheet list as frames, several of which may name the same rectangle. Sound goes in two steps,
 * where the sample rate set by the synthesizer must be handed on to the encoder. Nothing here
 * touches the disk, so callers receive strings or byte vectors to save.
 */
#include "Writers.h"

#include "Output.h"
#include "Pictures.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace artgen {

namespace {

constexpr float kPi = 3.14159265f;

// Copies into a fresh string in one pass, so the ampersands it inserts are not escaped again.
// Bytes of multi-byte UTF-8 characters match none of the cases and pass through unchanged.
// Apostrophes stay as they are, which is fine for element text.
std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

const char* kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n";

// The format must consume exactly one double. Output beyond 63 characters is cut off by snprintf.
// The decimal sign follows the C locale, and the point lists below use a comma as separator, so a
// locale with a decimal comma would make them ambiguous.
std::string fmt(const char* f, double a) {
    char b[64];
    std::snprintf(b, sizeof b, f, a);
    return b;
}

// Appends indented lines to `out`. Depth starts at 1, so the outermost dict sits four spaces in
// while the header and the closing root tag, added directly to `out`, stay at the margin.
struct Plist {
    std::string out;
    int depth = 1;
    // Writes its text unescaped because callers pass finished markup; key() and str() escape their
    // values first. Anything else that may hold special characters must be escaped before it comes
    // here.
    void line(const std::string& s) { out += std::string(static_cast<size_t>(depth) * 4, ' ') + s + "\n"; }
    void key(const std::string& k) { line("<key>" + xmlEscape(k) + "</key>"); }
    void str(const std::string& k, const std::string& v) {
        key(k);
        line("<string>" + xmlEscape(v) + "</string>");
    }
    void integer(const std::string& k, long v) {
        key(k);
        line("<integer>" + std::to_string(v) + "</integer>");
    }
    void real(const std::string& k, double v) {
        key(k);
        line("<real>" + fmt("%g", v) + "</real>");
    }
    void boolean(const std::string& k, bool v) {
        key(k);
        line(v ? "<true/>" : "<false/>");
    }
    void open(const char* tag) {
        line(std::string("<") + tag + ">");
        ++depth;
    }
    // Lowers the depth before writing, so the closing tag lines up with its opening one. Nothing
    // checks the pairing: each call needs an earlier open() with the same tag, and the depth must
    // not go below zero because it is cast to an unsigned size.
    void close(const char* tag) {
        --depth;
        line(std::string("</") + tag + ">");
    }
};

} // namespace

// Shelf packing, tried once for each power-of-two width from 64 to maxSize. The outputs are
// written only when a candidate beats the best so far, so on failure they keep the caller's
// values. Example with padding 2 and pictures 30x20 and 30x10: width 64 needs two shelves and
// height 36 (area 2304), width 128 one shelf and height 24 (area 3072), so 64x36 wins.
bool packSheet(const std::vector<std::pair<int, int>>& sizes, int maxSize, int padding, int& sheetW,
               int& sheetH, std::vector<std::pair<int, int>>& positions) {
    std::vector<size_t> order(sizes.size());
    std::iota(order.begin(), order.end(), 0);
    // Tallest first, then widest, so the first picture on a shelf sets its height and later ones
    // waste little room. Sorting indices leaves `sizes` alone, and the stable sort gives equal
    // pictures the same places on each run.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (sizes[a].second != sizes[b].second) return sizes[a].second > sizes[b].second;
        return sizes[a].first > sizes[b].first;
    });
    long bestArea = -1;
    for (int width = 64; width <= maxSize; width *= 2) {
        std::vector<std::pair<int, int>> pos(sizes.size());
        int x = padding, y = padding, shelf = 0;
        bool fits = true;
        for (size_t i : order) {
            int w = sizes[i].first, h = sizes[i].second;
            // A picture too wide for an empty shelf rules out this width. It also means the wrap
            // below cannot trigger on a fresh shelf, so no shelf is left empty.
            if (w + 2 * padding > width) {
                fits = false;
                break;
            }
            if (x + w + padding > width) {
                x = padding;
                y += shelf + padding;
                shelf = 0;
            }
            // Stored under the original index, not the sorted one, so positions[i] belongs to
            // sizes[i].
            pos[i] = {x, y};
            x += w + padding;
            shelf = std::max(shelf, h);
        }
        if (!fits) continue;
        // As high as the frames need and no more: a sheet is in memory whole, and the clear rows a
        // power of two would add below the last shelf are nearly half of some sheets.
        const int height = y + shelf + padding;
        if (height > maxSize) continue;
        // The smallest area first, then the squarest (the smallest longer side).
        long area = static_cast<long>(width) * height * 100000L + std::max(width, height);
        // The strict comparison keeps the narrower sheet on a full tie. Area outranks the longer
        // side only while that side stays below the factor 100000, which bounds maxSize.
        if (bestArea < 0 || area < bestArea) {
            bestArea = area;
            sheetW = width;
            sheetH = height;
            positions = pos;
        }
    }
    // Still -1 when no width worked.
    return bestArea > 0;
}

// Frame names become dictionary keys, so they should be unique within a sheet. A 30x20 picture at
// (2,2) gets the frame {{2,2},{30,20}}.
std::string sheetPlist(const std::vector<PackedFrame>& frames, const std::string& textureFile, int w, int h) {
    Plist p;
    p.out = kHeader;
    p.open("dict");
    p.key("frames");
    p.open("dict");
    for (const auto& f : frames) {
        p.key(f.name);
        p.open("dict");
        p.str("frame", "{{" + std::to_string(f.x) + "," + std::to_string(f.y) + "},{" + std::to_string(f.w) +
                           "," + std::to_string(f.h) + "}}");
        // The offset is zero, the rotation off and the colour rectangle the whole picture, because
        // pictures are packed untrimmed and unturned. Trimming or turning in the packer would have
        // to change these fields too.
        p.str("offset", "{0,0}");
        p.boolean("rotated", false);
        p.str("sourceColorRect", "{{0,0},{" + std::to_string(f.w) + "," + std::to_string(f.h) + "}}");
        p.str("sourceSize", "{" + std::to_string(f.w) + "," + std::to_string(f.h) + "}");
        p.close("dict");
    }
    p.close("dict");
    p.key("metadata");
    p.open("dict");
    p.integer("format", 2);
    p.str("realTextureFileName", textureFile);
    p.str("size", "{" + std::to_string(w) + "," + std::to_string(h) + "}");
    p.str("textureFileName", textureFile);
    p.close("dict");
    p.close("dict");
    p.out += "</plist>\n";
    return p.out;
}

std::string outlinePlist(const std::vector<BodyPolygons>& bodies) {
    Plist p;
    p.out = kHeader;
    p.open("dict");
    p.key("metadata");
    p.open("dict");
    p.integer("format", 1);
    p.real("ptm_ratio", 32);
    p.close("dict");
    p.key("bodies");
    p.open("dict");
    for (const auto& b : bodies) {
        p.key(b.name);
        p.open("dict");
        p.str("anchorpoint", "{ 0.5000,0.5000 }");
        p.key("fixtures");
        p.open("array");
        p.open("dict");
        p.real("density", 2);
        p.real("friction", 0);
        p.real("restitution", 0);
        p.integer("filter_categoryBits", 1);
        p.integer("filter_groupIndex", 0);
        p.integer("filter_maskBits", 65535);
        p.boolean("isSensor", false);
        p.str("id", "");
        p.str("fixture_type", "POLYGON");
        p.key("polygons");
        p.open("array");
        for (const auto& poly : b.polygons) {
            p.open("array");
            // Each vertex is one string with four decimals, so (12.5, -3) becomes {
            // 12.5000,-3.0000 }. Digits and punctuation need no escaping, hence the direct call to
            // line().
            for (const P& q : poly)
                p.line("<string>{ " + fmt("%.4f", q.x) + "," + fmt("%.4f", q.y) + " }</string>");
            p.close("array");
        }
        p.close("array");
        p.close("dict");
        p.close("array");
        p.close("dict");
    }
    p.close("dict");
    p.close("dict");
    p.out += "</plist>\n";
    return p.out;
}

// Two presets in one: "fountain" picks the first value of each pair, and any other style gets the
// short burst in all directions.
std::string particlePlist(const ParticleAsset& a, const std::string& textureFile,
                          const std::vector<uint8_t>& embeddedPng) {
    bool fountain = a.style == "fountain";
    Color c = a.color;
    Plist p;
    p.out = kHeader;
    p.open("dict");
    // Keys in alphabetical order, as particle designers write them.
    p.real("angle", 90);
    p.real("angleVariance", fountain ? 35 : 360);
    p.integer("blendFuncDestination", 1);
    p.integer("blendFuncSource", 770);
    p.real("duration", fountain ? 0.6 : 0.2);
    p.real("emitterType", 0);
    p.real("finishColorAlpha", 0);
    // Blue falls to 60 % and green to 80 % while red stays, so particles turn warmer as their
    // alpha runs to zero. A blue of 0.5 ends at 0.3.
    p.real("finishColorBlue", c.b * 0.6);
    p.real("finishColorGreen", c.g * 0.8);
    p.real("finishColorRed", c.r);
    p.real("finishColorVarianceAlpha", 0);
    p.real("finishColorVarianceBlue", 0);
    p.real("finishColorVarianceGreen", 0);
    p.real("finishColorVarianceRed", 0);
    p.real("finishParticleSize", fountain ? 8 : 4);
    p.real("finishParticleSizeVariance", 2);
    p.real("gravityx", 0);
    // Belongs with the speed and lifespan: at 520 upwards against 700 a particle peaks after about
    // 0.74 s, inside its mean life of 1 s, so it is seen falling again. Change one and check the
    // others.
    p.real("gravityy", fountain ? -700 : 0);
    p.integer("maxParticles", fountain ? 120 : 60);
    p.real("maxRadius", 0);
    p.real("maxRadiusVariance", 0);
    p.real("minRadius", 0);
    p.real("particleLifespan", fountain ? 1.0 : 0.6);
    p.real("particleLifespanVariance", fountain ? 0.3 : 0.2);
    p.real("radialAccelVariance", 0);
    p.real("radialAcceleration", fountain ? 0 : -120);
    p.real("rotatePerSecond", 0);
    p.real("rotatePerSecondVariance", 0);
    p.real("rotationEnd", fountain ? 360 : 0);
    p.real("rotationEndVariance", 0);
    p.real("rotationStart", 0);
    p.real("rotationStartVariance", fountain ? 180 : 0);
    p.real("sourcePositionVariancex", fountain ? 30 : 10);
    p.real("sourcePositionVariancey", 10);
    p.real("sourcePositionx", 0);
    p.real("sourcePositiony", 0);
    p.real("speed", fountain ? 520 : 240);
    p.real("speedVariance", fountain ? 140 : 80);
    p.real("startColorAlpha", c.a);
    p.real("startColorBlue", c.b);
    p.real("startColorGreen", c.g);
    p.real("startColorRed", c.r);
    p.real("startColorVarianceAlpha", 0);
    p.real("startColorVarianceBlue", 0.1);
    p.real("startColorVarianceGreen", 0.1);
    p.real("startColorVarianceRed", 0.1);
    p.real("startParticleSize", fountain ? 22 : 26);
    p.real("startParticleSizeVariance", 8);
    p.real("tangentialAccelVariance", 0);
    p.real("tangentialAcceleration", 0);
    p.str("textureFileName", textureFile);
    // The PNG is gzipped and then base64-coded. If compression fails the key is left out without
    // an error, and just the file name above remains.
    if (!embeddedPng.empty()) {
        std::vector<uint8_t> z;
        if (gzip(embeddedPng, z)) p.str("textureImageData", base64(z));
    }
    p.close("dict");
    p.out += "</plist>\n";
    return p.out;
}

// Fills `pcm` with samples from -1 to 1 and sets `rate` for the encoder. An unknown tone is no
// error: it gives a steady sine at f0 with half amplitude. A length of zero leaves `pcm` empty,
// and the loop with its division by the length is not entered.
bool synthesize(const SoundAsset& s, std::vector<float>& pcm, int& rate) {
    rate = 22050;
    size_t n = static_cast<size_t>(s.seconds * rate);
    pcm.assign(n, 0.f);
    // Seeding from the path ties the noise to the asset, so different sounds do not depend on the
    // order they are made in.
    Lcg noise(hashName(s.path));
    const std::string& t = s.tone;
    float f0 = s.freq;
    // Phases are accumulated sample by sample instead of computed from time, so the wave stays
    // continuous when the frequency changes. `low` likewise carries the noise filter's state from
    // one sample to the next.
    double phase = 0, phase2 = 0;
    float low = 0;
    for (size_t i = 0; i < n; ++i) {
        float time = static_cast<float>(i) / rate;
        float u = time / s.seconds; // 0 → 1 over the sound
        float v = 0;
        float rnd = noise.next() * 2 - 1;
        if (t == "melody") {
            // A calm pentatonic line over a bass, note length 0.25 s; silence at both ends loops cleanly.
            static const int steps[16] = {0, 4, 7, 9, 12, 9, 7, 4, 2, 5, 9, 12, 14, 12, 9, 5};
            // Sixteen quarter-second notes make a four-second cycle. At 0.8 s the index is 3,
            // whose step of 9 semitones gives f0 * 2^(9/12), about 1.68 * f0.
            int note = static_cast<int>(time / 0.25f) % 16;
            float local = std::fmod(time, 0.25f) / 0.25f;
            float f = f0 * std::pow(2.f, steps[note] / 12.f);
            phase += 2 * kPi * f / rate;
            phase2 += 2 * kPi * (f0 / 2) / rate;
            // Each note starts from zero and reaches its peak within 1/40 of its length, about 6
            // ms, which hides the jump in pitch between notes.
            float env = std::exp(-local * 3.5f) * std::min(1.f, local * 40);
            v = 0.32f * env * static_cast<float>(std::sin(phase) + 0.3 * std::sin(2 * phase)) +
                0.18f * static_cast<float>(std::sin(phase2));
            v *= std::min(1.f, std::min(u, 1 - u) * 40);
        } else {
            float env = 1;
            float f = f0;
            if (t == "shot") {
                f = f0 * (1 - 0.7f * u);
                env = std::exp(-u * 5);
                // A one-pole low-pass on the noise: the smaller the factor, the duller and quieter
                // the result. Compare 0.3 here, 0.1 for "sweep" and 0.05 for "boom", which has a
                // larger gain.
                low += 0.3f * (rnd - low);
                v = 0.5f * low;
            } else if (t == "sweep") {
                f = f0 * (1 + 3 * std::sin(u * kPi));
                env = std::sin(u * kPi);
                low += 0.1f * (rnd - low);
                v = 0.4f * low;
            } else if (t == "sparkle") {
                // Six short notes, with k running from 0 to 1 inside each and the pitch cycling
                // through 1, 1.5 and 2 times f0. At u = 0.7, u * 6 is 4.2, so the fifth note plays
                // at 1.5 * f0.
                float k = std::fmod(u * 6, 1.f);
                f = f0 * (1 + 0.5f * static_cast<float>(static_cast<int>(u * 6) % 3));
                env = std::exp(-k * 6) * (1 - u);
            } else if (t == "pop") {
                f = f0 * (1.6f - u);
                env = std::exp(-u * 7);
            } else if (t == "chime" || t == "ding") {
                env = std::exp(-u * (t == "ding" ? 6 : 4));
                // A second partial at 2.76 times f0, not a whole multiple, gives the metallic
                // ring.
                phase2 += 2 * kPi * f0 * 2.76 / rate;
                v = 0.25f * static_cast<float>(std::sin(phase2));
            } else if (t == "boom") {
                f = f0 * (1.5f - 0.8f * u);
                env = std::exp(-u * 4);
                low += 0.05f * (rnd - low);
                v = 1.2f * low;
            } else if (t == "fall") {
                // Three notes, each two semitones below the last. The min keeps the index at 2
                // should rounding bring u up to 1.
                int step = std::min(2, static_cast<int>(u * 3));
                f = f0 * std::pow(2.f, -step * 2 / 12.f) * (1 + 0.02f * std::sin(time * 40));
                env = std::exp(-std::fmod(u * 3, 1.f) * 2);
            } else if (t == "rise") {
                f = f0 * (1 + 2 * u);
                env = std::min(1.f, u * 5) * (1 - u * 0.5f);
            } else if (t == "zap") {
                f = f0 * (3 - 2 * u) * (1 + 0.1f * std::sin(time * 60));
                env = std::exp(-u * 2);
            }
            phase += 2 * kPi * f / rate;
            // The fractional part of the phase in turns, stretched to -1..1, makes a sawtooth for
            // "zap"; the other tones use a sine.
            float tone = t == "zap" ? static_cast<float>(std::fmod(phase / (2 * kPi), 1.0) * 2 - 1) * 0.6f
                                    : static_cast<float>(std::sin(phase));
            v = (v + 0.5f * tone) * env;
            // Short fades in and out keep the start and the end click-free.
            v *= std::min(1.f, time * 400) * std::min(1.f, (s.seconds - time) * 200);
        }
        pcm[i] = std::clamp(v, -1.f, 1.f);
    }
    return true;
}

// Encodes one channel in variable-bitrate mode and replaces whatever `out` held. `error` is set
// only when the encoder set-up fails.
bool encodeVorbis(const std::vector<float>& pcm, int rate, uint32_t serial, std::vector<uint8_t>& out,
                  std::string& error) {
    out.clear();
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 1, rate, 0.2f) != 0) {
        vorbis_info_clear(&vi);
        error = "vorbis: encoder set-up failed";
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "artgen");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    // Ogg takes the serial as a signed int, so the top bit is dropped to keep it non-negative.
    ogg_stream_init(&os, static_cast<int>(serial & 0x7fffffff));
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page og;
    auto emit = [&](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    // Flushing forces the three header packets out now, so audio starts on a new page as the
    // Vorbis format requires.
    while (ogg_stream_flush(&os, &og) != 0)
        emit(og);

    const size_t chunk = 1024;
    size_t pos = 0;
    bool eos = false;
    while (!eos) {
        size_t n = std::min(chunk, pcm.size() - pos);
        if (n > 0) {
            float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            std::copy(pcm.begin() + static_cast<long>(pos), pcm.begin() + static_cast<long>(pos + n), buf[0]);
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            pos += n;
        } else {
            // A write of zero samples tells libvorbis that the input has ended, which lets it mark
            // the last packet. With 2500 samples the writes are 1024, 1024, 452 and 0.
            vorbis_analysis_wrote(&vd, 0);
        }
        // Each write may complete no block or several, so every stage is drained before more input
        // is given. Packets come from the bitrate manager, hence the null packet argument to
        // vorbis_analysis.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og) != 0) {
                    emit(og);
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
        if (n == 0 && !eos) {
            // Everything has been handed over; flush what is left.
            while (ogg_stream_flush(&os, &og) != 0) {
                emit(og);
                if (ogg_page_eos(&og)) eos = true;
            }
            // Ends the loop even if no page carried the end-of-stream mark.
            eos = true;
        }
    }
    // Torn down in reverse order of set-up; the info goes last because the encoder state refers to
    // it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return !out.empty();
}

} // namespace artgen
