/*
 * Plays frame animations on a sprite cut from a sheet and checks which frame is visible as time
 * advances, along with the caching of animations and the handling of missing frames. The fixture
 * first registers named frames from the sheet, the tests build animations from those names, and
 * the visible frame is read back from the sprite's texture rectangle. Time moves only through
 * explicit steps, so the expected frame follows from the elapsed time divided by the frame delay.
 */
#include "DrawFixture.h"

using namespace eng;
using drawtest::DrawFixture;

namespace {

class AnimationTest : public DrawFixture {
protected:
    // The base set-up must run first, as it puts the folder with the drawing test data on the
    // search path. The frames then start at x = 0, 16, 32 and 48 in the top row of the sheet.
    void SetUp() override {
        DrawFixture::SetUp();
        Texture2D* t = TextureCache::getInstance()->addImage("sheet.png");
        for (int i = 0; i < 4; ++i)
            SpriteFrameCache::getInstance()->addSpriteFrame(
                SpriteFrame::createWithTexture(t, Rect(i * 16.f, 0, 16, 16)),
                "fish_3_yd_" + std::to_string(i) + ".png");
    }
    // Frames "fish_3_yd_%d.png" for i < count, like the loading scene builds them.
    static Animation* build(int count, float delay) {
        std::vector<SpriteFrame*> frames;
        for (int i = 0; i < count; ++i)
            frames.push_back(
                SpriteFrameCache::getInstance()->findSpriteFrame("fish_3_yd_" + std::to_string(i) + ".png"));
        return Animation::createWithSpriteFrames(frames, delay);
    }
    // Recovers the frame number from the left edge of the rectangle: x = 48 gives 3. This holds
    // for frames of the top row only, since y is ignored.
    static int shownFrame(Sprite* s) { return int(s->getTextureRect().origin.x / 16); }
};

TEST_F(AnimationTest, AnimateShowsEachFrameForItsDelay) {
    Scene* scene = runScene();
    Sprite* fish = Sprite::createWithSpriteFrameName("fish_3_yd_0.png");
    scene->addChild(fish);
    Animation* anim = build(4, 0.1f);
    EXPECT_FLOAT_EQ(anim->getDuration(), 0.4f);
    Animate* a = Animate::create(anim);
    EXPECT_FLOAT_EQ(a->getDuration(), 0.4f);
    fish->runAction(a);
    std::vector<int> seen;
    // Thirty steps make 0.5 s, longer than the 0.4 s animation, so the last steps also show that
    // the action ends and the final frame stays.
    for (int i = 0; i < 30; ++i) {
        step(1.0f / 60);
        // Records a frame only when it differs from the last one, which makes the list independent
        // of how many steps each frame lasted.
        if (seen.empty() || seen.back() != shownFrame(fish)) seen.push_back(shownFrame(fish));
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(fish->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(shownFrame(fish), 3); // ends on the last frame
}

TEST_F(AnimationTest, LoopsReverseRepeatAndRestore) {
    Scene* scene = runScene();
    Sprite* fish = Sprite::createWithSpriteFrameName("fish_3_yd_0.png");
    scene->addChild(fish);

    Animation* twice = build(2, 0.1f);
    // Two loops of two frames at 0.1 s each give the 0.4 s expected from the action.
    twice->setLoops(2);
    Animate* a = Animate::create(twice);
    EXPECT_FLOAT_EQ(a->getDuration(), 0.4f);
    fish->runAction(a);
    std::vector<int> seen;
    for (int i = 0; i < 30; ++i) {
        step(1.0f / 60);
        if (seen.empty() || seen.back() != shownFrame(fish)) seen.push_back(shownFrame(fish));
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 0, 1}));

    fish->runAction(Animate::create(build(4, 0.1f))->reverse());
    step(1.0f / 60);
    EXPECT_EQ(shownFrame(fish), 3);
    advance(0.5f);
    EXPECT_EQ(shownFrame(fish), 0);

    // Frame 2 is not part of the two-frame animation below, so seeing it again at the end can only
    // come from the restore.
    fish->setSpriteFrame("fish_3_yd_2.png");
    Animation* restoring = build(2, 0.1f);
    restoring->setRestoreOriginalFrame(true);
    fish->runAction(Animate::create(restoring));
    // At 0.12 s the second frame, number 1, is showing. Another 0.2 s brings the total to 0.32 s,
    // past the 0.2 s duration, and the original frame is back.
    advance(0.12f);
    EXPECT_EQ(shownFrame(fish), 1);
    advance(0.2f);
    EXPECT_EQ(shownFrame(fish), 2);

    fish->runAction(RepeatForever::create(Animate::create(build(4, 0.1f))));
    advance(1.05f); // 10.5 frame times in: frame 2 of the third round
    EXPECT_EQ(shownFrame(fish), 2);
}

TEST_F(AnimationTest, CacheByNameAndGapsForMissingFrames) {
    AnimationCache* cache = AnimationCache::getInstance();
    std::vector<SpriteFrame*> frames;
    for (int i = 0; i < 6; ++i) // frames 4 and 5 do not exist
        frames.push_back(
            SpriteFrameCache::getInstance()->findSpriteFrame("fish_3_yd_" + std::to_string(i) + ".png"));
    Animation* anim = Animation::createWithSpriteFrames(frames, 0.05f);
    // The lookups for the two unknown names add no frames, so the animation is shorter than the
    // list it was given.
    EXPECT_EQ(anim->getFrames().size(), 4u);
    cache->addAnimation(anim, "fish_3_yd");
    EXPECT_EQ(cache->getAnimation("fish_3_yd"), anim);
    EXPECT_EQ(cache->getAnimation("fish_18_die"), nullptr);
    Animation* other = build(2, 0.1f);
    cache->addAnimation(other, "fish_3_yd"); // replaced
    EXPECT_EQ(cache->getAnimation("fish_3_yd"), other);
    cache->removeAnimation("fish_3_yd");
    EXPECT_EQ(cache->getAnimationCount(), 0u);

    clearLog();
    EXPECT_EQ(Animate::create(nullptr), nullptr);
    EXPECT_TRUE(logged(eng::Warn, "Animate", "no animation"));
    // An animation with no frames runs and ends without touching the sprite.
    Scene* scene = runScene();
    // Starts on frame 1 rather than 0, so that a reset to the first frame would be noticed.
    Sprite* s = Sprite::createWithSpriteFrameName("fish_3_yd_1.png");
    scene->addChild(s);
    s->runAction(Animate::create(Animation::create()));
    step(0.1f, 2);
    EXPECT_EQ(shownFrame(s), 1);
    // Frames cut from a picture by rectangle, row by row.
    Animation* cut = Animation::create();
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            cut->addSpriteFrameWithTexture(TextureCache::getInstance()->addImage("sheet.png"),
                                           Rect(c * 16.f, r * 16.f, 16, 16));
    EXPECT_EQ(cut->getFrames().size(), 8u);
    // Entry 5 is the second cell of the second row (r = 1, c = 1), hence the corner at 16, 16.
    EXPECT_EQ(cut->getFrames()[5]->getSpriteFrame()->getRect(), Rect(16, 16, 16, 16));
    cut->addSpriteFrameWithFile("missing_frame.png");
    EXPECT_EQ(cut->getFrames().size(), 8u);
    EXPECT_TRUE(logged(eng::Warn, "Animation", "missing_frame.png"));
}

} // namespace
