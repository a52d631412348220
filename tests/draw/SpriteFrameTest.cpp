/*
 * Loads property-list sheets into the shared SpriteFrameCache and checks the frames, the sprites
 * made from them and the warnings for bad input. Frames are looked up by name, and a leading #
 * makes Sprite::create take a frame name instead of a picture file. Because the cache is shared,
 * frames loaded by one step stay visible to the next until they are removed, which the counts and
 * lookups here depend on.
 */
#include "DrawFixture.h"

using namespace eng;
using drawtest::DrawFixture;

namespace {

class SpriteFrameTest : public DrawFixture {};

struct FrameExpect {
    const char* name;
    // The size is the upright one even for a turned frame: b.png is 16 x 8 here although it fills
    // an 8 x 16 region of the sheet.
    Rect rect;
    bool rotated;
    // Distance from the centre of the untrimmed picture to the centre of the trimmed one, y up.
    // For c.png the trimmed centre is at (4 + 5, 2 + 6) = (9, 8) and the full centre at (8, 10),
    // which gives (1, -2).
    Vec2 offset;
    Size original;
};

TEST_F(SpriteFrameTest, ReadsEveryTexturePackerFormat) {
    const FrameExpect a{"a.png", Rect(0, 0, 16, 16), false, Vec2(0, 0), Size(16, 16)};
    const FrameExpect b{"b.png", Rect(16, 0, 16, 8), true, Vec2(0, 0), Size(16, 8)};
    const FrameExpect c{"c.png", Rect(32, 0, 10, 12), false, Vec2(1, -2), Size(16, 20)};
    struct Case {
        const char* plist;
        std::vector<FrameExpect> frames;
        // Aliases are not counted: sheet_f3.plist also answers to a_alias.png but adds 3.
        int added;
    } cases[] = {
        {"sheet_f0.plist", {a, c}, 2},
        {"sheet_f1.plist", {a, c}, 2},
        {"sheet_f2.plist", {a, b, c}, 3},
        {"sheet_f3.plist", {a, b, c}, 3},
    };
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.plist);
        // The sheets use the same frame names, so a frame left from the previous one could satisfy
        // the lookups below.
        cache->removeSpriteFrames();
        EXPECT_EQ(cache->addSpriteFramesWithFile(k.plist), k.added);
        EXPECT_TRUE(cache->isSpriteFramesWithFileLoaded(k.plist));
        for (const FrameExpect& e : k.frames) {
            SCOPED_TRACE(e.name);
            SpriteFrame* f = cache->getSpriteFrameByName(e.name);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->getRect(), e.rect);
            EXPECT_EQ(f->isRotated(), e.rotated);
            EXPECT_EQ(f->getOffset(), e.offset);
            EXPECT_EQ(f->getOriginalSize(), e.original);
            ASSERT_NE(f->getTexture(), nullptr);
            EXPECT_EQ(f->getTexture()->getPixelsWide(), 64);
        }
    }
    // The last sheet is still loaded here, since the cache is emptied at the start of a round and
    // not at its end. An alias is a second name for the same frame object, so the pointers match.
    EXPECT_EQ(cache->getSpriteFrameByName("a_alias.png"),
              cache->getSpriteFrameByName("a.png")); // format 3 alias
    cache->removeSpriteFramesFromFile("sheet_f3.plist");
    EXPECT_EQ(cache->findSpriteFrame("b.png"), nullptr);
}

