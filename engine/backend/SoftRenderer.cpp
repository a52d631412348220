#include "engine/backend/SoftRenderer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <unordered_map>
#include <vector>

#include "engine/renderer/Texture2D.h"

#if defined(__linux__)
#include <sched.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define FISH_WIDE_SPANS 1
#endif

namespace eng {

namespace {

enum Mode { BLEND, ADD, COPY };
// How a pixel's source colour is found: one colour, the nearest texel (on one row of the picture for
// the whole span, or anywhere), or four texels.
enum Sampler { SOLID, NEAREST_ROW, NEAREST, BILINEAR };
// What the vertex colour does to it: nothing (opaque white), one factor for all channels, one per
// channel, or colours that change across the triangle.
enum Tint { NONE, UNIFORM, FLAT, GOURAUD };
// How one texture axis is sampled: one texel per pixel from a whole-texel start, the texel under the
// pixel centre (aliased pictures at any scale), or between the two nearest texels.
enum AxisFilter { EXACT, POINT, LINEAR };

int modeOf(const BlendFunc& b) {
    if (b.dst == BlendFactor::ONE) return ADD;
    if (b.src == BlendFactor::ONE && b.dst == BlendFactor::ZERO) return COPY;
    return BLEND;
}

constexpr uint32_t kLanes = 0x00FF00FF; // two 8-bit channels in one word, with room to multiply

inline uint32_t div255(uint32_t v) {
    return (v + 1 + (v >> 8)) >> 8;
}

// Both channels of `lanes` times w / 255, rounded.
inline uint32_t mulLanes(uint32_t lanes, uint32_t w) {
    uint32_t x = lanes * w + 0x00800080;
    return ((x + ((x >> 8) & kLanes)) >> 8) & kLanes;
}

// All four channels times w / 255.
inline uint32_t scaleAll(uint32_t c, uint32_t w) {
    return mulLanes(c & kLanes, w) | (mulLanes((c >> 8) & kLanes, w) << 8);
}

// a + (b − a) · w / 256 on all four channels.
inline uint32_t lerp(uint32_t a, uint32_t b, uint32_t w) {
    uint32_t iw = 256 - w;
    uint32_t rb = (((a & kLanes) * iw + (b & kLanes) * w) >> 8) & kLanes;
    uint32_t ag = ((((a >> 8) & kLanes) * iw + ((b >> 8) & kLanes) * w) >> 8) & kLanes;
    return rb | (ag << 8);
}

inline uint32_t pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Side of the square blocks of texels that the clear map marks.
constexpr int kClearShift = 3;

// Where a part of a picture is not clear, as the octagon bounding its texels (each texel the square
// from its corner to the next): lo[k] <= s_k <= hi[k] for s = u, v, u + v and u - v, in texels.
struct OpaqueBounds {
    bool empty = true;
    float lo[4] = {}, hi[4] = {};
};

// A picture as premultiplied 0xAARRGGBB words.
struct TexCopy {
    int w = 0, h = 0;
    uint32_t version = 0;
    uint64_t lastUsed = 0;
    bool lasting = false; // the picture's own pixels went: kept as long as the picture
    std::vector<uint32_t> px;
    // One byte per block, non-zero when the block and the texel row and column after it are all
    // clear: a sample whose first texel lies in such a block reads nothing but zeros, even bilinear.
    // Sprite sheets are mostly clear margins, and checking this small map spares the picture's own
    // memory, whose reads otherwise dominate the cost of a turned or scaled fish.
    std::vector<uint8_t> clear;
    int clearPitch = 0;
    // Each row's longest run of covering texels [first, second): drawn one to one, a plain copy.
    std::vector<std::pair<int, int>> covering;

    // The bounds of what is not clear in texels [x0, x1) x [y0, y1), worked out once per part: sprite
    // frames are the same few parts of their sheet frame after frame.
    OpaqueBounds opaqueBounds(int x0, int y0, int x1, int y1) const {
        std::lock_guard<std::mutex> lock(boundsMutex);
        auto [it, fresh] = bounds.try_emplace({x0, y0, x1, y1});
        if (!fresh) return it->second;
        OpaqueBounds& b = it->second;
        for (int y = y0; y < y1; ++y) {
            const uint32_t* row = px.data() + static_cast<size_t>(y) * w;
            int first = x0;
            while (first < x1 && row[first] == 0)
                ++first;
            if (first == x1) continue;
            int last = x1 - 1;
            while (row[last] == 0)
                --last;
            // The row's texels span the rectangle [first, last + 1] x [y, y + 1].
            const float l = static_cast<float>(first), r = static_cast<float>(last + 1);
            const float t = static_cast<float>(y), u = static_cast<float>(y + 1);
            const float lo[4] = {l, t, l + t, l - u}, hi[4] = {r, u, r + u, r - t};
            for (int k = 0; k < 4; ++k) {
                b.lo[k] = b.empty ? lo[k] : std::min(b.lo[k], lo[k]);
                b.hi[k] = b.empty ? hi[k] : std::max(b.hi[k], hi[k]);
            }
            b.empty = false;
        }
        return b;
    }
    mutable std::mutex boundsMutex;
    mutable std::map<std::array<int, 4>, OpaqueBounds> bounds;

    void findCovering() {
        covering.assign(static_cast<size_t>(h), {0, 0});
        for (int y = 0; y < h; ++y) {
            const uint32_t* row = px.data() + static_cast<size_t>(y) * w;
            auto& best = covering[static_cast<size_t>(y)];
            for (int x = 0; x < w;) {
                if ((row[x] >> 24) != 255) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end < w && (row[end] >> 24) == 255)
                    ++end;
                if (end - x > best.second - best.first) best = {x, end};
                x = end;
            }
        }
    }

    void mapClear() {
        int bw = (w + (1 << kClearShift) - 1) >> kClearShift,
            bh = (h + (1 << kClearShift) - 1) >> kClearShift;
        clearPitch = bw;
        // Padded so that a four-byte read at any block stays inside.
        clear.assign(static_cast<size_t>(bw) * bh + 3, 1);
        for (int y = 0; y < h; ++y) {
            const uint32_t* row = px.data() + static_cast<size_t>(y) * w;
            // A texel on a block's first row or column also counts for the block before it.
            int by = y >> kClearShift, byPrev = (y & ((1 << kClearShift) - 1)) == 0 && by > 0 ? by - 1 : by;
            for (int x = 0; x < w; ++x) {
                if (row[x] == 0) continue;
                int bx = x >> kClearShift,
                    bxPrev = (x & ((1 << kClearShift) - 1)) == 0 && bx > 0 ? bx - 1 : bx;
                for (int b = byPrev; b <= by; ++b) {
                    clear[static_cast<size_t>(b) * bw + bx] = 0;
                    clear[static_cast<size_t>(b) * bw + bxPrev] = 0;
                }
            }
        }
    }
};

// Everything a span needs; u and v are texel coordinates in 16.16, colours in 8.16.
struct SpanCtx {
    int64_t u, v, du, dv;
    const uint32_t* tex;
    const uint32_t* row;    // NEAREST_ROW: the picture row of the whole span
    int coverFrom, coverTo; // and its longest run of covering texels
    const uint8_t* clear;
    int clearPitch;
    bool wide;  // the four-pixel kernels may run
    bool wider; // and the eight-pixel ones
    int tw, th;
    int64_t maxU, maxV;
    uint32_t solid;          // SOLID with a flat colour: the premultiplied colour
    uint32_t fr, fg, fb, fa; // tint factors out of 255 (colour times opacity for r, g, b)
    int64_t r, g, b, a, dr, dg, db, da;
};

using SpanFn = void (*)(uint32_t* dst, int n, SpanCtx& c);

template <int M> inline void put(uint32_t& d, uint32_t s) {
    if constexpr (M == BLEND) {
        uint32_t sa = s >> 24;
        if (sa == 255) {
            d = s;
        } else if (sa != 0) {
            d = s + scaleAll(d, 255 - sa);
        }
    } else if constexpr (M == ADD) {
        if ((s & 0x00FFFFFF) == 0) return;
        uint32_t rb = (d & kLanes) + (s & kLanes);
        rb = (rb | (((rb >> 8) & 0x00010001) * 0xFF)) & kLanes;
        uint32_t g = (d & 0xFF00) + (s & 0xFF00);
        if (g > 0xFF00) g = 0xFF00;
        d = (d & 0xFF000000) | rb | g;
    } else {
        // A plain copy keeps straight colour.
        uint32_t sa = s >> 24;
        if (sa == 0) {
            d = 0;
            return;
        }
        auto un = [sa](uint32_t c) { return std::min(255u, (c * 255 + sa / 2) / sa); };
        d = pack(sa, un((s >> 16) & 255), un((s >> 8) & 255), un(s & 255));
    }
}

inline uint32_t clampFixed8(int64_t v) {
    return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, int64_t(255) << 16) >> 16);
}

