// Reading and expanding manifest lines; broken lines are refused with their line number.
#include "Manifest.h"

#include <gtest/gtest.h>

namespace {

using artgen::loadManifest;
using artgen::Manifest;

TEST(Manifest, RefusesBrokenLinesNamingTheLine) {
    struct Case {
        const char* text;
        const char* expected; // part of the error
    } cases[] = {
        {"image a.png style=button", "line 1: missing size"},
        {"# comment\n\nimage a.png size=0x10", "line 3: bad size"},
        {"image a.png size=10x10 color=#12", "bad colour"},
        {"button b_%d.png size=10x10 range=0-1 caption=x", "line 1: b_%d.png: expected 2"},
        {"image c_%d.png size=10x10 range=0-2 captions=a|b", "captions= lists 2 texts for 3"},
        {"frames game_res/none f.png draw=swim", "unknown sheet"},
        {"fish 0 size=10x20\nsheet s\nframes s f_%d_%d.png fish=0-1 count=2 draw=swim", "fish type 1"},
        {"sheet s\nframes s f_%d.png count=3 poses=4 size=4x4 draw=bullet", "bad poses="},
        {"image a.png size=10x10\nimage a.png size=10x10", "a.png is listed twice"},
        {"sound s_%d.ogg range=5-1", "bad range"},
        {"sound s.ogg seconds=-1", "seconds= out of range"},
        {"digits d.png glyph=10x10 first=9 last=0", "bad first=/last="},
        {"text t.txt", "missing source="},
        {"picture x.png", "unknown kind 'picture'"},
        {"image \"a.png size=1x1", "unterminated quote"},
        {"image a.png size=1x1 =3", "'=3' has no key"},
        {"image a.png size=1x1 b.png", "'b.png' after the attributes"},
    };
    // Every case starts with an empty Manifest, so names read before one case failed cannot raise
    // a duplicate error in the next.
    for (const auto& c : cases) {
        Manifest m;
        std::string error;
        EXPECT_FALSE(loadManifest(c.text, m, error)) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " gave: " << error;
    }
}

TEST(Manifest, ButtonsExpandIntoNormalAndDarkerPressedPictures) {
    Manifest m;
    std::string error;
    // In the first pattern the first number comes from range and the last is the variant's index.
    // Without variants= a button gets two pictures, normal and pressed.
    ASSERT_TRUE(
        loadManifest("button r/bt_room%d_%d.png size=30x20 caption=房 range=1-2 colors=#ff0000|#00ff00\n"
                     "button r/bt_mute_%d.png size=8x8 caption= variants=normal,pressed,muted\n",
                     m, error))
        << error;
    // Two rooms with two variants make four pictures, at indexes 0 to 3, and the three variants of
    // the mute button follow at 4 to 6.
    ASSERT_EQ(m.images.size(), 7u);
    EXPECT_EQ(m.images[0].path, "r/bt_room1_0.png");
    EXPECT_EQ(m.images[0].state, "normal");
    EXPECT_EQ(m.images[1].path, "r/bt_room1_1.png");
    EXPECT_EQ(m.images[1].state, "pressed");
    EXPECT_EQ(m.images[3].path, "r/bt_room2_1.png");
    // Index 3 is room 2 pressed, which takes the second entry of colors=. Its green is still the
    // full 1.0, so darkening for the pressed state must not be applied to color while the manifest
    // is expanded.
    EXPECT_FLOAT_EQ(m.images[3].color.g, 1.f);
    EXPECT_EQ(m.images[0].caption, "房");
    EXPECT_EQ(m.images[6].path, "r/bt_mute_2.png");
    EXPECT_EQ(m.images[6].state, "muted");
}

TEST(Manifest, FramesExpandPerFishTypeAndShareRepeatedPoses) {
    Manifest m;
    std::string error;
    ASSERT_TRUE(loadManifest("fish 3 size=40x80 color=#00ff00\nfish 5 size=60x70\n"
                             "sheet game_res/s max=1024\n"
                             "frames game_res/s fish_%d_yd_%d.png fish=3,5 count=6 poses=2 draw=swim\n"
                             "frames game_res/s fish_%d_yd_light_%d.png fish=5 count=2 draw=glow\n"
                             "frames game_res/s light.png size=64x500 draw=beam\n",
                             m, error))
        << error;
    const auto* s = m.sheet("game_res/s");
    ASSERT_TRUE(s);
    // Two fish with six frames each give indexes 0 to 11, the glow frames of fish 5 are 12 and 13,
    // and the beam is 14.
    ASSERT_EQ(s->frames.size(), 6u * 2 + 2 + 1);
    EXPECT_EQ(s->frames[0].name, "fish_3_yd_0.png");
    // All frames of one fish come before those of the next, so index 7 is 6 + 1, the second frame
    // of fish 5.
    EXPECT_EQ(s->frames[7].name, "fish_5_yd_1.png");
    EXPECT_EQ(s->frames[0].w, 40);
    EXPECT_EQ(s->frames[0].h, 80);
    // Frames 0, 2, 4 of one fish are one picture; frame 1 another; another fish never shares.
    EXPECT_EQ(s->frames[0].pictureKey(), s->frames[2].pictureKey());
    EXPECT_EQ(s->frames[0].pictureKey(), s->frames[4].pictureKey());
    EXPECT_NE(s->frames[0].pictureKey(), s->frames[1].pictureKey());
    EXPECT_NE(s->frames[0].pictureKey(), s->frames[6].pictureKey());
    // Glow frames are larger than their fish; a plain frame keeps its given size.
    EXPECT_GT(s->frames[12].w, 60);
    EXPECT_GT(s->frames[12].h, 70);
    EXPECT_EQ(s->frames[14].name, "light.png");
    EXPECT_EQ(s->frames[14].h, 500);
    // Frames are packed into their sheet, so only the sheet's picture and its property list count
    // as files, not the fifteen frame names.
    auto files = m.allFiles();
    EXPECT_EQ(files, (std::vector<std::string>{"game_res/s.png", "game_res/s.plist"}));
}

TEST(Manifest, ListsAndPatterns) {
    std::vector<int> v;
    ASSERT_TRUE(artgen::parseList("0-4,6-9", v));
    // Both ends of a range are included, and the ranges are joined in the order given, which
    // leaves out 5 here.
    EXPECT_EQ(v, (std::vector<int>{0, 1, 2, 3, 4, 6, 7, 8, 9}));
    // A range that runs backwards, a text that is no number and an empty list are all refused.
    EXPECT_FALSE(artgen::parseList("4-1", v));
    EXPECT_FALSE(artgen::parseList("a", v));
    EXPECT_FALSE(artgen::parseList("", v));
    std::string out;
    EXPECT_TRUE(artgen::expandPattern("sound_res/MUSIC_BACK_0%d.ogg", {3}, out));
    // The 0 before %d is plain text of the pattern, not padding, so the value 3 gives 03.
    EXPECT_EQ(out, "sound_res/MUSIC_BACK_03.ogg");
    // The number of values must equal the number of %d: one value is too few for two places and
    // too many for none.
    EXPECT_FALSE(artgen::expandPattern("a_%d_%d", {1}, out));
    EXPECT_FALSE(artgen::expandPattern("a", {1}, out));
}

} // namespace
