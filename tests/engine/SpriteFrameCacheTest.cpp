#include "support/EngineFixture.h"

#include "engine/2d/SpriteFrameCache.h"
#include "engine/renderer/Texture2D.h"

using namespace eng;

using SpriteFrameCacheTest = test::EngineFixture;

// Frames whose numbers cannot place them inside the picture are skipped with a log line; a NaN passes
// every "is it outside" comparison, so it must be refused by the way the check is written.
TEST_F(SpriteFrameCacheTest, FramesWithNumbersOutsideThePictureAreSkipped) {
    RefPtr<Texture2D> tex(new Texture2D());
    tex->release();
    ASSERT_TRUE(tex->initWithPixels(std::vector<uint8_t>(16 * 16 * 4, 255), 16, 16));
    auto sheet = [](const char* x, const char* w) {
        return std::string("<plist><dict><key>frames</key><dict><key>f.png</key><dict>") +
               "<key>x</key><real>" + x + "</real><key>y</key><real>0</real>" + "<key>width</key><real>" + w +
               "</real><key>height</key><real>4</real></dict></dict></dict></plist>";
    };
    struct Case {
        const char* what;
        const char* x;
        const char* width;
        int added;
    } cases[] = {
        {"inside", "2", "4", 1},       {"past the right edge", "14", "4", 0}, {"negative", "-1", "4", 0},
        {"NaN origin", "nan", "4", 0}, {"NaN width", "0", "nan", 0},          {"infinite", "0", "inf", 0},
    };
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cache->removeSpriteFrames();
        clearLog();
        EXPECT_EQ(cache->addSpriteFramesWithFileContent(sheet(c.x, c.width), tex.get(), "s.plist"), c.added);
        EXPECT_EQ(cache->findSpriteFrame("f.png") != nullptr, c.added == 1);
        if (!c.added) {
            EXPECT_TRUE(logged(eng::Warn, "SpriteFrameCache", "outside"));
        }
    }
}