#if defined(FISH_WIDE_SPANS)
// Texel positions that 32-bit lanes hold without overflow, over the whole span and its steps, and a
// texel column and row that 16-bit lanes hold.
inline bool wideRange(const SpanCtx& c, int n) {
    if (c.tw > 32767 || c.th > 32767) return false;
    constexpr int64_t kRange = int64_t(1) << 30;
    const int64_t uEnd = c.u + c.du * (n - 1), vEnd = c.v + c.dv * (n - 1);
    for (int64_t x : {c.u, c.v, uEnd, vEnd, c.du * 4, c.dv * 4})
        if (x < -kRange || x > kRange) return false;
    return true;
}

// Bilinear spans eight pixels at a time with AVX-512: the arithmetic of bilinearSpanWide below, bit for
// bit, in twice the lanes; a group whose pixels all cover is stored as it is, which is what blending
// it gives. Returns how many of the first pixels it drew (whole groups of eight, and none when the
// span's texel positions are out of range).
#define FISH_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx2")))
// Eight texels and their right neighbours as 64-bit words: scalar loads, which beat gathers here.
FISH_AVX512 inline __m512i texelPairs8(const uint32_t* tex, const int* at) {
    auto pair = [tex, at](int i) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(tex + at[i])); };
    const __m128i a = _mm_unpacklo_epi64(pair(0), pair(1)), b = _mm_unpacklo_epi64(pair(2), pair(3));
    const __m128i c = _mm_unpacklo_epi64(pair(4), pair(5)), d = _mm_unpacklo_epi64(pair(6), pair(7));
    return _mm512_inserti64x4(
        _mm512_castsi256_si512(_mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1)),
        _mm256_inserti128_si256(_mm256_castsi128_si256(c), d, 1), 1);
}

// GCC 12 takes the unset lanes that its own AVX-512 intrinsics start from for uninitialised values
// (clang, which builds the fuzz targets, has no such warning).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
template <int T, int M>
__attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx2"))) int bilinearSpan8(uint32_t* dst, int n,
                                                                                     SpanCtx& c) {
    const int groups = n / 8;
    if (groups == 0 || !wideRange(c, n)) return 0;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i maxU = _mm256_set1_epi32(static_cast<int>(c.maxU)),
                  maxV = _mm256_set1_epi32(static_cast<int>(c.maxV));
    // A lane of (column, row) in 16-bit halves times one of these is the texel's or the block's index.
    const __m256i texelStride = _mm256_set1_epi32(1 | c.tw << 16),
                  blockStride = _mm256_set1_epi32(1 | c.clearPitch << 16);
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4,
                                            4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
    const __m512i full = _mm512_set1_epi16(256), half = _mm512_set1_epi16(128), one = _mm512_set1_epi16(1);
    const __m512i c255 = _mm512_set1_epi16(255);
    const __m512i uniform = _mm512_set1_epi16(static_cast<short>(c.fa));
    const __m512i factors = _mm512_set1_epi64(static_cast<long long>(
        uint64_t(c.fb) | uint64_t(c.fg) << 16 | uint64_t(c.fr) << 32 | uint64_t(c.fa) << 48));
    const int du = static_cast<int>(c.du), dv = static_cast<int>(c.dv);
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i u = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(c.u)),
                                 _mm256_mullo_epi32(steps, _mm256_set1_epi32(du)));
    __m256i v = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(c.v)),
                                 _mm256_mullo_epi32(steps, _mm256_set1_epi32(dv)));
    // Eight steps may pass 2^31; the lanes wrap, and the positions drawn are all in range.
    const __m256i du8 = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(du) * 8u)),
                  dv8 = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(dv) * 8u));
    for (int g = 0; g < groups; ++g, u = _mm256_add_epi32(u, du8), v = _mm256_add_epi32(v, dv8)) {
        uint32_t* d = dst + 8 * g;
        const __m256i cu = _mm256_min_epi32(_mm256_max_epi32(u, zero), maxU);
        const __m256i cv = _mm256_min_epi32(_mm256_max_epi32(v, zero), maxV);
        const __m256i texel = _mm256_blend_epi16(_mm256_srli_epi32(cu, 16), cv, 0xAA);
        const __m256i blocks = _mm256_madd_epi16(_mm256_srli_epi16(texel, kClearShift), blockStride);
        alignas(32) int blockAt[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(blockAt), blocks);
        const uint8_t* clear = c.clear;
        if (clear[blockAt[0]] & clear[blockAt[1]] & clear[blockAt[2]] & clear[blockAt[3]] &
            clear[blockAt[4]] & clear[blockAt[5]] & clear[blockAt[6]] & clear[blockAt[7]])
            continue;
        const __m256i at = _mm256_madd_epi16(texel, texelStride);
        alignas(32) int texelAt[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(texelAt), at);
        const __m512i upper = texelPairs8(c.tex, texelAt);
        const __m512i lower = texelPairs8(c.tex + c.tw, texelAt);
        const __m512i any = _mm512_or_si512(upper, lower);
        if (_mm512_test_epi64_mask(any, any) == 0) continue;
        const __m512i p00 = _mm512_cvtepu8_epi16(_mm512_cvtepi64_epi32(upper));
        const __m512i p10 = _mm512_cvtepu8_epi16(_mm512_cvtepi64_epi32(_mm512_srli_epi64(upper, 32)));
        const __m512i p01 = _mm512_cvtepu8_epi16(_mm512_cvtepi64_epi32(lower));
        const __m512i p11 = _mm512_cvtepu8_epi16(_mm512_cvtepi64_epi32(_mm512_srli_epi64(lower, 32)));
        const __m512i wx = _mm512_cvtepu8_epi16(
            _mm256_shuffle_epi8(_mm256_and_si256(_mm256_srli_epi32(cu, 8), byteMask), spread));
        const __m512i wy = _mm512_cvtepu8_epi16(
            _mm256_shuffle_epi8(_mm256_and_si256(_mm256_srli_epi32(cv, 8), byteMask), spread));
        const __m512i iwx = _mm512_sub_epi16(full, wx), iwy = _mm512_sub_epi16(full, wy);
        const __m512i top =
            _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(p00, iwx), _mm512_mullo_epi16(p10, wx)), 8);
        const __m512i bottom =
            _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(p01, iwx), _mm512_mullo_epi16(p11, wx)), 8);
        __m512i s = _mm512_srli_epi16(
            _mm512_add_epi16(_mm512_mullo_epi16(top, iwy), _mm512_mullo_epi16(bottom, wy)), 8);
        if constexpr (T == UNIFORM) {
            const __m512i x = _mm512_add_epi16(_mm512_mullo_epi16(s, uniform), half);
            s = _mm512_srli_epi16(_mm512_add_epi16(x, _mm512_srli_epi16(x, 8)), 8);
        } else if constexpr (T == FLAT) {
            const __m512i x = _mm512_mullo_epi16(s, factors);
            s = _mm512_srli_epi16(_mm512_add_epi16(_mm512_add_epi16(x, one), _mm512_srli_epi16(x, 8)), 8);
        }
        if constexpr (M == BLEND) {
            if ((_mm512_cmpeq_epi16_mask(s, c255) & 0x88888888u) == 0x88888888u) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm512_cvtusepi16_epi8(s));
                continue;
            }
        }
        const __m256i under = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
        __m256i out;
        if constexpr (M == BLEND) {
            const __m512i sa = _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(s, 0xFF), 0xFF);
            const __m512i x = _mm512_add_epi16(
                _mm512_mullo_epi16(_mm512_cvtepu8_epi16(under), _mm512_sub_epi16(c255, sa)), half);
            s = _mm512_add_epi16(s, _mm512_srli_epi16(_mm512_add_epi16(x, _mm512_srli_epi16(x, 8)), 8));
            out = _mm512_cvtusepi16_epi8(s);
        } else {
            out = _mm256_adds_epu8(
                under, _mm256_and_si256(_mm512_cvtusepi16_epi8(s), _mm256_set1_epi32(0x00FFFFFF)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), out);
    }
    return groups * 8;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Bilinear spans four pixels at a time: the same arithmetic as textureSpanSse below, bit for bit, with
