// The frames and pictures the client asks for by name, checked against what the sheets list.
#include "ArtFolder.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <set>

namespace arttest {

namespace {

// Each pattern gets both arguments, even when it holds a single %d: printf ignores surplus
// arguments, so "water_%d.png" with 3 gives "water_3.png". Text past 127 characters is cut.
std::string format(const char* pattern, int a, int b = 0) {
    char buf[128];
    std::snprintf(buf, sizeof buf, pattern, a, b);
    return buf;
}

// One row stands for a whole run of file names. The type range includes both ends, and -1 to -1
// still makes one pass, with t = -1, so untyped families go through the same loop.
struct Family {
    const char* pattern;     // "%d" of the type (when typed) then of the frame
    int firstType, lastType; // -1: no type
    // Number of frames for a type. Frames are numbered from 0, so 12 means 0 to 11.
    std::function<int(int)> count;
};

int fixed12(int) {
    return 12;
}

} // namespace

TEST_F(ArtFolder, EveryAnimationFrameOfTheLoadingSceneIsInASheet) {
    std::set<std::string> frames;
    for (const auto& s : manifest().sheets)
        for (const auto& f : s.frames)
            frames.insert(f.name);

    // The first row alone gives 336 names: 36 for type 5, 6 × 24 for types 13 to 18 and 13 × 12
    // for the others. The dying frames skip type 18, hence their two rows.
    const Family families[] = {
        {"fish_%d_yd_%d.png", 0, 19, [](int t) { return t == 5                 ? 36
                                                        : (t >= 13 && t <= 18) ? 24
                                                                               : 12; }},
        {"fish_%d_die_%d.png", 0, 17, fixed12},
        {"fish_%d_die_%d.png", 19, 19, fixed12},
        // The game service crowns and arms the ordinary fish up to type 12: their glow and bomb move.
        {"fish_%d_yd_light_%d.png", 0, 12, [](int t) { return t == 5 ? 36 : 12; }},
        {"fish_%d_die_light_%d.png", 0, 6, fixed12},
        {"fish_%d_bomb_%d.png", 0, 12, [](int) { return 2; }},
        {"fish_btoq_yd_%d.png", -1, -1, [](int) { return 8; }},
        {"fish_qtob_yd_%d.png", -1, -1, [](int) { return 8; }},
        {"water_%d.png", -1, -1, fixed12},
        {"fort_%d.png", -1, -1, [](int) { return 6; }},
        {"fort_light_%d.png", -1, -1, [](int) { return 6; }},
        {"silver_coin_%d.png", -1, -1, [](int) { return 10; }},
        {"gold_coin_%d.png", -1, -1, [](int) { return 10; }},
        {"copper_coin_%d.png", -1, -1, [](int) { return 10; }},
        {"bomb_%d.png", -1, -1, [](int) { return 15; }},
        {"bullet_%d.png", -1, -1, [](int) { return 10; }},
        {"light_%d.png", -1, -1, [](int) { return 16; }},
        {"fortlight_%d.png", -1, -1, [](int) { return 4; }},
        {"fish_%d_yd_crown.png", 0, 12, [](int) { return 1; }},
    };
    int checked = 0;
    for (const auto& fam : families) {
        for (int t = fam.firstType; t <= fam.lastType; ++t) {
            for (int i = 0; i < fam.count(t); ++i) {
                std::string name = t < 0 ? format(fam.pattern, i) : format(fam.pattern, t, i);
                // A typed family with a single frame has no frame number in its name: type 3 gives
                // "fish_3_yd_crown.png".
                if (fam.count(t) == 1 && t >= 0) name = format(fam.pattern, t);
                EXPECT_TRUE(frames.count(name)) << name;
                ++checked;
            }
        }
    }
    // This name has no number, so no row of the table covers it.
    EXPECT_TRUE(frames.count("light.png"));
    // The rows add up to 982 names. The bound keeps a shrunken table or a loop that never runs
    // from passing unnoticed.
    EXPECT_GT(checked, 850);
}

// Here the files only have to open; what the pictures and lists contain is compared in the test
// that walks the manifest's sheets.
TEST_F(ArtFolder, TheNineSheetsOfTheLoadingSceneHaveTheirPictureAndList) {
    for (const char* name : {"fish_yd_0", "fish_yd_1", "fish_tharnu_0", "fish_tharnu_1", "fish_die_0",
                             "fish_die_1", "whater", "bullet", "fish_light"}) {
        std::string base = std::string("game_res/") + name;
        EXPECT_TRUE(manifest().sheet(base)) << base;
        EXPECT_TRUE(std::ifstream(path(base + ".png")).good()) << base;
        EXPECT_TRUE(std::ifstream(path(base + ".plist")).good()) << base;
    }
}

TEST_F(ArtFolder, PicturesCutIntoCellsAreLargeEnoughForTheirCells) {
    // The smallest picture that still holds the cells. For the faces the second row starts at 96
    // and is 48 high, so 144; face 25 lies at (240, 96).
    struct Cut {
        const char* picture;
        int minW, minH;
    } cuts[] = {
        {"game_res/fish_bomb_ball.png", 5 * 70, 2 * 70}, // 2 rows of 5 cells of 70 × 70
        {"game_res/fish_bomb_light.png", 6 * 40, 256},   // 1 row of 6 cells of 40 × 256, beams cut 60 wide
        {"login_res/register_head_test.png", 20 * 48, 96 + 48}, // faces at (f mod 20 × 48, f div 20 × 96)
    };
    for (const auto& c : cuts) {
        Picture p;
        std::string error;
        ASSERT_TRUE(readPngFile(path(c.picture), p, error)) << error;
        EXPECT_GE(p.w, c.minW) << c.picture;
        EXPECT_GE(p.h, c.minH) << c.picture;
    }
}

} // namespace arttest
