/*
 * These tests run pictures through decoding, texture creation and the shared texture cache, then
 * check sizes, exact pixels, log lines and lifetimes. Input comes from sample files in the data
 * directory, from PNG bytes built in memory, from raw RGBA buffers, and from files written to the
 * temporary directory and then asked for by bare name. The later tests cover ownership and timing:
 * when decoded pixels leave memory, when the cache drops a texture, and in which frame and order
 * asynchronous callbacks arrive. Much of this goes through one cache instance, so log clearing,
 * frame steps and mode switches have to stay in the order written.
 */
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "DrawFixture.h"

using namespace eng;
using drawtest::DrawFixture;

namespace {

// A file that can't be opened gives an empty vector rather than an error, so callers that cut the
// result to a length must check its size first.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A one-row 8-bit PNG of colour type `colourType` with `rows` (filter bytes added) and the chunks
// in `extra` (PLTE, tRNS) before the data.
std::vector<uint8_t> onePng(uint8_t colourType, int width, const std::vector<uint8_t>& row,
                            const std::vector<std::pair<std::string, std::vector<uint8_t>>>& extra) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // PNG stores integers with the high byte first: a width of 2 is appended as 0, 0, 0, 2.
    auto be32 = [](std::vector<uint8_t>& v, uint32_t x) {
        for (int s = 24; s >= 0; s -= 8)
            v.push_back(static_cast<uint8_t>(x >> s));
    };
    // A chunk is length, type, data, checksum. The length counts the data alone, while the
    // checksum covers type and data together, which is why those two are joined in `body` first.
    auto chunk = [&](const std::string& type, const std::vector<uint8_t>& data) {
        be32(out, static_cast<uint32_t>(data.size()));
        std::vector<uint8_t> body(type.begin(), type.end());
        body.insert(body.end(), data.begin(), data.end());
        out.insert(out.end(), body.begin(), body.end());
        be32(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
    };
    std::vector<uint8_t> header;
    be32(header, static_cast<uint32_t>(width));
    be32(header, 1);
    // Bit depth 8 and the colour type, then zeros for the standard compression, the standard
    // filtering and no interlacing.
    header.insert(header.end(), {8, colourType, 0, 0, 0});
    chunk("IHDR", header);
    // Chunks are written in the order given. PNG wants PLTE before tRNS, so a caller passing both
    // must list them that way round.
    for (const auto& [type, data] : extra)
        chunk(type, data);
    // Each PNG row starts with a filter byte; 0 means the row's bytes are stored unfiltered.
    std::vector<uint8_t> raw = {0};
    raw.insert(raw.end(), row.begin(), row.end());
    // This is only an upper bound. `compress` overwrites it with the real length, and the resize
    // then cuts the unused tail so that it doesn't end up inside IDAT.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(packedSize);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return out;
}

class TextureTest : public DrawFixture {};

TEST_F(TextureTest, DecodesPngAndJpegWithTheirSizeAndPixels) {
    // `x`, `y` is the one pixel sampled in each picture. The PNG cases have tolerance 0 and must
    // match exactly.
    struct Case {
        const char* file;
        int w, h;
        int x, y;
        drawtest::RGBA expected;
        int tolerance;
    } cases[] = {
        {"sheet.png", 64, 32, 5, 3, {20, 24, 128, 255}, 0},
        {"digits.png", 120, 13, 105, 6, {210, 200, 50, 255}, 0},
        {"tiny.jpg", 8, 6, 4, 3, {200, 100, 50, 255}, 6}, // lossy
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Image* img = Image::create();
        ASSERT_TRUE(img->initWithImageFile(c.file));
        EXPECT_EQ(img->getWidth(), c.w);
        EXPECT_EQ(img->getHeight(), c.h);
        EXPECT_LE(drawtest::diff(drawtest::pixel(img, c.x, c.y), c.expected), c.tolerance);
        // The same file again through the cache, to show that the texture takes its pixel size and
        // its content size from the picture.
        Texture2D* t = TextureCache::getInstance()->addImage(c.file);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getPixelsWide(), c.w);
        EXPECT_EQ(t->getPixelsHigh(), c.h);
        EXPECT_EQ(t->getContentSize(), Size(float(c.w), float(c.h)));
    }
}

