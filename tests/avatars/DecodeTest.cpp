// Pictures from memory: the GIF decoder on its own, and the signature rules of CreatewithImageData.
#include <gtest/gtest.h>

#include "Pictures.h"
#include "common/HeaderRequest.h"
#include "engine/renderer/Texture2D.h"
#include "support/EngineFixture.h"

namespace avatartest {
namespace {

using Decode = test::EngineFixture;

// Packs one pixel as 0xRRGGBBAA, from rows of w pixels at 4 bytes each, top row first and with no
// padding. For w = 8, pixel (4, 3) starts at byte (3 * 8 + 4) * 4 = 112. The range is not checked:
// x must stay below w and y below the decoded height.
uint32_t at(const std::vector<uint8_t>& rgba, int w, int x, int y) {
    const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * w + x) * 4;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Same packing as at(). kClear asks for zero colour bytes as well as zero alpha, so a transparent
// pixel that kept its colour fails the comparison.
constexpr uint32_t kRed = 0xff0000ffu, kGreen = 0x00ff00ffu, kBlue = 0x0000ffffu, kClear = 0;

// Map indices 0 to 3 give red, green, blue and white, and the tests pick their colours by these
// numbers. Changing the order changes what they expect.
GifLayout screen(int w, int h) {
    GifLayout s;
    s.screenWidth = w;
    s.screenHeight = h;
    s.globalMap = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    return s;
}

TEST_F(Decode, AnImageSmallerThanItsScreenSitsAtItsOffsetOnATransparentScreen) {
    GifLayout gif = screen(8, 6);
    gif.frames.push_back(solidFrame(4, 3, 3, 2, 1));
    const std::vector<uint8_t> file = gifFile(gif);
    int w = 0, h = 0;
    const std::vector<uint8_t> px = HeaderRequest::DecodeMemoryGIF(file.data(), file.size(), w, h, 0);
    ASSERT_EQ(w, 8);
    ASSERT_EQ(h, 6);
    ASSERT_EQ(px.size(), 8u * 6 * 4);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // The 3 x 2 image at (4, 3) covers columns 4 to 6 and rows 3 and 4, so the upper
            // bounds are exclusive.
            const bool inside = x >= 4 && x < 7 && y >= 3 && y < 5;
            EXPECT_EQ(at(px, w, x, y), inside ? kGreen : kClear) << x << "," << y;
        }
}

TEST_F(Decode, AnImageReachingPastTheScreenIsClipped) {
    GifLayout gif = screen(4, 4);
    // Only the image's top left 2 x 2 pixels fall on the 4 x 4 screen, at (2, 2) to (3, 3).
    GifFrame f = solidFrame(2, 2, 4, 4, 0);
    f.indices[0] = 2;  // (0,0) of the image: on screen at (2,2)
    // Index 15 is row 3, column 3 of the image and belongs at (5, 5). A decoder that clamped
    // positions to the screen edge would paint it over (3, 3), which must stay red.
    f.indices[15] = 2; // (3,3): off screen
    gif.frames.push_back(f);
    const std::vector<uint8_t> file = gifFile(gif);
    int w = 0, h = 0;
    const std::vector<uint8_t> px = HeaderRequest::DecodeMemoryGIF(file.data(), file.size(), w, h, 0);
    ASSERT_EQ(px.size(), 4u * 4 * 4);
    EXPECT_EQ(at(px, w, 2, 2), kBlue);
    EXPECT_EQ(at(px, w, 3, 3), kRed);
    EXPECT_EQ(at(px, w, 1, 1), kClear);
    EXPECT_EQ(at(px, w, 3, 1), kClear);
}

TEST_F(Decode, InterlacedRowsLandInDisplayOrder) {
    GifLayout gif = screen(2, 10);
    GifFrame f = solidFrame(0, 0, 2, 10, 0);
    f.interlace = true;
    // Each row carries its own display number mod 4. gifFile stores the rows as 0, 8, 4, 2, 6, 1,
    // 3, 5, 7, 9, so a decoder that kept file order would show row 8's red in row 1, where green
    // is due. Ten rows also put at least one row in each of the four passes.
    for (int y = 0; y < 10; ++y)
        f.indices[y * 2] = f.indices[y * 2 + 1] = static_cast<uint8_t>(y % 4);
    gif.frames.push_back(f);
    const std::vector<uint8_t> file = gifFile(gif);
    int w = 0, h = 0;
    const std::vector<uint8_t> px = HeaderRequest::DecodeMemoryGIF(file.data(), file.size(), w, h, 0);
    ASSERT_EQ(h, 10);
    const uint32_t colours[4] = {kRed, kGreen, kBlue, 0xffffffffu};
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(at(px, w, 1, y), colours[y % 4]) << y;
}

TEST_F(Decode, EachImageUsesItsOwnColourMap) {
    GifLayout gif = screen(2, 2);
    GifFrame first = solidFrame(0, 0, 2, 2, 0);
    // All three frames use index 0, so only the map tells them apart: blue and green from the
    // local maps, then red from the global map for the frame without one. A map carried over from
    // an earlier frame would show in the third.
    first.localMap = {{0, 0, 255}, {0, 0, 0}};
    GifFrame second = solidFrame(0, 0, 2, 2, 0);
    second.localMap = {{0, 255, 0}, {0, 0, 0}};
    gif.frames = {first, second, solidFrame(0, 0, 2, 2, 0)};
    const std::vector<uint8_t> file = gifFile(gif);
    const uint32_t want[3] = {kBlue, kGreen, kRed};
    for (int index = 0; index < 3; ++index) {
        int w = 0, h = 0;
        const std::vector<uint8_t> px = HeaderRequest::DecodeMemoryGIF(file.data(), file.size(), w, h, index);
        ASSERT_FALSE(px.empty()) << index;
        EXPECT_EQ(at(px, w, 1, 1), want[index]) << index;
    }
    int w = 0, h = 0;
    // Index 3 is one past the last of three images; both it and a negative index must give an
    // empty result.
    EXPECT_TRUE(HeaderRequest::DecodeMemoryGIF(file.data(), file.size(), w, h, 3).empty());
    EXPECT_TRUE(logged(eng::Warn, "avatar", "no such image"));
    EXPECT_EQ(w, 0);
    EXPECT_TRUE(HeaderRequest::DecodeMemoryGIF(file.data(), file.size(), w, h, -1).empty());
}

TEST_F(Decode, ColourIndicesPastASmallMapStayTransparent) {
    GifLayout gif;
    gif.screenWidth = 4;
    gif.screenHeight = 1;
    gif.globalMap = {{255, 0, 0}, {0, 255, 0}};
    GifFrame f = solidFrame(0, 0, 4, 1, 0);
    f.indices = {0, 1, 2, 255};
    // giflib's encoder takes the code size from the frame's map: write the frame with a 256-entry
    // local map, then strip that map, so that the data keeps 8-bit indices while the decoder falls
    // back to the global map of two colours.
    f.localMap.assign(256, GifColour{9, 9, 9});
    // These two entries match the global map, while the rest are 9, 9, 9. Had the local map
    // survived the edit below, indices 2 and 255 would come out as opaque dark grey instead of
    // clear.
    f.localMap[0] = {255, 0, 0};
    f.localMap[1] = {0, 255, 0};
    gif.frames.push_back(f);
    std::vector<uint8_t> file = gifFile(gif);
    // Drop the local map flag and table: bytes after the image descriptor's packed field.
    const size_t desc = 13 + 2 * 3; // header + screen descriptor, global map of 2 entries
    // The 13 bytes are a 6-byte signature and a 7-byte screen descriptor; with 6 bytes of global
    // map the image descriptor starts at 19. Its packed field follows the separator and four
    // 16-bit values, hence + 9, and bit 0x80 there announces a local map.
    ASSERT_EQ(file[desc], 0x2c);
    ASSERT_NE(file[desc + 9] & 0x80, 0);
    file[desc + 9] = 0;
    // The flag and the 768 bytes of table must go together: with only the flag cleared, the
    // decoder would read colours as compressed data.
    file.erase(file.begin() + desc + 10, file.begin() + desc + 10 + 256 * 3);
    int w = 0, h = 0;
    const std::vector<uint8_t> px = HeaderRequest::DecodeMemoryGIF(file.data(), file.size(), w, h, 0);
    ASSERT_EQ(px.size(), 16u);
    EXPECT_EQ(at(px, w, 0, 0), kRed);
    EXPECT_EQ(at(px, w, 1, 0), kGreen);
    EXPECT_EQ(at(px, w, 2, 0), kClear);
    EXPECT_EQ(at(px, w, 3, 0), kClear);
}

TEST_F(Decode, EveryCutOfAGifFailsCleanly) {
    GifLayout gif = screen(16, 16);
    gif.frames.push_back(solidFrame(2, 2, 12, 12, 3));
    const std::vector<uint8_t> file = gifFile(gif);
    // n is the length kept. It runs from 0 to two bytes short of the whole file.
    for (size_t n = 0; n + 1 < file.size(); ++n) {
        // Its own buffer, so that a read past the cut is caught.
        std::vector<uint8_t> cut(file.begin(), file.begin() + n);
        // Starting at -1 makes the check below meaningful: w can only be 0 if the decoder reset it
        // on failure.
        int w = -1, h = -1;
        const std::vector<uint8_t> px = HeaderRequest::DecodeMemoryGIF(cut.data(), cut.size(), w, h, 0);
        if (px.empty()) {
            EXPECT_EQ(w, 0) << n;
        } else {
            // Only the trailer (or the final empty block) can be missing from a decodable file.
            EXPECT_GE(n, file.size() - 3) << n;
        }
    }
}

TEST_F(Decode, ForgedSizesAreRefusedBeforeDecoding) {
    // Each file breaks one limit only. The first has an oversized screen around a 1 x 1 image, the
    // second a 3000 pixel wide image on a 16 x 16 screen, and the different warnings show which
    // check refused it.
    GifLayout big = screen(4096, 16);
    big.frames.push_back(solidFrame(0, 0, 1, 1, 0));
    GifLayout bigFrame = screen(16, 16);
    bigFrame.frames.push_back(solidFrame(0, 0, 3000, 1, 0));
    int w = 0, h = 0;
    std::vector<uint8_t> file = gifFile(big);
    EXPECT_TRUE(HeaderRequest::DecodeMemoryGIF(file.data(), file.size(), w, h, 0).empty());
    EXPECT_TRUE(logged(eng::Warn, "avatar", "GIF screen of 4096 x 16 pixels refused"));
    file = gifFile(bigFrame);
    EXPECT_TRUE(HeaderRequest::DecodeMemoryGIF(file.data(), file.size(), w, h, 0).empty());
    EXPECT_TRUE(logged(eng::Warn, "avatar", "image size out of range"));
}

// A PNG header announcing w x h (the rest need not decode: the size check comes first).
std::vector<uint8_t> pngHeader(uint32_t w, uint32_t h) {
    // The 8-byte signature, then the IHDR chunk's length of 13 and its name. The loop below
    // appends width and height high byte first, as PNG stores them.
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(static_cast<uint8_t>(v >> s));
    // Bit depth 8, colour type 6 (RGBA), then compression, filter and interlace 0. The last four
    // zeros stand in the checksum's place and are not computed, so only the announced size is
    // usable.
    b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return b;
}

std::vector<uint8_t> jpegHeader(uint16_t w, uint16_t h) {
    // Start marker, a 4-byte APP0 segment a reader must step over by its length, a baseline frame
    // header and the end marker. The frame's length 11 counts itself (2), precision (1), height
    // and width (2 each), the component count (1) and one component (3). Height comes before
    // width, both high byte first.
    return {0xff,       0xd8,
            0xff,       0xe0,
            0,          4,
            'J',        'F',
            0xff,       0xc0,
            0,          11,
            8,          uint8_t(h >> 8),
            uint8_t(h), uint8_t(w >> 8),
            uint8_t(w), 1,
            1,          0x11,
            0,          0xff,
            0xd9};
}

TEST_F(Decode, PicturesAreToldApartByTheirFirstBytes) {
    GifLayout gif = screen(5, 3);
    gif.frames.push_back(solidFrame(0, 0, 5, 3, 2));
    const std::vector<uint8_t> jpeg = readFile(std::string(FISH_TEST_DATA_DIR) + "/draw/tiny.jpg");
    std::vector<uint8_t> pngSignature = pngHeader(1, 1);
    // Keeps the signature alone, so the bytes are recognised as PNG but hold no IHDR to take a
    // size from.
    pngSignature.resize(8);
    // The last two columns matter only for refused pictures. `system` differs for the broken PNG
    // body: its 16 x 16 header passes the size check, so the warning comes from the image decoder
    // instead.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int width; // 0: no texture, -1: any width
        const char* log;
        const char* system = "avatar";
    } cases[] = {
        {"gif", gifFile(gif), 5, ""},
        {"png", pngFile(7, 2, 1, 2, 3), 7, ""},
        {"jpeg", jpeg, -1, ""},
        {"doctype page", bytesOf("<!DOCTYPE html>"), 0, "a text page came instead of a picture"},
        {"page after a line end", bytesOf("\r\n<html>"), 0, "a text page came instead of a picture"},
        {"bitmap", bytesOf("BM\x36\0\0\0\0\0\0\0\x36\0\0\0"), 0, "are not a PNG, JPEG or GIF picture"},
        {"two bytes", bytesOf("GI"), 0, "2 bytes are not a PNG, JPEG or GIF picture"},
        {"gif signature only", bytesOf("GIF89a"), 0, "GIF does not open"},
        {"png signature only", pngSignature, 0, "has no readable header"},
        {"huge png", pngHeader(100000, 100000), 0, "picture of 100000 x 100000 pixels refused"},
        {"huge jpeg", jpegHeader(60000, 60000), 0, "picture of 60000 x 60000 pixels refused"},
        {"jpeg without frame", {0xff, 0xd8, 0xff, 0xda, 0, 2, 0xff, 0xd9}, 0, "has no readable header"},
        {"broken png body", pngHeader(16, 16), 0, "cannot decode", "Image"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Neighbouring cases expect the same text, so a warning left from the previous one would
        // satisfy this one.
        clearLog();
        eng::Texture2D* t = HeaderRequest::CreatewithImageData(c.bytes.data(), c.bytes.size());
        if (c.width) {
            ASSERT_NE(t, nullptr);
            if (c.width > 0) {
                EXPECT_EQ(t->getPixelsWide(), c.width);
            }
        } else {
            EXPECT_EQ(t, nullptr);
            EXPECT_TRUE(logged(eng::Warn, c.system, c.log)) << c.log;
        }
    }
    // A null pointer must be refused even though the length claims 10 bytes.
    EXPECT_EQ(HeaderRequest::CreatewithImageData(nullptr, 10), nullptr);
}

} // namespace
} // namespace avatartest
