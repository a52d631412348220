// The manifest and the build's art folder, shared by the folder tests.
#pragma once

#include "Manifest.h"
#include "Readers.h"

#include <gtest/gtest.h>

#include <fish_art/ArtDir.h>

namespace arttest {

class ArtFolder : public ::testing::Test {
protected:
    static const artgen::Manifest& manifest() {
        static artgen::Manifest m;
        static bool loaded = [] {
            std::string error;
            bool ok = artgen::loadManifestFile(ARTGEN_MANIFEST, m, error);
            EXPECT_TRUE(ok) << error;
            return ok;
        }();
        (void)loaded;
        return m;
    }
    static std::string path(const std::string& name) { return fish::buildArtDirectory() + name; }
};

} // namespace arttest