// the four pixels' channels in the 16-bit lanes of one register, from pixel `first` on (after the
// eight-pixel groups). Clear and covering pixels need no branch: a clear source blends to the
// destination unchanged and a covering one to itself. A texel's right and lower neighbours are read
// unclamped: at the last column and row they weigh nothing, and the picture's copy has a clear row
// past its end. Returns how many of the first pixels are drawn (whole groups of four).
template <int T, int M>
__attribute__((target("avx2"))) int bilinearSpan4(uint32_t* dst, int n, SpanCtx& c, int first) {
    const int groups = (n - first) / 4;
    if (groups == 0 || !wideRange(c, n)) return first;
    const __m128i zero128 = _mm_setzero_si128();
    const __m128i maxU = _mm_set1_epi32(static_cast<int>(c.maxU)),
                  maxV = _mm_set1_epi32(static_cast<int>(c.maxV));
    const __m128i tw = _mm_set1_epi32(c.tw), pitch = _mm_set1_epi32(c.clearPitch);
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m128i spread = _mm_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
    const __m256i full = _mm256_set1_epi16(256), half = _mm256_set1_epi16(128), one = _mm256_set1_epi16(1);
    const __m256i c255 = _mm256_set1_epi16(255);
    const __m256i uniform = _mm256_set1_epi16(static_cast<short>(c.fa));
    const __m256i factors = _mm256_set1_epi64x(static_cast<long long>(
        uint64_t(c.fb) | uint64_t(c.fg) << 16 | uint64_t(c.fr) << 32 | uint64_t(c.fa) << 48));
    const int u0 = static_cast<int>(c.u + c.du * first), v0 = static_cast<int>(c.v + c.dv * first);
    const int du = static_cast<int>(c.du), dv = static_cast<int>(c.dv);
    __m128i u = _mm_setr_epi32(u0, u0 + du, u0 + 2 * du, u0 + 3 * du);
    __m128i v = _mm_setr_epi32(v0, v0 + dv, v0 + 2 * dv, v0 + 3 * dv);
    const __m128i du4 = _mm_set1_epi32(4 * du), dv4 = _mm_set1_epi32(4 * dv);
    const uint32_t* tex = c.tex;
    for (int g = 0; g < groups; ++g, u = _mm_add_epi32(u, du4), v = _mm_add_epi32(v, dv4)) {
        uint32_t* d = dst + first + 4 * g;
        __m128i cu = _mm_min_epi32(_mm_max_epi32(u, zero128), maxU);
        __m128i cv = _mm_min_epi32(_mm_max_epi32(v, zero128), maxV);
        __m128i ix = _mm_srli_epi32(cu, 16), iy = _mm_srli_epi32(cv, 16);
        __m128i blocks = _mm_add_epi32(_mm_mullo_epi32(_mm_srli_epi32(iy, kClearShift), pitch),
                                       _mm_srli_epi32(ix, kClearShift));
        // Scalar loads: gathers of four are slow on some processors that have them.
        alignas(16) int blockAt[4], texelAt[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(blockAt), blocks);
        if (c.clear[blockAt[0]] & c.clear[blockAt[1]] & c.clear[blockAt[2]] & c.clear[blockAt[3]]) continue;
        _mm_store_si128(reinterpret_cast<__m128i*>(texelAt), _mm_add_epi32(_mm_mullo_epi32(iy, tw), ix));
        // Each load holds a texel and its right neighbour.
        auto pairs = [&](int below) {
            const __m128i a = _mm_unpacklo_epi64(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(tex + texelAt[0] + below)),
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(tex + texelAt[1] + below)));
            const __m128i b = _mm_unpacklo_epi64(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(tex + texelAt[2] + below)),
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(tex + texelAt[3] + below)));
            return std::pair{_mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b),
                                                             _MM_SHUFFLE(2, 0, 2, 0))),
                             _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b),
                                                             _MM_SHUFFLE(3, 1, 3, 1)))};
        };
        const auto [p00, p10] = pairs(0);
        const auto [p01, p11] = pairs(c.tw);
        __m128i any = _mm_or_si128(_mm_or_si128(p00, p10), _mm_or_si128(p01, p11));
        if (_mm_testz_si128(any, any)) continue;
        __m256i wx =
            _mm256_cvtepu8_epi16(_mm_shuffle_epi8(_mm_and_si128(_mm_srli_epi32(cu, 8), byteMask), spread));
        __m256i wy =
            _mm256_cvtepu8_epi16(_mm_shuffle_epi8(_mm_and_si128(_mm_srli_epi32(cv, 8), byteMask), spread));
        __m256i iwx = _mm256_sub_epi16(full, wx), iwy = _mm256_sub_epi16(full, wy);
        __m256i top = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(p00), iwx),
                                                         _mm256_mullo_epi16(_mm256_cvtepu8_epi16(p10), wx)),
                                        8);
        __m256i bottom =
            _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(p01), iwx),
                                               _mm256_mullo_epi16(_mm256_cvtepu8_epi16(p11), wx)),
                              8);
        __m256i s = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(top, iwy), _mm256_mullo_epi16(bottom, wy)), 8);
        if constexpr (T == UNIFORM) {
            __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(s, uniform), half);
            s = _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
        } else if constexpr (T == FLAT) {
            __m256i x = _mm256_mullo_epi16(s, factors);
            s = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, one), _mm256_srli_epi16(x, 8)), 8);
        }
        __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        __m128i out;
        if constexpr (M == BLEND) {
            __m256i sa = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
            __m256i x = _mm256_add_epi16(
                _mm256_mullo_epi16(_mm256_cvtepu8_epi16(under), _mm256_sub_epi16(c255, sa)), half);
            s = _mm256_add_epi16(s, _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8));
            out = _mm_packus_epi16(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
        } else {
            __m128i add = _mm_packus_epi16(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
            out = _mm_adds_epu8(under, _mm_and_si128(add, _mm_set1_epi32(0x00FFFFFF)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), out);
    }
    return first + groups * 4;
}

bool cpuHasWideSpans() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

bool cpuHasWiderSpans() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
                            __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                            __builtin_cpu_supports("avx512dq");
    return has;
}

// The widest kernels the span may take, then the four-pixel one for what is left of eight.
template <int T, int M> int bilinearSpanWide(uint32_t* dst, int n, SpanCtx& c) {
    return bilinearSpan4<T, M>(dst, n, c, c.wider ? bilinearSpan8<T, M>(dst, n, c) : 0);
}
#endif