// Pictures without an alpha channel name their transparent colour; it must come out clear.
TEST_F(TextureTest, TheTransparentColourOfAPngWithoutAlphaIsClear) {
    // tRNS means different things in the two cases. For colour type 2 it is one 16-bit value per
    // channel, so 0,0, 0,255, 0,0 names the colour (0, 255, 0), the second pixel. For colour type
    // 3 it is one alpha per palette entry, so 255, 0 leaves entry 0 opaque and makes entry 1
    // clear.
    struct Case {
        const char* what;
        std::vector<uint8_t> png;
    } cases[] = {
        {"red and green, green transparent",
         onePng(2, 2, {255, 0, 0, 0, 255, 0}, {{"tRNS", {0, 0, 0, 255, 0, 0}}})},
        {"palette of red and green, green transparent",
         onePng(3, 2, {0, 1}, {{"PLTE", {255, 0, 0, 0, 255, 0}}, {"tRNS", {255, 0}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image* img = Image::create();
        ASSERT_TRUE(img->initWithImageData(c.png.data(), c.png.size(), Image::Format::PNG));
        ASSERT_EQ(img->getWidth(), 2);
        EXPECT_EQ(drawtest::diff(drawtest::pixel(img, 0, 0), {255, 0, 0, 255}), 0);
        // Only the alpha is checked here; the colour left under a clear pixel is not part of the
        // rule.
        EXPECT_EQ(drawtest::pixel(img, 1, 0).a, 0);
    }
}

// What draws a picture read from a file keeps its own copy; the picture's decoded pixels go and are
// read from the file again when asked for. Pictures with no file behind them keep theirs.
TEST_F(TextureTest, APictureFromAFileIsInMemoryOnceWhenDrawn) {
    // A copy under its own name, because the test deletes the file further down.
    const std::string file = tempDir() + "once.png";
    std::filesystem::copy_file(dataPath("sheet.png"), file);
    Texture2D* fromFile = TextureCache::getInstance()->addImage("once.png");
    ASSERT_NE(fromFile, nullptr);
    // Taken before anything is drawn. It is both the reference for the later reload and the source
    // of the texture that has no file.
    const std::vector<uint8_t> decoded = fromFile->getPixels();
    Texture2D* fromMemory = Texture2D::createWithImage([&] {
        Image* img = Image::create();
        img->initWithRawData(decoded.data(), decoded.size(), 64, 32);
        return img;
    }());
    ASSERT_NE(fromMemory, nullptr);
    Node* both = Node::create();
    for (Texture2D* t : {fromFile, fromMemory}) {
        Sprite* s = Sprite::createWithTexture(t);
        // With the anchor at the corner, the two 64 by 32 pictures stack at heights 0 and 32 and
        // fill the 64 by 64 target exactly.
        s->setAnchorPoint(Vec2());
        s->setPosition(0, t == fromFile ? 0.f : 32.f);
        both->addChild(s);
    }
    Image* first = render(both, 64, 64);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getPixels(), render(both, 64, 64)->getPixels()) << "drawn again from the copy";
    EXPECT_FALSE(fromFile->hasPixelsInMemory());
    EXPECT_TRUE(fromMemory->hasPixelsInMemory());
    EXPECT_EQ(fromFile->getContentSize(), Size(64, 32)); // what layouts and the null backend need

    // Asking for the pixels brings them back into memory, so the render on the next line is needed
    // before they can be expected gone again.
    EXPECT_EQ(fromFile->getPixels(), decoded) << "read from the file again";
    EXPECT_EQ(render(both, 64, 64)->getPixels(), first->getPixels());
    EXPECT_FALSE(fromFile->hasPixelsInMemory()) << "let go again once drawn";

    // Every renderer draws from the one copy: the file is not needed for it.
    std::remove(file.c_str());
    EXPECT_EQ(render(both, 64, 64)->getPixels(), first->getPixels());
    // With the file deleted, both reads fail and return nothing, but only the first may log.
    // Clearing the log here makes the count cover just these two calls.
    clearLog();
    EXPECT_TRUE(fromFile->getPixels().empty());
    EXPECT_TRUE(fromFile->getPixels().empty());
    EXPECT_EQ(loggedCount(eng::Warn, "Texture2D", "once.png"), 1);
    EXPECT_EQ(fromFile->getPixelsWide(), 64);

    // New pixels are the picture's own.
    fromFile->updatePixels(decoded, 64, 32);
    // The pixels are the same as before, so the drawing must not change. What changes is
    // ownership: with no source file to read from, they have to stay in memory after drawing.
    EXPECT_EQ(render(both, 64, 64)->getPixels(), first->getPixels());
    EXPECT_TRUE(fromFile->hasPixelsInMemory());
    EXPECT_TRUE(fromFile->getSourceFile().empty());
}

TEST_F(TextureTest, BrokenPicturesGiveALogLineAndNoTexture) {
    std::vector<uint8_t> png = readFile(dataPath("sheet.png"));
    // The cases below copy the first 60 bytes, so the file must be longer than that, both to stay
    // in range and to be truly cut short. Signature and IHDR take 33 bytes, so that cut leaves a
    // readable header without the whole picture; the 8-byte cut leaves the signature alone.
    ASSERT_GT(png.size(), 60u);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"truncated.png", std::vector<uint8_t>(png.begin(), png.begin() + 60)},
        {"header_only.png", std::vector<uint8_t>(png.begin(), png.begin() + 8)},
        {"garbage.png", std::vector<uint8_t>(300, 0x5A)},
        {"empty.png", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLog();
        std::string path = tempDir() + c.name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the cache opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()),
                   static_cast<std::streamsize>(c.bytes.size()));
        EXPECT_EQ(TextureCache::getInstance()->addImage(c.name), nullptr);
        EXPECT_TRUE(logged(eng::Warn, "TextureCache", c.name));
        // The same bytes without a file or cache: a failed decode must also leave the image empty.
        Image* img = Image::create();
        EXPECT_FALSE(img->initWithImageData(c.bytes.data(), c.bytes.size()));
        EXPECT_TRUE(img->isEmpty());
        EXPECT_EQ(Sprite::create(c.name), nullptr);
    }
    clearLog();
    EXPECT_EQ(TextureCache::getInstance()->addImage("no_such_picture.png"), nullptr);
    EXPECT_TRUE(logged(eng::Warn, "TextureCache", "no_such_picture.png"));
}

