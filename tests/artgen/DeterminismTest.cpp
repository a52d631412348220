// Generating again gives the same bytes as the build's folder, so builds are reproducible.
#include "ArtFolder.h"
#include "Generator.h"

#include <filesystem>
#include <random>

namespace arttest {

namespace {

// Each test gets its own directory under the system's temp folder, with a random number in its
// name so that runs at the same time do not write into each other's files.
class Regenerate : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        _dir = (std::filesystem::temp_directory_path() / ("artgen_test_" + std::to_string(rd()))).string();
        std::filesystem::create_directories(_dir);
    }
    void TearDown() override {
        // The error_code overload does not throw, so a directory that cannot be removed does not
        // fail the test.
        std::error_code ec;
        std::filesystem::remove_all(_dir, ec);
    }
    const std::string& tempDir() const { return _dir; }

private:
    std::string _dir;
};

} // namespace

TEST_F(Regenerate, ASecondRunWritesTheSameBytes) {
    artgen::Manifest m;
    std::string error;
    ASSERT_TRUE(artgen::loadManifestFile(ARTGEN_MANIFEST, m, error)) << error;
    artgen::GenerateOptions o;
    o.outDir = tempDir();
    o.sourceDir = ARTGEN_SOURCE_DIR;
    o.threads = 3;
    o.only = {"game_res/fish_yd_0.png",       "game_res/fish_yd_0.plist",    "login_res/bt_ensure_1.png",
              "game_res/num_clear_strip.png", "game_res/fish_0.plist",       "game_res/particles_test2.plist",
              "sound_res/SHELL_8.ogg",        "sound_res/MUSIC_BACK_01.ogg", "public_res/help.txt"};
    artgen::GenerateReport report;
    ASSERT_TRUE(artgen::generate(m, o, report, error)) << error;
    // The report has to count exactly the nine names in only, so a name that produced nothing or
    // an extra file shows up here.
    EXPECT_EQ(report.files, static_cast<int>(o.only.size()));
    for (const auto& f : o.only) {
        std::string fresh = readText(tempDir() + "/" + f);
        std::string built = readText(fish::buildArtDirectory() + f);
        // readText gives an empty string for a file it cannot open, so without this check two
        // missing files would compare as equal.
        ASSERT_FALSE(fresh.empty()) << f;
        EXPECT_TRUE(fresh == built) << f << " differs from the build's copy";
    }
}

TEST_F(Regenerate, AMissingFontOrSourceIsReportedNotIgnored) {
    artgen::Manifest m;
    std::string error;
    ASSERT_TRUE(artgen::loadManifest("text public_res/help.txt source=nothing_here.txt\n", m, error));
    artgen::GenerateOptions o;
    o.outDir = tempDir();
    // The source folder is the new, still empty temp directory, so nothing_here.txt cannot be
    // found there.
    o.sourceDir = tempDir();
    artgen::GenerateReport report;
    EXPECT_FALSE(artgen::generate(m, o, report, error));
    EXPECT_NE(error.find("nothing_here.txt"), std::string::npos) << error;
    // The text source is still missing in this second run, so the test also requires that the font
    // problem gets into error.
    o.fontPath = tempDir() + "/no_font.ttc";
    EXPECT_FALSE(artgen::generate(m, o, report, error));
    EXPECT_NE(error.find("font"), std::string::npos) << error;
}

} // namespace arttest
