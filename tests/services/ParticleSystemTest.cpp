/*
 * Checks particle files from decoding and loading through to simulation and the vertices drawn. A
 * test writes a property list built by plist() into the temporary directory, which SetUp has made
 * a search path, and creates a ParticleSystemQuad from it by relative name. Stepping the scene
 * then emits, moves and draws the particles, while a recording NullRenderer keeps the batches for
 * inspection. The gzip() and base64() helpers produce the encoded form in which a file can carry
 * its own picture. Search paths, texture cache and renderer are shared engine state, so TearDown
 * puts them back.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/backend/NullRenderer.h"
#include "engine/particles/ParticleData.h"
#include "engine/particles/ParticleSystemQuad.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "support/EngineFixture.h"

namespace {

using namespace eng;

// Compresses the input in a single deflate() call. The result is a gzip stream, or a zlib stream
// when gzipHeader is false.
std::vector<uint8_t> gzip(const std::vector<uint8_t>& in, bool gzipHeader = true) {
    z_stream zs{};
    // A window size of 15 selects a zlib wrapper; adding 16 makes zlib write a gzip header and
    // trailer instead.
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, gzipHeader ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound() gives the worst-case size, so one call with Z_FINISH can complete. The buffer
    // is cut to the bytes really written afterwards.
    std::vector<uint8_t> out(deflateBound(&zs, static_cast<uLong>(in.size())) + 32);
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Turns three bytes into four characters of six bits each. The bytes 0, 1, 2 form 0x000102, which
// splits into 0, 0, 4, 2 and gives "AAEC". Empty input gives an empty string.
std::string base64(const std::vector<uint8_t>& in) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        for (int k = 18; k >= 0; k -= 6)
            out.push_back(abc[(v >> k) & 63]);
    }
    // One or two bytes may be left over and are padded to a full group. For an 11-byte input the
    // loop stops at 9, and the remaining 'x' and 't' become "eHQ=".
    if (i + 1 == in.size()) {
        uint32_t v = in[i] << 16;
        out += {abc[(v >> 18) & 63], abc[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        uint32_t v = (in[i] << 16) | (in[i + 1] << 8);
        out += {abc[(v >> 18) & 63], abc[(v >> 12) & 63], abc[(v >> 6) & 63], '='};
    }
    return out;
}

class ParticleSystemTest : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // FileUtils is a singleton, so the original list is kept to be restored in TearDown.
        _savedPaths = FileUtils::getInstance()->getSearchPaths();
        FileUtils::getInstance()->addSearchPath(tempDir(), true);
        Director::getInstance()->setRenderer(&renderer);
        // Without recording there would be no batches for the tests to look at.
        renderer.setRecording(true);
        scene = runScene();
    }
    void TearDown() override {
        // The renderer is a member of this fixture, so the Director must let go of it before the
        // fixture is destroyed.
        Director::getInstance()->setRenderer(nullptr);
        // The cache outlives the test, and a later test could otherwise get a picture cached here
        // under the same name.
        TextureCache::getInstance()->removeAllTextures();
        FileUtils::getInstance()->setSearchPaths(_savedPaths);
        EngineFixture::TearDown();
    }

    // PNG bytes of a w x h picture.
    std::vector<uint8_t> png(int w, int h) {
        Image* img = Image::create();
        // Four bytes a pixel, all set to 200; a 16 x 8 picture takes 512 bytes. The tests look
        // only at its size.
        img->initWithPixels(std::vector<uint8_t>(static_cast<size_t>(w * h * 4), 200), w, h);
        std::string path = tempDir() + "tmp.png";
        EXPECT_TRUE(img->saveToFile(path));
        // The encoder writes to a file, so the bytes are read back from there. The name is fixed,
        // and the next call overwrites it.
        std::ifstream f(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }

    void write(const std::string& name, const std::string& text) {
        std::string path = tempDir() + name;
        // An output stream does not create directories, so a name such as "fx/spark.png" needs its
        // folder first.
        if (auto slash = path.rfind('/'); slash != std::string::npos)
            FileUtils::getInstance()->createDirectory(path.substr(0, slash));
        // Binary mode and a string that knows its length let this write pictures as well as text,
        // zero bytes included.
        std::ofstream(path, std::ios::binary) << text;
    }

    // A particle file in the editors' layout with the given overrides (key -> "<type>value</type>").
    static std::string plist(std::map<std::string, std::string> values) {
        // A complete, valid emitter: 50 particles, 0.1 s of emission, lives of 0.4 to 0.6 s. A
        // test names just the values it cares about.
        std::map<std::string, std::string> d = {{"maxParticles", "<real>50</real>"},
                                                {"duration", "<real>0.1</real>"},
                                                {"emitterType", "<real>0</real>"},
                                                {"angle", "<real>90</real>"},
                                                {"angleVariance", "<real>180</real>"},
                                                {"speed", "<real>100</real>"},
                                                {"speedVariance", "<real>20</real>"},
                                                {"particleLifespan", "<real>0.5</real>"},
                                                {"particleLifespanVariance", "<real>0.1</real>"},
                                                {"startColorRed", "<real>1</real>"},
                                                {"startColorGreen", "<real>0.8</real>"},
                                                {"startColorBlue", "<real>0.2</real>"},
                                                {"startColorAlpha", "<real>1</real>"},
                                                {"startColorVarianceRed", "<real>0</real>"},
                                                {"startColorVarianceGreen", "<real>0</real>"},
                                                {"startColorVarianceBlue", "<real>0</real>"},
                                                {"startColorVarianceAlpha", "<real>0</real>"},
                                                {"finishColorRed", "<real>1</real>"},
                                                {"finishColorGreen", "<real>0</real>"},
                                                {"finishColorBlue", "<real>0</real>"},
                                                {"finishColorAlpha", "<real>0</real>"},
                                                {"finishColorVarianceRed", "<real>0</real>"},
                                                {"finishColorVarianceGreen", "<real>0</real>"},
                                                {"finishColorVarianceBlue", "<real>0</real>"},
                                                {"finishColorVarianceAlpha", "<real>0</real>"},
                                                {"startParticleSize", "<real>32</real>"},
                                                {"startParticleSizeVariance", "<real>4</real>"},
                                                {"finishParticleSize", "<real>8</real>"},
                                                {"finishParticleSizeVariance", "<real>0</real>"},
                                                {"gravityx", "<real>0</real>"},
                                                {"gravityy", "<real>-50</real>"},
                                                {"radialAcceleration", "<real>0</real>"},
                                                {"radialAccelVariance", "<real>0</real>"},
                                                {"tangentialAcceleration", "<real>0</real>"},
                                                {"tangentialAccelVariance", "<real>0</real>"},
                                                {"sourcePositionx", "<real>0</real>"},
                                                {"sourcePositiony", "<real>0</real>"},
                                                {"sourcePositionVariancex", "<real>5</real>"},
                                                {"sourcePositionVariancey", "<real>5</real>"},
                                                {"blendFuncSource", "<integer>770</integer>"},
                                                {"blendFuncDestination", "<integer>1</integer>"},
                                                {"textureFileName", "<string>spark.png</string>"}};
        for (auto& [k, v] : values) {
            // An empty value removes the key from the file. Any other value replaces the default
            // or adds a key that has none, such as emissionRate.
            if (v.empty())
                d.erase(k);
            else
                d[k] = v;
        }
        std::ostringstream s;
        s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n";
        // The map is sorted, so the keys come out alphabetically whatever the order of the
        // overrides. The 300 characters kept by the truncated case therefore end inside the
        // emitterType entry, before maxParticles.
        for (auto& [k, v] : d)
            s << "<key>" << k << "</key>" << v << "\n";
        s << "</dict></plist>\n";
        return s.str();
    }

    // Counts only warnings from the ParticleSystem channel, so messages of other parts of the
    // engine do not disturb the result.
    int loggedWith(const std::string& fragment) const {
        return loggedCount(eng::Warn, "ParticleSystem", fragment);
    }

    NullRenderer renderer;
    Scene* scene = nullptr;

private:
    std::vector<std::string> _savedPaths;
};

TEST(ParticleData, DecodesEmbeddedPictureData) {
    // Contains zeros and a byte above 127. It starts with 0 and 1, which is neither a gzip nor a
    // zlib header, so the uncompressed case must come back unchanged.
    std::vector<uint8_t> raw = {0, 1, 2, 250, 0, 0, 99, 't', 'e', 'x', 't'};
    std::vector<uint8_t> out;
    std::vector<uint8_t> whole = gzip(raw);
    // The gzip header takes 10 bytes, so 12 leave it recognisable but with only two bytes of
    // compressed data.
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + 12);
    struct Case {
        const char* name;
        std::vector<uint8_t> in;
        bool ok;
    } cases[] = {{"gzip", gzip(raw), true},
                 {"zlib", gzip(raw, false), true},
                 {"not compressed", raw, true},
                 {"gzip cut short", cut, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(inflateIfCompressed(c.in, out), c.ok) << c.name;
        // The output is compared only after success; nothing is expected of its contents when
        // decoding fails.
        if (c.ok) {
            EXPECT_EQ(out, raw) << c.name;
        }
    }
    // A small file that would inflate beyond the limit is refused.
    EXPECT_FALSE(inflateIfCompressed(gzip(std::vector<uint8_t>(1 << 20, 0)), out, 1000));

    EXPECT_TRUE(base64Decode(base64(raw), out));
    EXPECT_EQ(out, raw);
    EXPECT_TRUE(base64Decode("AAEC\n+gAA\r\nY3Rl eHQ=", out)); // line breaks as editors write them
    EXPECT_EQ(out, raw);
    // A character outside the alphabet is an error, unlike the white space accepted above.
    EXPECT_FALSE(base64Decode("AAE*", out));
    // Padding ends the data, so further characters behind it are refused.
    EXPECT_FALSE(base64Decode("AA==AA", out));
}

TEST_F(ParticleSystemTest, BurstWithEmbeddedPictureEmitsDrawsAndRemovesItself) {
    // No file called burst_tex.png is written, so the 16 x 8 texture can only come from the
    // embedded data.
    write("game_res/burst.plist",
          plist({{"textureFileName", "<string>burst_tex.png</string>"},
                 {"textureImageData", "<string>" + base64(gzip(png(16, 8))) + "</string>"}}));
    ParticleSystemQuad* p = ParticleSystemQuad::create("game_res/burst.plist");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->getTexture(), nullptr);
    EXPECT_EQ(p->getTexture()->getPixelsWide(), 16);
    EXPECT_EQ(p->getTexture()->getPixelsHigh(), 8);
    // The file's blend values 770 and 1 have to be recognised as this pair.
    EXPECT_EQ(p->getBlendFunc(), BlendFunc::ADDITIVE);
    EXPECT_EQ(p->getTotalParticles(), 50);
    EXPECT_FLOAT_EQ(p->getEmissionRate(), 100); // 50 particles over a 0.5 s life
    EXPECT_FALSE(logContains("ParticleSystem"));

    p->setAutoRemoveOnFinish(true);
    p->setPosition(400, 300);
    // Holds a reference of its own, so the emitter can still be asked for its state after it has
    // removed itself from the scene.
    RefPtr<Node> watch(p);
    scene->addChild(p, 3);
    step(1.0f / 60, 3);
    // At 100 particles a second, three frames of 1/60 s emit about five.
    size_t live = p->getParticleCount();
    EXPECT_GT(live, 0u);
    EXPECT_LE(live, 50u);
    // Must stop the test on failure, because back() on an empty list is undefined.
    ASSERT_FALSE(renderer.batches().empty());
    const auto& batch = renderer.batches().back();
    EXPECT_EQ(batch.texture, p->getTexture());
    EXPECT_EQ(batch.blend, BlendFunc::ADDITIVE);
    EXPECT_EQ(batch.vertices.size(), live * 6); // two triangles a particle
    // Around the emitter, in world space.
    for (const Vertex& v : batch.vertices) {
        // In 0.05 s a particle at the top speed of 120 covers 6 units. With 5 for the start
        // position and 18 for half the largest size, a corner is at most about 29 away on an axis.
        EXPECT_NEAR(v.pos.x, 400, 60);
        EXPECT_NEAR(v.pos.y, 300, 60);
    }

    advance(0.1f);
    EXPECT_FALSE(p->isActive()); // the duration is over: no new particles
    // Longer than the longest life of 0.6 s, so the last particle emitted has expired as well.
    advance(1.0f);
    EXPECT_EQ(p->getParticleCount(), 0u);
    EXPECT_EQ(p->getParent(), nullptr); // removed itself
}

TEST_F(ParticleSystemTest, PictureByNameBesideTheFile) {
    std::vector<uint8_t> bytes = png(4, 4);
    write("fx/spark.png", std::string(bytes.begin(), bytes.end()));
    // The file names just "spark.png", which exists only in fx. It is found only if the name is
    // resolved against the folder of the particle file.
    write("fx/sparks.plist", plist({}));
    ParticleSystemQuad* p = ParticleSystemQuad::create("fx/sparks.plist");
    ASSERT_NE(p->getTexture(), nullptr);
    EXPECT_EQ(p->getTexture()->getPixelsWide(), 4);
}

TEST_F(ParticleSystemTest, GravityPullsFreeParticlesWhereverTheEmitterGoes) {
    // One particle with no speed and no spread in position, so gravity alone moves it. Its life of
    // 10 s outlasts the test, and the limit of one keeps others from joining it.
    write("one.plist", plist({{"maxParticles", "<real>1</real>"},
                              {"emissionRate", "<real>60</real>"},
                              {"duration", "<real>-1</real>"},
                              {"speed", "<real>0</real>"},
                              {"speedVariance", "<real>0</real>"},
                              {"particleLifespan", "<real>10</real>"},
                              {"particleLifespanVariance", "<real>0</real>"},
                              {"sourcePositionVariancex", "<real>0</real>"},
                              {"sourcePositionVariancey", "<real>0</real>"},
                              {"gravityy", "<real>-100</real>"}}));
    ParticleSystemQuad* p = ParticleSystemQuad::create("one.plist");
    p->setPosition(200, 500);
    scene->addChild(p);
    // At 60 a second the particle is due within the first frames. It has to exist before the
    // emitter moves.
    step(1.0f / 60, 2);
    ASSERT_EQ(p->getParticleCount(), 1u);
    p->setPosition(900, 100); // emitted particles stay in the world
    advance(1.0f);
    const auto& part = p->getParticles()[0];
    // The particle's position counts from where it was emitted, so moving the emitter to 900 must
    // not show up in it.
    EXPECT_NEAR(part.pos.x, 0, 1e-3);
    // Half of 100 times 1 squared is 50. The tolerance covers the frames stepped before and the
    // error of moving in discrete steps.
    EXPECT_NEAR(part.pos.y, -50, 5); // half of g t squared
    const auto& v = renderer.batches().back().vertices;
    // The middle between the first two corners is the particle's centre in x, whatever its random
    // size. It stays at the old emitter position of 200.
    EXPECT_NEAR((v[0].pos.x + v[1].pos.x) / 2, 200, 1);
}

TEST_F(ParticleSystemTest, JunkValuesAreClampedWithOneLogLine) {
    write("junk.plist", plist({{"maxParticles", "<real>1e12</real>"},
                               {"particleLifespan", "<real>nan</real>"},
                               {"startParticleSize", "<real>-40</real>"},
                               {"startColorRed", "<real>7</real>"},
                               {"speed", "<string>fast</string>"},
                               {"duration", "<real>-30</real>"},
                               {"emitterType", "<real>9</real>"},
                               {"blendFuncSource", "<integer>999999</integer>"},
                               {"sourcePositionVariancex", "<real>inf</real>"}}));
    ParticleSystemQuad* p = ParticleSystemQuad::create("junk.plist");
    EXPECT_EQ(p->getTotalParticles(), ParticleSystem::MAX_PARTICLES);
    // A value that is not a finite number falls back to 0, as does the infinite position variance
    // below.
    EXPECT_EQ(p->getLife(), 0);
    EXPECT_EQ(p->getStartSize(), 0);
    // Colour channels end at 1, so 7 is cut to that.
    EXPECT_EQ(p->getStartColor().r, 1);
    EXPECT_EQ(p->getSpeed(), 0);
    // A negative duration means endless emission, and -30 ends up as the same constant that -1
    // stands for.
    EXPECT_EQ(p->getDuration(), ParticleSystem::DURATION_INFINITY);
    EXPECT_EQ(p->getEmitterMode(), ParticleSystem::Mode::RADIUS);
    EXPECT_EQ(p->getPosVar().x, 0);
    // Nine odd values in one file still give a single warning, not one for each value.
    EXPECT_EQ(loggedWith("unusable values"), 1);
    // The emission rate is particles divided by life, 50 / 0.5 in the burst test. With a life of 0
    // that has no finite result, yet the count has to stay within the limit.
    scene->addChild(p);
    advance(0.5f); // particles with no life come and go; nothing grows without bound
    EXPECT_LE(p->getParticleCount(), static_cast<size_t>(ParticleSystem::MAX_PARTICLES));
}

TEST_F(ParticleSystemTest, BrokenFilesGiveAnInertEmitterAndALogLine) {
    // A well-formed property list with a dictionary but no particle keys. It has to be told apart
    // from a damaged file, so its message differs.
    const std::string outline =
        "<?xml version=\"1.0\"?><plist><dict><key>bodies</key><dict><key>fish_1_yd_0</key>"
        "<dict><key>fixtures</key><array><dict><key>polygons</key><array><array>"
        "<string>{ 1,2 }</string></array></array></dict></array></dict></dict>"
        "</dict></plist>";
    struct Case {
        const char* name;
        std::string file;
        std::string content; // "" = no such file
        const char* logged;
    } cases[] = {{"missing file", "nofile.plist", "", "nothing will be emitted"},
                 {"not XML", "garbage.plist", "\x01\x02<plist><dict><key>", "nothing will be emitted"},
                 {"no dictionary", "array.plist", "<plist><array><real>1</real></array></plist>",
                  "nothing will be emitted"},
                 {"a body outline file", "outline.plist", outline, "not a particle file"},
                 {"truncated", "cut.plist", plist({}).substr(0, 300), "nothing will be emitted"}};
    for (const Case& c : cases) {
        // Several cases expect the same message, so a line left from the previous one would
        // satisfy the next.
        clearLog();
        if (!c.content.empty()) write(c.file, c.content);
        RefPtr<ParticleSystemQuad> p(ParticleSystemQuad::create(c.file));
        // Even a missing file has to yield an object, which callers can add to a scene like any
        // other.
        ASSERT_TRUE(p) << c.name;
        EXPECT_GE(loggedWith(c.logged), 1) << c.name;
        p->setAutoRemoveOnFinish(true);
        scene->addChild(p.get());
        // Without anything to emit, the emitter counts as finished at once; five frames are enough
        // for it to leave the scene.
        step(1.0f / 60, 5);
        EXPECT_EQ(p->getParent(), nullptr) << c.name;
        EXPECT_EQ(p->getParticleCount(), 0u) << c.name;
        EXPECT_FALSE(p->isActive()) << c.name;
    }
    // Removed themselves; the scene is empty again.
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(ParticleSystemTest, BrokenEmbeddedPictureDrawsUntexturedSquares) {
    // The three cases fail at different stages: the first at base64, the second only when the
    // unpacked bytes are read as a picture. The last has six bytes, fewer than a gzip header
    // needs.
    struct Case {
        const char* name;
        std::string data;
    } cases[] = {
        {"not base64", "<string>%%%%</string>"},
        {"gzip of junk", "<string>" + base64(gzip({1, 2, 3, 4, 5})) + "</string>"},
        {"cut gzip", "<string>" + base64(std::vector<uint8_t>({0x1F, 0x8B, 8, 0, 0, 0})) + "</string>"}};
    for (const Case& c : cases) {
        clearLog();
        // A texture cached by an earlier case could otherwise hide that this one has no picture.
        TextureCache::getInstance()->removeAllTextures();
        write("bad.plist",
              plist({{"textureFileName", "<string>none.png</string>"}, {"textureImageData", c.data}}));
        ParticleSystemQuad* p = ParticleSystemQuad::create("bad.plist");
        EXPECT_EQ(p->getTexture(), nullptr) << c.name;
        EXPECT_GE(loggedWith("no usable picture"), 1) << c.name;
        scene->addChild(p);
        step(1.0f / 60, 3);
        // The missing picture must not stop the simulation: particles are still emitted.
        EXPECT_GT(p->getParticleCount(), 0u) << c.name;
        p->removeFromParent();
    }
}

TEST_F(ParticleSystemTest, StopAndResetSystem) {
    write("loop.plist", plist({{"duration", "<real>-1</real>"}}));
    ParticleSystemQuad* p = ParticleSystemQuad::create("loop.plist");
    scene->addChild(p);
    advance(0.3f);
    EXPECT_TRUE(p->isActive());
    EXPECT_GT(p->getParticleCount(), 0u);
    // Stops new particles only; those already out live on until their time is over, at most 0.6 s,
    // which the next second covers.
    p->stopSystem();
    advance(1.0f);
    EXPECT_EQ(p->getParticleCount(), 0u);
    EXPECT_EQ(p->getParent(), scene); // auto-remove is off
    // The same emitter has to start again after it ran empty, and three frames at 100 particles a
    // second are enough to see some.
    p->resetSystem();
    step(1.0f / 60, 3);
    EXPECT_TRUE(p->isActive());
    EXPECT_GT(p->getParticleCount(), 0u);
}

} // namespace