#if defined(__SSE2__)
// The same arithmetic as the plain loop below, bit for bit, with the four channels of a pixel side by
// side in 16-bit lanes: pictures with a flat tint under ordinary or additive blending (nearly all).
template <int S, int T, int M> void textureSpanSse(uint32_t* dst, int n, SpanCtx& c) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1), half = _mm_set1_epi16(128);
    const __m128i factors = _mm_setr_epi16(static_cast<short>(c.fb), static_cast<short>(c.fg),
                                           static_cast<short>(c.fr), static_cast<short>(c.fa), 0, 0, 0, 0);
    const __m128i uniform = _mm_set1_epi16(static_cast<short>(c.fa));
    int64_t u = c.u, v = c.v;
    const int64_t du = c.du, dv = c.dv;
    const uint32_t* tex = c.tex;
    const int tw = c.tw, th = c.th;
    int i = 0;
#if defined(FISH_WIDE_SPANS)
    if constexpr (S == BILINEAR) {
        if (c.wide) {
            i = bilinearSpanWide<T, M>(dst, n, c);
            u += du * i;
            v += dv * i;
        }
    }
#endif
    if constexpr (S == NEAREST_ROW && T == NONE && M == BLEND) {
        // A picture row copied one to one (backdrops, panels): covering runs of four are stored as
        // they are and clear ones skipped, the rest drawn pixel by pixel below.
        if (du == 65536 && u >= 0 && u + du * (n - 1) <= c.maxU) {
            const int at = static_cast<int>(u >> 16);
            // The row's longest covering run is copied whole, what lies before and after it drawn
            // as below (neither holds any of the run).
            const int a = std::clamp(c.coverFrom - at, 0, n), b = std::clamp(c.coverTo - at, a, n);
            if (b > a) {
                SpanCtx part = c;
                textureSpanSse<S, T, M>(dst, a, part);
                std::memcpy(dst + a, c.row + at + a, static_cast<size_t>(b - a) * sizeof(uint32_t));
                part.u = u + du * b;
                textureSpanSse<S, T, M>(dst + b, n - b, part);
                return;
            }
            const uint32_t* from = c.row + at;
            const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
            int done = 0;
            for (; done + 4 <= n; done += 4) {
                __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done));
                __m128i alpha = _mm_and_si128(four, opaque);
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, opaque)) == 0xFFFF) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + done), four);
                } else if (_mm_movemask_epi8(_mm_cmpeq_epi32(four, zero)) != 0xFFFF) {
                    break;
                }
            }
            i = done;
            u += du * i;
        }
    }
    for (; i < n; ++i, u += du, v += dv) {
        __m128i s16;
        uint32_t s;
        if constexpr (S == BILINEAR) {
            int64_t cu = std::clamp<int64_t>(u, 0, c.maxU), cv = std::clamp<int64_t>(v, 0, c.maxV);
            int ix = static_cast<int>(cu >> 16), iy = static_cast<int>(cv >> 16);
            if (c.clear[(iy >> kClearShift) * c.clearPitch + (ix >> kClearShift)]) continue;
            int wx = static_cast<int>(cu >> 8) & 255, wy = static_cast<int>(cv >> 8) & 255;
            const uint32_t* r0 = tex + static_cast<size_t>(iy) * tw;
            const uint32_t* r1 = iy + 1 < th ? r0 + tw : r0;
            int ix1 = ix + 1 < tw ? ix + 1 : ix;
            uint32_t p00 = r0[ix], p10 = r0[ix1], p01 = r1[ix], p11 = r1[ix1];
            if ((p00 | p10 | p01 | p11) == 0) continue; // clear texels change nothing
            if (p00 == p10 && p00 == p01 && p00 == p11) {
                s16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p00)), zero);
            } else {
                // Left column (top, bottom) against the right one, then top against bottom.
                __m128i left = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p00)),
                                                                    _mm_cvtsi32_si128(static_cast<int>(p01))),
                                                 zero);
                __m128i right =
                    _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p10)),
                                                         _mm_cvtsi32_si128(static_cast<int>(p11))),
                                      zero);
                __m128i across = _mm_srli_epi16(
                    _mm_add_epi16(_mm_mullo_epi16(left, _mm_set1_epi16(static_cast<short>(256 - wx))),
                                  _mm_mullo_epi16(right, _mm_set1_epi16(static_cast<short>(wx)))),
                    8);
                __m128i down =
                    _mm_mullo_epi16(across, _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(256 - wy)),
                                                               _mm_set1_epi16(static_cast<short>(wy))));
                s16 = _mm_srli_epi16(_mm_add_epi16(down, _mm_srli_si128(down, 8)), 8);
            }
        } else {
            if constexpr (S == NEAREST_ROW) {
                s = c.row[std::clamp<int64_t>(u, 0, c.maxU) >> 16];
            } else {
                int64_t cu = std::clamp<int64_t>(u, 0, c.maxU), cv = std::clamp<int64_t>(v, 0, c.maxV);
                int ix = static_cast<int>(cu >> 16), iy = static_cast<int>(cv >> 16);
                if (c.clear[(iy >> kClearShift) * c.clearPitch + (ix >> kClearShift)]) continue;
                s = tex[static_cast<size_t>(iy) * tw + static_cast<size_t>(ix)];
            }
            if (s == 0) continue;
            if constexpr (T == NONE && M == BLEND) {
                if ((s >> 24) == 255) {
                    dst[i] = s;
                    continue;
                }
            }
            s16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(s)), zero);
        }
        if constexpr (T == UNIFORM) {
            __m128i x = _mm_add_epi16(_mm_mullo_epi16(s16, uniform), half);
            s16 = _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
        } else if constexpr (T == FLAT) {
            __m128i x = _mm_mullo_epi16(s16, factors);
            s16 = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
        }
        if constexpr (M == BLEND) {
            int sa = _mm_extract_epi16(s16, 3);
            if (sa == 0) continue;
            if (sa != 255) {
                __m128i d16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(dst[i])), zero);
                __m128i x =
                    _mm_add_epi16(_mm_mullo_epi16(d16, _mm_set1_epi16(static_cast<short>(255 - sa))), half);
                s16 = _mm_add_epi16(s16, _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8));
            }
            dst[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(s16, s16)));
        } else {
            uint32_t add = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(s16, s16))) & 0x00FFFFFF;
            dst[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_adds_epu8(
                _mm_cvtsi32_si128(static_cast<int>(dst[i])), _mm_cvtsi32_si128(static_cast<int>(add)))));
        }
    }
}
#endif

