// Choosing the art folder: an explicit setting, then FISH_ART_DIR, then the build's folder.
#include <gtest/gtest.h>

#include <fish_art/ArtDir.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Takes FISH_ART_DIR out of the environment for each test and puts it back afterwards, so a value
// set in the developer's shell cannot change the results.
class ArtDir : public ::testing::Test {
protected:
    void SetUp() override {
        const char* v = std::getenv("FISH_ART_DIR");
        // The text is copied because changing the environment can invalidate the pointer from
        // getenv(). An empty optional means unset, which differs from set but empty.
        if (v) _saved = v;
        unsetenv("FISH_ART_DIR");
    }
    void TearDown() override {
        if (_saved)
            setenv("FISH_ART_DIR", _saved->c_str(), 1);
        else
            unsetenv("FISH_ART_DIR");
    }

private:
    std::optional<std::string> _saved;
};

TEST_F(ArtDir, PrefersTheSettingThenTheEnvironmentThenTheBuild) {
    struct Case {
        const char* env; // null: unset
        std::string configured;
        std::string expected;
    } cases[] = {
        {nullptr, "", fish::buildArtDirectory()},
        {"", "", fish::buildArtDirectory()},
        {"/opt/fish/art", "", "/opt/fish/art/"},
        {"/opt/fish/art/", "", "/opt/fish/art/"},
        {"/opt/fish/art", "/home/me/real_art", "/home/me/real_art/"},
        {nullptr, "relative/art", "relative/art/"},
    };
    for (const auto& c : cases) {
        if (c.env)
            setenv("FISH_ART_DIR", c.env, 1);
        else
            unsetenv("FISH_ART_DIR");
        EXPECT_EQ(fish::artDirectory(c.configured), c.expected)
            << (c.env ? c.env : "(unset)") << " / " << c.configured;
    }
}

TEST_F(ArtDir, TheBuildFolderIsAbsoluteAndEndsInASlash) {
    std::string d = fish::buildArtDirectory();
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d.front(), '/');
    EXPECT_EQ(d.back(), '/');
}

} // namespace