TEST_F(TextureTest, ANamedFormatDecodesWithThatFormatOnly) {
    const std::vector<uint8_t> png = readFile(dataPath("sheet.png"));
    const std::vector<uint8_t> jpeg = readFile(dataPath("tiny.jpg"));
    // A JPEG signature in front of an SVG text: guessing by content would hand it to the SVG loader.
    const std::string svg = "\xff\xd8\xff\x01<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>";
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Image::Format format;
        bool decodes;
    } cases[] = {
        {"png as png", png, Image::Format::PNG, true},
        {"png as jpeg", png, Image::Format::JPEG, false},
        {"jpeg as jpeg", jpeg, Image::Format::JPEG, true},
        {"jpeg as png", jpeg, Image::Format::PNG, false},
        {"jpeg as any", jpeg, Image::Format::Any, true},
        {"svg behind a jpeg signature", std::vector<uint8_t>(svg.begin(), svg.end()), Image::Format::JPEG,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image* img = Image::create();
        EXPECT_EQ(img->initWithImageData(c.bytes.data(), c.bytes.size(), c.format), c.decodes);
        // A refused format must leave nothing half decoded behind, so emptiness mirrors the result
        // in every case.
        EXPECT_EQ(img->isEmpty(), !c.decodes);
    }
}

TEST_F(TextureTest, RawImagesBecomeTexturesAndRoundTripThroughPng) {
    // 24 bytes with the values 0, 10, up to 230, all different and none overflowing. The alphas
    // run from 30 to 230, so a round trip that dropped alpha or multiplied it into the colours
    // would show.
    std::vector<uint8_t> px(3 * 2 * 4);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<uint8_t>(i * 10);
    Image* img = Image::create();
    ASSERT_TRUE(img->initWithRawData(px.data(), px.size(), 3, 2));
    EXPECT_FALSE(Image::create()->initWithRawData(px.data(), px.size() - 1, 3, 2)); // short buffer
    Texture2D* t = Texture2D::createWithImage(img);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getPixelsWide(), 3);
    EXPECT_EQ(t->getPixels(), px);

    std::string out = tempDir() + "round.png";
    ASSERT_TRUE(img->saveToFile(out));
    Image* back = Image::create();
    ASSERT_TRUE(back->initWithImageFile(out));
    EXPECT_EQ(back->getPixels(), px);
}