template <int S, int T, int M> void spanFn(uint32_t* dst, int n, SpanCtx& c) {
#if defined(__SSE2__)
    if constexpr (S != SOLID && T != GOURAUD && M != COPY) {
        textureSpanSse<S, T, M>(dst, n, c);
        return;
    }
#endif
    if constexpr (S == SOLID && T != GOURAUD) {
        // One colour: a fill when it covers, else the same blend everywhere.
        uint32_t s = c.solid;
        if ((M == BLEND && (s >> 24) == 255) || M == COPY) {
            uint32_t word = s;
            if constexpr (M == COPY) put<COPY>(word, s);
            std::fill(dst, dst + n, word);
            return;
        }
        for (int i = 0; i < n; ++i)
            put<M>(dst[i], s);
        return;
    } else {
        int64_t u = c.u, v = c.v;
        const int64_t du = c.du, dv = c.dv;
        const uint32_t* tex = c.tex;
        const int tw = c.tw, th = c.th;
        int64_t r = c.r, g = c.g, b = c.b, a = c.a;
        for (int i = 0; i < n; ++i) {
            uint32_t s;
            uint32_t fr = c.fr, fg = c.fg, fb = c.fb, fa = c.fa;
            if constexpr (T == GOURAUD) {
                uint32_t cr = clampFixed8(r), cg = clampFixed8(g), cb = clampFixed8(b), ca = clampFixed8(a);
                r += c.dr;
                g += c.dg;
                b += c.db;
                a += c.da;
                fr = div255(cr * ca);
                fg = div255(cg * ca);
                fb = div255(cb * ca);
                fa = ca;
            }
            if constexpr (S == SOLID) {
                s = pack(fa, fr, fg, fb);
            } else {
                if constexpr (S == NEAREST_ROW) {
                    s = c.row[std::clamp<int64_t>(u, 0, c.maxU) >> 16];
                } else if constexpr (S == NEAREST) {
                    int64_t cu = std::clamp<int64_t>(u, 0, c.maxU), cv = std::clamp<int64_t>(v, 0, c.maxV);
                    s = tex[static_cast<size_t>(cv >> 16) * tw + static_cast<size_t>(cu >> 16)];
                } else {
                    int64_t cu = std::clamp<int64_t>(u, 0, c.maxU), cv = std::clamp<int64_t>(v, 0, c.maxV);
                    int ix = static_cast<int>(cu >> 16), iy = static_cast<int>(cv >> 16);
                    uint32_t wx = static_cast<uint32_t>(cu >> 8) & 255,
                             wy = static_cast<uint32_t>(cv >> 8) & 255;
                    const uint32_t* r0 = tex + static_cast<size_t>(iy) * tw;
                    const uint32_t* r1 = iy + 1 < th ? r0 + tw : r0;
                    int ix1 = ix + 1 < tw ? ix + 1 : ix;
                    uint32_t p00 = r0[ix], p10 = r0[ix1], p01 = r1[ix], p11 = r1[ix1];
                    if (p00 == p10 && p00 == p01 && p00 == p11) {
                        s = p00;
                    } else {
                        s = lerp(lerp(p00, p10, wx), lerp(p01, p11, wx), wy);
                    }
                }
                u += du;
                v += dv;
                if constexpr (M != COPY) {
                    if (s == 0) continue; // a clear texel changes nothing
                }
                if constexpr (T == UNIFORM) {
                    s = scaleAll(s, fa);
                } else if constexpr (T == FLAT || T == GOURAUD) {
                    s = pack(div255((s >> 24) * fa), div255(((s >> 16) & 255) * fr),
                             div255(((s >> 8) & 255) * fg), div255((s & 255) * fb));
                }
            }
            put<M>(dst[i], s);
        }
    }
}

template <int S, int T> SpanFn pickMode(int m) {
    switch (m) {
    case ADD:
        return &spanFn<S, T, ADD>;
    case COPY:
        return &spanFn<S, T, COPY>;
    default:
        return &spanFn<S, T, BLEND>;
    }
}

template <int S> SpanFn pickTint(int t, int m) {
    switch (t) {
    case NONE:
        return pickMode<S, NONE>(m);
    case UNIFORM:
        return pickMode<S, UNIFORM>(m);
    case FLAT:
        return pickMode<S, FLAT>(m);
    default:
        return pickMode<S, GOURAUD>(m);
    }
}

SpanFn pickSpan(int s, int t, int m) {
    switch (s) {
    case SOLID:
        return pickTint<SOLID>(t, m);
    case NEAREST_ROW:
        return pickTint<NEAREST_ROW>(t, m);
    case NEAREST:
        return pickTint<NEAREST>(t, m);
    default:
        return pickTint<BILINEAR>(t, m);
    }
}

// A triangle ready for spans (or a clear of the whole target).
struct Tri {
    bool isClear = false;
    uint32_t clearWord = 0;
    float x0, y0, x1, y1, x2, y2; // sorted by y
    int yStart = 0, yEnd = 0;
    // Planes a(x, y) = a0 + dadx (x − x0) + dady (y − y0); u and v in texels.
    float u0, dudx, dudy, v0, dvdx, dvdy;
    float r0, drdx, drdy, g0, dgdx, dgdy, b0, dbdx, dbdy, a0, dadx, dady;
    AxisFilter fu, fv;
    int sampler, tint;
    uint32_t solid, fr, fg, fb, fa;
    SpanFn fn;
    const TexCopy* tex;
    // Bounds that cut the spans down to where the picture is not clear: along each row,
    // lo <= s0 + sy (y − y0) + sx (x − x0) <= hi, with invSx = 1 / sx (0 for a bound that x leaves alone).
    struct Cut {
        float s0, sx, sy, invSx, lo, hi;
    };
    Cut cuts[4];
    int cutCount = 0;
};

// Float to 16.16, kept far inside the range of the integer steps a span can take.
inline int64_t toFixed(float f) {
    return static_cast<int64_t>(std::floor(std::clamp(f, -1e9f, 1e9f) * 65536.f));
}

// std::nearbyint in the default rounding (to nearest, ties to even), without the library call: from
// 2^23 on, the spacing of floats is a whole number, so adding and taking away 2^23 rounds.
inline float nearestWhole(float x) {
    constexpr float kWhole = 8388608.f;
    if (!(std::fabs(x) < kWhole)) return x;
    return x >= 0 ? (x + kWhole) - kWhole : (x - kWhole) + kWhole;
}

// The step of a texture axis along a span, the same for every row of a triangle.
int64_t axisStep(AxisFilter f, float dtdx) {
    const int64_t step = toFixed(dtdx);
    return f == EXACT ? (step + (step < 0 ? -32768 : 32768)) / 65536 * 65536 : step;
}

// The position of a texture axis at a span's first pixel.
int64_t axisStart(AxisFilter f, float t) {
    if (f == EXACT) {
        // From the texel under the first pixel centre by whole texels; the position is rounded to
        // 1/256 texel first so that the two triangles of a quad, whose planes differ by a rounding
        // error, pick the same texel for a centre on a texel edge.
        return static_cast<int64_t>(std::floor(nearestWhole(std::clamp(t, -1e9f, 1e9f) * 256.f) / 256.f)) *
               65536;
    }
    const int64_t pos = toFixed(t);
    return f == LINEAR ? pos - 32768 : pos; // between texel centres
}