TEST_F(SpriteFrameTest, SpritesFromFramesTakeTheUntrimmedSize) {
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet_f2.plist");
    struct Case {
        const char* file;
        Size size;
        // Lower left corner of the trimmed picture inside the full size: half the trimmed space
        // plus the frame's offset. For c.png that is (16 - 10) / 2 + 1 = 4 and (20 - 12) / 2 - 2 =
        // 2.
        Vec2 offsetPosition;
    } cases[] = {
        {"#a.png", Size(16, 16), Vec2(0, 0)},
        {"#b.png", Size(16, 8), Vec2(0, 0)},
        // trimmed 10 x 12 inside 16 x 20, moved by the offset (1, -2)
        {"#c.png", Size(16, 20), Vec2(4, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Sprite* s = Sprite::create(c.file);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getContentSize(), c.size);
        EXPECT_EQ(s->getOffsetPosition(), c.offsetPosition);
        EXPECT_EQ(s->getAnchorPoint(), Vec2(0.5f, 0.5f));
    }
    Sprite* s = Sprite::create("#a.png");
    // Changing the frame also changes the content size, here from 16 x 16 to 16 x 20.
    s->setSpriteFrame("c.png");
    EXPECT_EQ(s->getContentSize(), Size(16, 20));
    EXPECT_TRUE(s->isFrameDisplayed(SpriteFrameCache::getInstance()->getSpriteFrameByName("c.png")));
}

TEST_F(SpriteFrameTest, BrokenSheetsAddWhatIsSoundAndLogTheRest) {
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    // One bad entry does not reject the sheet: the four bad ones are skipped, each with a warning
    // that names it, and the sound one is counted.
    EXPECT_EQ(cache->addSpriteFramesWithFile("sheet_broken.plist"), 1);
    EXPECT_NE(cache->findSpriteFrame("good.png"), nullptr);
    for (const char* bad : {"noframe.png", "garbled.png", "outside.png", "notadict.png"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(cache->findSpriteFrame(bad), nullptr);
        EXPECT_TRUE(logged(eng::Warn, "SpriteFrameCache", bad));
    }

    // Here the whole text is unusable, so nothing is added. The nesting case feeds 5000 opening
    // brackets, which the reader must turn down with a warning like any other bad text.
    struct Case {
        const char* what;
        std::string content;
    } cases[] = {
        {"not xml", "this is not a property list"},
        {"cut short", "<?xml version=\"1.0\"?><plist><dict><key>frames</key><dict><key>a.png</key>"},
        {"no frames", "<plist><dict><key>metadata</key><dict/></dict></plist>"},
        {"unknown format",
         "<plist><dict><key>frames</key><dict/><key>metadata</key><dict><key>format</key><integer>9</integer>"
         "</dict></dict></plist>"},
        {"deep nesting", std::string(5000, '<')},
    };
    // A valid texture is passed in, so a result of 0 can only come from the text.
    Texture2D* tex = TextureCache::getInstance()->addImage("sheet.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, a warning from the previous case would satisfy the check.
        clearLog();
        EXPECT_EQ(cache->addSpriteFramesWithFileContent(c.content, tex, "x.plist"), 0);
        EXPECT_TRUE(logged(eng::Warn, "SpriteFrameCache"));
    }
    clearLog();
    EXPECT_EQ(cache->addSpriteFramesWithFile("no_such_sheet.plist"), 0);
    EXPECT_TRUE(logged(eng::Warn, "SpriteFrameCache", "no_such_sheet.plist"));
}

TEST_F(SpriteFrameTest, MissingFramesLogAndGiveNoSprite) {
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName("fish_99_yd_0.png"), nullptr);
    EXPECT_TRUE(logged(eng::Warn, "SpriteFrameCache", "fish_99_yd_0.png"));
    // An unknown frame gives a null pointer rather than an empty sprite, so callers have to test
    // the result.
    EXPECT_EQ(Sprite::create("#nothing.png"), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrameName("nothing.png"), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrame(nullptr), nullptr);
    Sprite* s = Sprite::create("sheet.png");
    s->setSpriteFrame("nothing.png"); // stays as it was
    EXPECT_EQ(s->getContentSize(), Size(64, 32));
}

TEST_F(SpriteFrameTest, FramesCutByRectangleAndRemovalOfAll) {
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    SpriteFrame* f = SpriteFrame::create("sheet.png", Rect(8, 4, 20, 10));
    ASSERT_NE(f, nullptr);
    cache->addSpriteFrame(f, "cut");
    Sprite* s = Sprite::createWithSpriteFrameName("cut");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getContentSize(), Size(20, 10));
    EXPECT_EQ(s->getTextureRect(), Rect(8, 4, 20, 10));
    cache->addSpriteFramesWithFile("sheet_f2.plist");
    // The frame added by hand plus the three of the sheet.
    EXPECT_EQ(cache->getSpriteFrameCount(), 4u);
    cache->removeSpriteFrames();
    EXPECT_EQ(cache->getSpriteFrameCount(), 0u);
    // The sprite keeps its own reference to the texture.
    EXPECT_NE(s->getTexture(), nullptr);
}

} // namespace