TEST_F(TextureTest, CacheSharesTexturesAndDropsOnlyUnusedOnes) {
    TextureCache* cache = TextureCache::getInstance();
    Texture2D* a = cache->addImage("sheet.png");
    EXPECT_EQ(cache->addImage(dataPath("sheet.png")), a); // same file, other spelling
    Texture2D* b = cache->addImage("digits.png");
    ASSERT_TRUE(a && b);
    Sprite* holder = Sprite::createWithTexture(a);
    holder->retain();
    // Only the cache refers to `b`, so it may be destroyed here. From now on it is looked up by
    // key and its pointer is left alone.
    cache->removeUnusedTextures();
    EXPECT_EQ(cache->getTextureForKey("sheet.png"), a);
    EXPECT_EQ(cache->getTextureForKey("digits.png"), nullptr);
    holder->release();
    step(0); // the autorelease pool lets go of the sprite
    cache->removeUnusedTextures();
    EXPECT_EQ(cache->getTextureCount(), 0u);
}

TEST_F(TextureTest, AsyncLoadsReportOnTheMainThreadInRequestOrder) {
    TextureCache* cache = TextureCache::getInstance();
    cache->addImage("digits.png"); // one already cached: it still waits for the earlier requests
    std::vector<std::string> order;
    std::vector<Texture2D*> got;
    auto mainThread = std::this_thread::get_id();
    bool offMain = false;
    for (const char* f : {"sheet.png", "missing.png", "digits.png", "tiny.jpg", "sheet.png"}) {
        // `f` is captured by value because the loop variable is gone when the callback runs; the
        // rest is by reference and lives until the wait below has finished.
        cache->addImageAsync(f, [&, f](Texture2D* t) {
            offMain |= std::this_thread::get_id() != mainThread;
            order.push_back(f);
            got.push_back(t);
        });
    }
    EXPECT_TRUE(order.empty()); // nothing before the next frame
    ASSERT_TRUE(waitForAsync());
    EXPECT_FALSE(offMain);
    EXPECT_EQ(order,
              (std::vector<std::string>{"sheet.png", "missing.png", "digits.png", "tiny.jpg", "sheet.png"}));
    ASSERT_EQ(got.size(), 5u);
    ASSERT_NE(got[0], nullptr);
    EXPECT_EQ(got[0]->getPixelsWide(), 64);
    // A failed load still gets its callback, with null, and keeps its place in the order.
    EXPECT_EQ(got[1], nullptr);
    EXPECT_TRUE(logged(eng::Warn, "TextureCache", "missing.png"));
    EXPECT_EQ(got[2], cache->getTextureForKey("digits.png"));
    EXPECT_EQ(got[4], got[0]);
}

TEST_F(TextureTest, UnboundAsyncRequestsStayQuiet) {
    int calls = 0;
    TextureCache::getInstance()->addImageAsync("sheet.png", [&](Texture2D*) { ++calls; });
    TextureCache::getInstance()->addImageAsync("tiny.jpg", [&](Texture2D*) { ++calls; });
    // Unbinding drops the callback but not the load: only the other request counts, yet the
    // texture still reaches the cache.
    TextureCache::getInstance()->unbindImageAsync("sheet.png");
    ASSERT_TRUE(waitForAsync());
    EXPECT_EQ(calls, 1);
    EXPECT_NE(TextureCache::getInstance()->getTextureForKey("sheet.png"), nullptr);
}

TEST_F(TextureTest, DecodedAtOnceTheCallbacksComeAtTheNextFrameWhateverTheWorkerDoes) {
    TextureCache* cache = TextureCache::getInstance();
    cache->setDecodeAtOnce(true);
    std::vector<std::string> order;
    for (const char* f : {"sheet.png", "missing.png", "tiny.jpg"})
        cache->addImageAsync(f, [&order, f](Texture2D*) { order.push_back(f); });
    EXPECT_TRUE(order.empty());
    // One frame is enough in this mode, with no waiting for the worker.
    step(0);
    // The cache instance is shared, so the mode is put back before the checks.
    cache->setDecodeAtOnce(false);
    EXPECT_EQ(order, (std::vector<std::string>{"sheet.png", "missing.png", "tiny.jpg"}));
    EXPECT_NE(cache->getTextureForKey("sheet.png"), nullptr);
}

} // namespace