void drawRows(const Tri& t, int rowA, int rowB, uint32_t* pixels, int pitchWords, int width, bool wide) {
    if (t.isClear) {
        for (int y = rowA; y < rowB; ++y) {
            uint32_t* row = pixels + static_cast<size_t>(y) * pitchWords;
            std::fill(row, row + width, t.clearWord);
        }
        return;
    }
    int yFrom = std::max(t.yStart, rowA), yTo = std::min(t.yEnd, rowB);
    if (yFrom >= yTo) return;
    SpanCtx c{};
    const TexCopy* tex = t.tex;
    if (tex) {
        c.tex = tex->px.data();
        c.tw = tex->w;
        c.th = tex->h;
        c.maxU = int64_t(tex->w - 1) << 16;
        c.maxV = int64_t(tex->h - 1) << 16;
        c.clear = tex->clear.data();
        c.clearPitch = tex->clearPitch;
    }
    const int64_t du = tex ? axisStep(t.fu, t.dudx) : 0, dv = tex ? axisStep(t.fv, t.dvdx) : 0;
    c.solid = t.solid;
    c.wide = wide;
#if defined(FISH_WIDE_SPANS)
    c.wider = wide && cpuHasWiderSpans();
#endif
    c.fr = t.fr;
    c.fg = t.fg;
    c.fb = t.fb;
    c.fa = t.fa;
    // x of edge (a, b) at y; the same edge gives the same x in both triangles that share it.
    auto edgeX = [](float ax, float ay, float bx, float by, float y) {
        return ax + (bx - ax) * (y - ay) / (by - ay);
    };
    for (int y = yFrom; y < yTo; ++y) {
        float yc = static_cast<float>(y) + 0.5f;
        if (t.y1 == t.y0 && yc < t.y1) continue;
        float xa = edgeX(t.x0, t.y0, t.x2, t.y2, yc);
        float xb = yc < t.y1 ? edgeX(t.x0, t.y0, t.x1, t.y1, yc) : edgeX(t.x1, t.y1, t.x2, t.y2, yc);
        if (xa > xb) std::swap(xa, xb);
        xa = std::max(xa, -1.f); // far-off corners stay within int range
        xb = std::min(xb, static_cast<float>(width) + 1);
        int x0 = std::max(0, static_cast<int>(std::ceil(xa - 0.5f)));
        int x1 = std::min(width, static_cast<int>(std::ceil(xb - 0.5f)));
        if (x0 >= x1) continue;
        float fx = static_cast<float>(x0) + 0.5f - t.x0, fy = yc - t.y0;
        // Only the part of the span where the picture is not clear is drawn; the rest would leave the
        // pixels as they are. Its start is stepped to from the span's own, so each pixel gets exactly
        // the texture position and colour it would get drawn from the start.
        int from = x0, to = x1;
        if (t.cutCount > 0) {
            float lo = xa, hi = xb;
            bool none = false;
            for (int k = 0; k < t.cutCount; ++k) {
                const Tri::Cut& cut = t.cuts[k];
                const float s = cut.s0 + cut.sy * fy;
                if (cut.invSx == 0) {
                    none = none || s < cut.lo || s > cut.hi;
                    continue;
                }
                float a = t.x0 + (cut.lo - s) * cut.invSx, b = t.x0 + (cut.hi - s) * cut.invSx;
                if (a > b) std::swap(a, b);
                lo = std::max(lo, a);
                hi = std::min(hi, b);
            }
            if (none || !(lo <= hi)) continue;
            from = std::max(x0, static_cast<int>(std::ceil(lo - 0.5f)));
            to = std::min(x1, static_cast<int>(std::floor(hi - 0.5f)) + 1);
            if (from >= to) continue;
        }
        const int skip = from - x0;
        if (tex) {
            c.u = axisStart(t.fu, t.u0 + t.dudx * fx + t.dudy * fy);
            c.v = axisStart(t.fv, t.v0 + t.dvdx * fx + t.dvdy * fy);
            c.du = du;
            c.dv = dv;
            if (t.sampler == NEAREST_ROW) {
                const size_t row = static_cast<size_t>(std::clamp<int64_t>(c.v, 0, c.maxV) >> 16);
                c.row = c.tex + row * static_cast<size_t>(c.tw);
                c.coverFrom = tex->covering[row].first;
                c.coverTo = tex->covering[row].second;
            }
            c.u += c.du * skip;
            c.v += c.dv * skip;
        }
        if (t.tint == GOURAUD) {
            c.dr = toFixed(t.drdx);
            c.dg = toFixed(t.dgdx);
            c.db = toFixed(t.dbdx);
            c.da = toFixed(t.dadx);
            c.r = toFixed(t.r0 + t.drdx * fx + t.drdy * fy) + c.dr * skip;
            c.g = toFixed(t.g0 + t.dgdx * fx + t.dgdy * fy) + c.dg * skip;
            c.b = toFixed(t.b0 + t.dbdx * fx + t.dbdy * fy) + c.db * skip;
            c.a = toFixed(t.a0 + t.dadx * fx + t.dady * fy) + c.da * skip;
        }
        t.fn(pixels + static_cast<size_t>(y) * pitchWords + from, to - from, c);
    }
}

// How far from its place on the texture plane a pixel's sample may read a texel: half a texel for
// the bilinear footprint, the clamp at the picture's edge and the rounding of the fixed-point steps,
// with room to spare.
constexpr float kSampleReach = 2.5f;

// Cuts the triangle's spans to the octagon around the texels it can read that are not clear; false when
// it reads none (it would change no pixel). Left uncut: triangles that reach out of the picture (the
// clamp at its edge would carry an edge texel far), and whole-texel axes whose step of a whole texel
// differs from the plane by more than the reach across the triangle.
bool cutToOpaque(Tri& t, const TexCopy& tex, const float (&u)[3], const float (&v)[3], float width) {
    const float tw = static_cast<float>(tex.w), th = static_cast<float>(tex.h);
    float minU = std::min({u[0], u[1], u[2]}), maxU = std::max({u[0], u[1], u[2]});
    float minV = std::min({v[0], v[1], v[2]}), maxV = std::max({v[0], v[1], v[2]});
    if (minU < -1 || minV < -1 || maxU > tw + 1 || maxV > th + 1) return true;
    auto drift = [width](AxisFilter f, float step) {
        return f == EXACT ? std::fabs(std::fabs(step) - 1) * width : 0.f;
    };
    if (drift(t.fu, t.dudx) > 0.5f || drift(t.fv, t.dvdx) > 0.5f) return true;
    const int reach = static_cast<int>(std::ceil(kSampleReach));
    const int x0 = std::max(0, static_cast<int>(std::floor(minU)) - reach),
              x1 = std::min(tex.w, static_cast<int>(std::ceil(maxU)) + reach);
    const int y0 = std::max(0, static_cast<int>(std::floor(minV)) - reach),
              y1 = std::min(tex.h, static_cast<int>(std::ceil(maxV)) + reach);
    if (x0 >= x1 || y0 >= y1) return true;
    const OpaqueBounds b = tex.opaqueBounds(x0, y0, x1, y1);
    if (b.empty) return false;
    // s = a u + b v for the four directions of the octagon.
    constexpr float kA[4] = {1, 0, 1, 1}, kB[4] = {0, 1, 1, -1};
    t.cutCount = 0;
    for (int k = 0; k < 4; ++k) {
        const float margin = kSampleReach * (k < 2 ? 1.f : 2.f);
        const float lo = b.lo[k] - margin, hi = b.hi[k] + margin;
        bool cuts = false;
        for (int i = 0; i < 3; ++i) {
            const float at = kA[k] * u[i] + kB[k] * v[i];
            cuts = cuts || at < lo || at > hi;
        }
        if (!cuts) continue;
        Tri::Cut& c = t.cuts[t.cutCount++];
        c.s0 = kA[k] * t.u0 + kB[k] * t.v0;
        c.sx = kA[k] * t.dudx + kB[k] * t.dvdx;
        c.sy = kA[k] * t.dudy + kB[k] * t.dvdy;
        // Nearly parallel to the rows: the bound takes or leaves whole rows.
        c.invSx = std::fabs(c.sx) < 1e-4f ? 0.f : 1 / c.sx;
        c.lo = lo;
        c.hi = hi;
    }
    return true;
}

// Worker threads that share out numbered jobs with the caller and return when all are done.
class BandPool {
public:
    explicit BandPool(int workers) {
        for (int i = 0; i < workers; ++i)
            _threads.emplace_back([this] { work(); });
    }
    ~BandPool() {
        {
            std::lock_guard<std::mutex> l(_m);
            _stop = true;
        }
        _wake.notify_all();
        for (std::thread& t : _threads)
            t.join();
    }
    size_t workers() const { return _threads.size(); }
    void run(int count, const std::function<void(int)>& job) {
        {
            std::lock_guard<std::mutex> l(_m);
            _job = &job;
            _count = count;
            _next.store(0);
            _busy = static_cast<int>(_threads.size());
            ++_generation;
        }
        _wake.notify_all();
        for (int i; (i = _next.fetch_add(1)) < count;)
            job(i);
        std::unique_lock<std::mutex> l(_m);
        _done.wait(l, [this] { return _busy == 0; });
        _job = nullptr;
    }

private:
    void work() {
        uint64_t seen = 0;
        for (;;) {
            const std::function<void(int)>* job;
            int count;
            {
                std::unique_lock<std::mutex> l(_m);
                _wake.wait(l, [&] { return _stop || _generation != seen; });
                if (_stop) return;
                seen = _generation;
                job = _job;
                count = _count;
            }
            for (int i; (i = _next.fetch_add(1)) < count;)
                (*job)(i);
            std::lock_guard<std::mutex> l(_m);
            if (--_busy == 0) _done.notify_one();
        }
    }
    std::vector<std::thread> _threads;
    std::mutex _m;
    std::condition_variable _wake, _done;
    const std::function<void(int)>* _job = nullptr;
    int _count = 0, _busy = 0;
    std::atomic<int> _next{0};
    uint64_t _generation = 0;
    bool _stop = false;
};

constexpr int kBandRows = 16;           // small enough for crowded rows to spread over the threads
constexpr uint64_t kForgetFrames = 600; // a copy not drawn for this long goes, if quickly made again

// The premultiplied copies of the pictures, one per picture and version for every soft renderer of
// the process (the view's and the render targets'). A picture read from a file gives its decoded
// pixels up to its copy, which then lasts as long as the picture: making it again would mean decoding
// the file. Copies of other pictures, which keep their pixels, go when no renderer has drawn them for
// kForgetFrames frames. Any thread; the copies themselves are never changed once made.
class CopyStore final : public Texture2D::Observer {
public:
    // For the life of the process: renderers and pictures come and go in any order.
    static CopyStore& get() {
        static CopyStore* store = [] {
            auto* s = new CopyStore();
            Texture2D::addObserver(s);
            return s;
        }();
        return *store;
    }

    // The copy of the picture's current pixels; nullptr when it has none to read.
    std::shared_ptr<const TexCopy> copyOf(const Texture2D* t) {
        std::lock_guard<std::mutex> lock(_mutex);
        const int tw = t->getPixelsWide(), th = t->getPixelsHigh();
        std::shared_ptr<TexCopy>& slot = _copies[t->getName()];
        if (!slot || slot->version != t->getVersion() || slot->w != tw || slot->h != th) {
            const std::vector<uint8_t>& rgba = t->getPixels();
            if (rgba.size() < static_cast<size_t>(tw) * th * 4) {
                _copies.erase(t->getName());
                return nullptr;
            }
            auto copy = std::make_shared<TexCopy>();
            copy->w = tw;
            copy->h = th;
            copy->version = t->getVersion();
            // A clear row and texel past the end: the wide kernels read a texel's right and lower
            // neighbours without clamping them, as those weigh nothing at the last column and row.
            const size_t texels = static_cast<size_t>(tw) * th;
            copy->px.assign(texels + static_cast<size_t>(tw) + 1, 0);
            const uint8_t* src = rgba.data();
            for (size_t i = 0; i < texels; ++i, src += 4) {
                uint32_t a = src[3];
                copy->px[i] = a == 255 ? pack(255, src[0], src[1], src[2])
                                       : pack(a, div255(src[0] * a), div255(src[1] * a), div255(src[2] * a));
            }
            copy->mapClear();
            copy->findCovering();
            copy->lasting = !t->getSourceFile().empty();
            slot = std::move(copy);
        }
        // Also after someone read the pixels back since the copy was made.
        t->releasePixels();
        slot->lastUsed = _frame;
        return slot;
    }

    void frameBegun() {
        std::lock_guard<std::mutex> lock(_mutex);
        ++_frame;
        for (auto it = _copies.begin(); it != _copies.end();) {
            if (!it->second->lasting && it->second->lastUsed + kForgetFrames < _frame) {
                it = _copies.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Queued triangles keep their copy alive through the queue's own references.
    void textureDestroyed(unsigned int name) override {
        std::lock_guard<std::mutex> lock(_mutex);
        _copies.erase(name);
    }

private:
    CopyStore() = default;
    std::mutex _mutex;
    std::unordered_map<unsigned int, std::shared_ptr<TexCopy>> _copies;
    uint64_t _frame = 0;
};

} // namespace

struct SoftRenderer::Impl {
    uint32_t* pixels = nullptr;
    int w = 0, h = 0, pitchWords = 0;
    float ox = 0, oy = 0, sx = 1, sy = 1;
    int threads = 1;
#if defined(FISH_WIDE_SPANS)
    bool wide = cpuHasWideSpans();
#else
    bool wide = false;
#endif
    bool cuts = true;
    std::unique_ptr<BandPool> pool;
    std::vector<Tri> queue;
    // Copies the queued triangles point at, kept until they are drawn even if the picture changes.
    std::vector<std::shared_ptr<const TexCopy>> queuedTextures;

    bool deferred() const {
        return threads > 1;
    }

    const TexCopy* copyOf(const Texture2D* t) {
        std::shared_ptr<const TexCopy> copy = CopyStore::get().copyOf(t);
        if (!copy) return nullptr;
        const TexCopy* raw = copy.get();
        if (deferred() && (queuedTextures.empty() || queuedTextures.back() != copy))
            queuedTextures.push_back(std::move(copy));
        return raw;
    }

    void add(const Tri& t) {
        if (deferred()) {
            queue.push_back(t);
        } else {
            drawRows(t, 0, h, pixels, pitchWords, w, wide);
        }
    }

    void flush() {
        if (queue.empty()) return;
        if (pixels) {
            std::function<void(int)> band = [this](int i) {
                int a = i * kBandRows, b = std::min(h, a + kBandRows);
                for (const Tri& t : queue)
                    drawRows(t, a, b, pixels, pitchWords, w, wide);
            };
            int bands = (h + kBandRows - 1) / kBandRows;
            if (pool) {
                pool->run(bands, band);
            } else {
                for (int i = 0; i < bands; ++i)
                    band(i);
            }
        }
        queue.clear();
        queuedTextures.clear();
    }

    void triangle(const TexCopy* tex, bool smooth, const Vertex& va, const Vertex& vb, const Vertex& vc,
                  int mode);
};

void SoftRenderer::Impl::triangle(const TexCopy* tex, bool smooth, const Vertex& va, const Vertex& vb,
                                  const Vertex& vc, int mode) {
    struct P {
        float x, y, u, v, r, g, b, a;
    };
    auto toP = [this, tex](const Vertex& v) {
        float tw = tex ? static_cast<float>(tex->w) : 1, th = tex ? static_cast<float>(tex->h) : 1;
        return P{ox + v.pos.x * sx, static_cast<float>(h) - (oy + v.pos.y * sy),
                 v.uv.x * tw,       v.uv.y * th,
                 float(v.color.r),  float(v.color.g),
                 float(v.color.b),  float(v.color.a)};
    };
    P p0 = toP(va), p1 = toP(vb), p2 = toP(vc);
    for (const P* p : {&p0, &p1, &p2})
        if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->u) || !std::isfinite(p->v))
            return;
    float det = (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
    if (!(std::fabs(det) >= 1e-6f)) return; // also drops NaN corners
    // Sort by y for the spans; the planes do not care about the order.
    if (p1.y < p0.y) std::swap(p0, p1);
    if (p2.y < p0.y) std::swap(p0, p2);
    if (p2.y < p1.y) std::swap(p1, p2);
    Tri t;
    t.yStart = std::max(0, static_cast<int>(std::ceil(std::max(p0.y, -1.f) - 0.5f)));
    t.yEnd = std::min(h, static_cast<int>(std::ceil(std::min(p2.y, static_cast<float>(h) + 1) - 0.5f)));
    if (t.yStart >= t.yEnd) return;
    det = (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
    auto grad = [&](float a0, float a1, float a2, float& dx, float& dy) {
        dx = ((a1 - a0) * (p2.y - p0.y) - (a2 - a0) * (p1.y - p0.y)) / det;
        dy = ((a2 - a0) * (p1.x - p0.x) - (a1 - a0) * (p2.x - p0.x)) / det;
    };
    t.x0 = p0.x;
    t.y0 = p0.y;
    t.x1 = p1.x;
    t.y1 = p1.y;
    t.x2 = p2.x;
    t.y2 = p2.y;
    t.u0 = p0.u;
    t.v0 = p0.v;
    grad(p0.u, p1.u, p2.u, t.dudx, t.dudy);
    grad(p0.v, p1.v, p2.v, t.dvdx, t.dvdy);
    t.r0 = p0.r;
    t.g0 = p0.g;
    t.b0 = p0.b;
    t.a0 = p0.a;
    grad(p0.r, p1.r, p2.r, t.drdx, t.drdy);
    grad(p0.g, p1.g, p2.g, t.dgdx, t.dgdy);
    grad(p0.b, p1.b, p2.b, t.dbdx, t.dbdy);
    grad(p0.a, p1.a, p2.a, t.dadx, t.dady);
    bool flat = va.color == vb.color && va.color == vc.color;
    const Color4B& col = va.color;
    t.fr = div255(uint32_t(col.r) * col.a);
    t.fg = div255(uint32_t(col.g) * col.a);
    t.fb = div255(uint32_t(col.b) * col.a);
    t.fa = col.a;
    t.solid = pack(t.fa, t.fr, t.fg, t.fb);
    if (!flat) {
        t.tint = GOURAUD;
    } else if (t.fr == 255 && t.fg == 255 && t.fb == 255 && t.fa == 255) {
        t.tint = NONE;
    } else if (t.fr == t.fa && t.fg == t.fa && t.fb == t.fa) {
        t.tint = UNIFORM;
    } else {
        t.tint = FLAT;
    }
    t.tex = tex;
    if (!tex) {
        t.sampler = SOLID;
        t.fu = t.fv = POINT;
    } else {
        // Each texture axis is filtered on its own: one that runs one texel per pixel along x or y
        // (and not at all along the other) takes whole texels, any other of a smooth picture is
        // bilinear. Deciding per axis and not per triangle keeps the slices of one picture alike: a
        // nine-slice corner drawn one to one and the edge stretched beside it sample their shared
        // border rows the same way, so no step shows where they meet.
        auto oneToOne = [](float alongX, float alongY) {
            return (std::fabs(std::fabs(alongX) - 1) < 0.01f && std::fabs(alongY) < 0.01f) ||
                   (std::fabs(std::fabs(alongY) - 1) < 0.01f && std::fabs(alongX) < 0.01f);
        };
        t.fu = oneToOne(t.dudx, t.dudy) ? EXACT : (smooth ? LINEAR : POINT);
        t.fv = oneToOne(t.dvdx, t.dvdy) ? EXACT : (smooth ? LINEAR : POINT);
        if (t.fu == LINEAR || t.fv == LINEAR) {
            t.sampler = BILINEAR;
        } else if (t.fv == EXACT && std::fabs(t.dvdx) < 0.01f) {
            t.sampler = NEAREST_ROW; // v stays on one texel row along each span
        } else {
            t.sampler = NEAREST;
        }
    }
    t.fn = pickSpan(t.sampler, t.tint, mode);
    if (tex && mode != COPY && cuts) {
        const float us[3] = {p0.u, p1.u, p2.u}, vs[3] = {p0.v, p1.v, p2.v};
        const float wide = std::max({p0.x, p1.x, p2.x}) - std::min({p0.x, p1.x, p2.x});
        if (!cutToOpaque(t, *tex, us, vs, wide)) return;
    }
    add(t);
}

SoftRenderer::SoftRenderer(uint32_t* pixels, int width, int height, int pitch)
    : _impl(std::make_unique<Impl>()) {
    setTarget(pixels, width, height, pitch);
}

SoftRenderer::~SoftRenderer() {
    _impl->queue.clear(); // the target may be gone already: nothing more is drawn
}

void SoftRenderer::setTarget(uint32_t* pixels, int width, int height, int pitch) {
    _impl->flush();
    _impl->pixels = pixels;
    _impl->w = width;
    _impl->h = height;
    _impl->pitchWords = pitch / 4;
}

void SoftRenderer::setProjection(float originX, float originY, float scaleX, float scaleY) {
    _impl->ox = originX;
    _impl->oy = originY;
    _impl->sx = scaleX;
    _impl->sy = scaleY;
}

void SoftRenderer::setThreads(int threads) {
    threads = std::clamp(threads, 1, 16);
    if (threads == _impl->threads) return;
    _impl->flush();
    _impl->pool.reset();
    _impl->threads = threads;
    if (threads > 1) _impl->pool = std::make_unique<BandPool>(threads - 1);
}

void SoftRenderer::setWideSpans(bool on) {
    _impl->flush();
#if defined(FISH_WIDE_SPANS)
    _impl->wide = on && cpuHasWideSpans();
#else
    (void)on;
    _impl->wide = false;
#endif
}

void SoftRenderer::setOpaqueCuts(bool on) {
    _impl->flush();
    _impl->cuts = on;
}

bool SoftRenderer::opaqueCuts() const {
    return _impl->cuts;
}

bool SoftRenderer::wideSpans() const {
    return _impl->wide;
}

int SoftRenderer::threads() const {
    return _impl->threads;
}

std::vector<uint8_t> SoftRenderer::toRGBA(const uint32_t* words, size_t count) {
    std::vector<uint8_t> out(count * 4);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = words[i];
        out[i * 4] = static_cast<uint8_t>(p >> 16);
        out[i * 4 + 1] = static_cast<uint8_t>(p >> 8);
        out[i * 4 + 2] = static_cast<uint8_t>(p);
        out[i * 4 + 3] = static_cast<uint8_t>(p >> 24);
    }
    return out;
}

int SoftRenderer::defaultThreads() {
#ifdef __EMSCRIPTEN__
    // A page draws on its one thread (threads would need cross-origin isolation headers).
    return 1;
#endif
    if (const char* v = std::getenv("FISH_RASTER_THREADS")) {
        int n = std::atoi(v);
        if (n >= 1) return std::min(n, 16);
    }
    unsigned cores = std::thread::hardware_concurrency();
#if defined(__linux__)
    // The cores this process may run on (taskset, a container's share), not all the machine has: more
    // band threads than those only take turns.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
        cores = static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
    return static_cast<int>(std::clamp(cores, 1u, 16u));
}

void SoftRenderer::clear(const Color4B& c) {
    Tri t;
    t.isClear = true;
    t.clearWord = pack(c.a, c.r, c.g, c.b);
    if (_impl->pixels) _impl->add(t);
}

void SoftRenderer::beginFrame(const Color4B& color) {
    _impl->flush();
    resetFrameCounters();
    CopyStore::get().frameBegun();
    clear(color);
}

void SoftRenderer::endFrame() {
    _impl->flush();
}

void SoftRenderer::flush() {
    _impl->flush();
}

void SoftRenderer::submitTriangles(const Texture2D* texture, const Vertex* vertices, size_t vertexCount,
                                   const uint16_t* indices, size_t indexCount, const BlendFunc& blend) {
    if (!_impl->pixels) return;
    const TexCopy* tex = nullptr;
    if (texture) {
        if (texture->getPixelsWide() <= 0 || texture->getPixelsHigh() <= 0) return;
        tex = _impl->copyOf(texture);
        if (!tex) return;
    }
    int mode = modeOf(blend);
    bool smooth = texture && texture->isSmooth();
    for (size_t i = 0; i + 2 < indexCount; i += 3) {
        if (indices[i] >= vertexCount || indices[i + 1] >= vertexCount || indices[i + 2] >= vertexCount)
            continue;
        _impl->triangle(tex, smooth, vertices[indices[i]], vertices[indices[i + 1]], vertices[indices[i + 2]],
                        mode);
    }
}

} // namespace eng
