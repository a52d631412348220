// The generated art folder against its manifest: every file is there and reads back as what the
// client expects of it.
#include "ArtFolder.h"
#include "Generator.h"
#include "Pictures.h"
#include "Text.h"

#include "engine/platform/FileUtils.h"

#include <fish_art/ArtDir.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace arttest {

// The search paths are narrowed to the build's art folder alone, so a file of the same name
// elsewhere cannot hide one that was not generated.
TEST_F(ArtFolder, EveryManifestFileResolvesThroughTheEngineFileAccess) {
    auto* fu = eng::FileUtils::getInstance();
    auto saved = fu->getSearchPaths();
    fu->setSearchPaths({fish::buildArtDirectory()});
    // Misses are collected rather than reported one by one, so a wrong folder gives one message
    // with the count and the first name.
    std::vector<std::string> missing;
    for (const auto& f : manifest().allFiles())
        if (fu->fullPathForFilename(f).empty()) missing.push_back(f);
    // The file access object is shared by the whole process, so the old paths go back before the
    // checks, whatever these find.
    fu->setSearchPaths(saved);
    EXPECT_TRUE(missing.empty()) << missing.size() << " missing, first "
                                 << (missing.empty() ? "" : missing[0]);
    // An empty or cut-down manifest would have nothing missing and pass the check above.
    EXPECT_GT(manifest().allFiles().size(), 250u);
}

TEST_F(ArtFolder, PicturesDecodeAtTheirListedSizeAndShowSomething) {
    for (const auto& a : manifest().images) {
        Picture p;
        std::string error;
        ASSERT_TRUE(readPngFile(path(a.path), p, error)) << error;
        EXPECT_EQ(p.w, a.w) << a.path;
        EXPECT_EQ(p.h, a.h) << a.path;
        // More than 2% of the pixels must have alpha above 32: a 100 × 100 picture needs at least
        // 201 of them.
        EXPECT_GT(p.inked(0, 0, p.w, p.h), p.w * p.h / 50) << a.path << " is (nearly) empty";
    }
}

TEST_F(ArtFolder, BackdropsAndFacesCarryNoLettering) {
    // Scenes put their own titles and panels over the middle of the backdrops: lettering of a
    // backdrop's own would show through as a second, fainter title. A figure on a player's face reads
    // as his level or his coins. Drawn without a font, these pictures lose nothing.
    const std::set<std::string> unlettered = {"login_res/login_bg.png", "room_res/room_bg.png",
                                              "login_res/register_head_test.png"};
    // noFont is deliberately never opened: a drawing made with it lacks its text, and any
    // difference from the drawing made with font is lettering.
    artgen::TextRenderer font, noFont;
    std::string error;
    // Without an open font both drawings would come out alike and the test would prove nothing, so
    // this is a fatal check.
    ASSERT_TRUE(font.open(artgen::GenerateOptions{}.fontPath, error)) << error;
    size_t checked = 0;
    for (const auto& a : manifest().images) {
        if (!unlettered.count(a.path)) continue;
        ++checked;
        // The pictures are drawn afresh in memory from their manifest entries and compared byte
        // for byte; the files in the folder are not read.
        EXPECT_TRUE(artgen::drawPicture(a, manifest(), font).toRGBA8() ==
                    artgen::drawPicture(a, manifest(), noFont).toRGBA8())
            << "text is drawn into " << a.path;
    }
    // A path in the set that the manifest no longer lists would otherwise be skipped in silence.
    EXPECT_EQ(checked, unlettered.size());
}

TEST_F(ArtFolder, FishCarryNoLetteringOnlyTheSupplyBoxIsLabelled) {
    // Players read a figure on a fish as what it is worth. Drawn without a font, a fish's frame loses
    // nothing; the supply box loses its label.
    artgen::TextRenderer font, noFont;
    std::string error;
    ASSERT_TRUE(font.open(artgen::GenerateOptions{}.fontPath, error)) << error;
    std::set<std::string> seen;
    for (const auto& sheet : manifest().sheets)
        for (const auto& f : sheet.frames) {
            // One frame speaks for its animation: only frame 0 of the swimming and dying drawings
            // is rendered, twice each.
            if ((f.draw != "swim" && f.draw != "die") || f.index != 0) continue;
            seen.insert(f.name);
            const bool same = artgen::drawFrame(f, manifest(), font).toRGBA8() ==
                              artgen::drawFrame(f, manifest(), noFont).toRGBA8();
            // The check works both ways: type 19 must differ between the two drawings, since its
            // label is text, and the other types must not.
            EXPECT_EQ(same, f.fishType != 19) << f.name;
        }
    // Names are held in a set, so a frame listed in two sheets counts once towards this minimum.
    EXPECT_GE(seen.size(), 38u) << "every fish type's first swimming and dying frame";
}

TEST_F(ArtFolder, GlowsKnotsAndMarksFadeOutInsideTheirPictures) {
    // Ink on a picture's edge shows the picture's square wherever the game draws it.
    int checked = 0;
    for (const auto& a : manifest().images) {
        if (a.style != "glow" && a.style != "knot" && a.style != "reticle") continue;
        ++checked;
        Picture p;
        std::string error;
        ASSERT_TRUE(readPngFile(path(a.path), p, error)) << error;
        // Highest alpha found in the outermost ring of pixels. Rows are stored top first with four
        // bytes per pixel, and alpha is the fourth.
        int edge = 0;
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                if (x == 0 || y == 0 || x == p.w - 1 || y == p.h - 1)
                    edge =
                        std::max(edge, static_cast<int>(p.rgba[(static_cast<size_t>(y) * p.w + x) * 4 + 3]));
        // An alpha of up to 2 out of 255 is tolerated as the invisible tail of a fade.
        EXPECT_LE(edge, 2) << a.path;
    }
    // Pictures are picked by style, so a renamed style would drop out of the loop; the exact count
    // reveals that.
    EXPECT_EQ(checked, 4) << "the net's knot, the loading light, the particle star, the lock mark";
}

TEST_F(ArtFolder, TheGameBarIsSolidDownToItsLowerCorners) {
    // It stands on the screen's lower edge: a round lower corner lets the sea's sand show beneath it.
    Picture p;
    std::string error;
    ASSERT_TRUE(readPngFile(path("game_res/game_buttom.png"), p, error)) << error;
    // Row 0 is the top of the picture, so p.h - 1 is the edge that meets the bottom of the screen.
    auto alpha = [&](int x, int y) { return p.rgba[(static_cast<size_t>(y) * p.w + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, p.h - 1), 255);
    EXPECT_EQ(alpha(p.w - 1, p.h - 1), 255);
    EXPECT_LT(alpha(0, 0), 255) << "its upper corners stay round";
}

// The manifest's order matters here: a pressed picture must come directly after the normal picture
// of the same control, because the pair is found by position alone.
TEST_F(ArtFolder, PressedPicturesAreDarkerThanTheirNormalPicture) {
    const auto& images = manifest().images;
    int pairs = 0;
    // Starts at 1 because the entry before is read as the normal picture.
    for (size_t i = 1; i < images.size(); ++i) {
        if (images[i].state != "pressed") continue;
        const auto& normal = images[i - 1];
        // A wrong neighbour ends the test here, before two unrelated pictures are compared.
        ASSERT_EQ(normal.state, "normal") << images[i].path;
        Picture n, p;
        std::string error;
        ASSERT_TRUE(readPngFile(path(normal.path), n, error)) << error;
        ASSERT_TRUE(readPngFile(path(images[i].path), p, error)) << error;
        // With a normal mean of 400 the pressed one must lie between 200 and 360, both excluded:
        // visibly darker, yet still the same picture.
        EXPECT_LT(p.meanBrightness(), n.meanBrightness() * 0.9) << images[i].path;
        EXPECT_GT(p.meanBrightness(), n.meanBrightness() * 0.5)
            << images[i].path << " is more than slightly darker";
        ++pairs;
    }
    // Without a minimum, a manifest that lost its pressed states would pass with no pair compared.
    EXPECT_GT(pairs, 40);
}

TEST_F(ArtFolder, DigitStripsHoldOneGlyphPerCharacterInAsciiOrder) {
    for (const auto& d : manifest().digits) {
        Picture p;
        std::string error;
        ASSERT_TRUE(readPngFile(path(d.path), p, error)) << error;
        // Glyph i is cut at x = i × glyphW, so the width must be an exact multiple: 10 glyphs of
        // 20 pixels need 200, and one stray pixel fails.
        EXPECT_EQ(p.w, d.glyphW * d.glyphCount()) << d.path;
        EXPECT_EQ(p.h, d.glyphH) << d.path;
        for (int i = 0; i < d.glyphCount(); ++i)
            EXPECT_GT(p.inked(i * d.glyphW, 0, d.glyphW, d.glyphH), 3)
                << d.path << ": glyph of '" << static_cast<char>(d.first + i) << "' is empty";
        // Figures are read at a glance: every digit fills its cell (as its width allows), not half its
        // height.
        for (int i = 0; i < d.glyphCount() && d.first + i <= '9'; ++i) {
            // Top starts below the last row and bottom above the first, so a glyph without ink
            // gets a negative height and fails the check below.
            int top = d.glyphH, bottom = -1;
            for (int y = 0; y < d.glyphH; ++y)
                if (p.inked(i * d.glyphW, y, d.glyphW, 1) > 0) {
                    top = std::min(top, y);
                    bottom = y;
                }
            // In a cell 20 pixels high a digit must span at least 15 rows, counted from its first
            // to its last inked one.
            EXPECT_GE(bottom - top + 1, d.glyphH * 3 / 4)
                << d.path << ": '" << static_cast<char>(d.first + i) << "' is " << bottom - top + 1 << " of "
                << d.glyphH << " pixels high";
        }
    }
}

// Three sources have to agree for each sheet: the manifest, the property list and the decoded
// picture. The list is first checked against the picture, then against the manifest.
TEST_F(ArtFolder, SheetsListTheirFramesInsideTheirTexture) {
    for (const auto& s : manifest().sheets) {
        SCOPED_TRACE(s.base);
        tinyxml2::XMLDocument doc;
        std::string text = readText(path(s.plistPath()));
        ASSERT_EQ(doc.Parse(text.data(), text.size()), tinyxml2::XML_SUCCESS);
        const auto* root = plistRoot(doc);
        const auto* meta = dictValue(root, "metadata");
        const auto* frames = dictValue(root, "frames");
        // The lookups below go into these two dictionaries, so the test stops if either is absent.
        ASSERT_TRUE(meta && frames);
        const auto* format = dictValue(meta, "format");
        ASSERT_TRUE(format && format->GetText());
        int fmt = std::atoi(format->GetText());
        EXPECT_TRUE(fmt >= 0 && fmt <= 3);
        const auto* tex = dictValue(meta, "textureFileName");
        ASSERT_TRUE(tex && tex->GetText());
        // The list names its texture relative to its own folder: base "game_res/bullet" gives
        // "game_res/". A base without a slash gives an empty folder, as npos + 1 wraps to 0.
        std::string dir = s.base.substr(0, s.base.find_last_of('/') + 1);
        EXPECT_EQ(dir + tex->GetText(), s.texturePath());
        Picture sheet;
        std::string error;
        ASSERT_TRUE(readPngFile(path(dir + tex->GetText()), sheet, error)) << error;
        int mw = 0, mh = 0;
        const auto* size = dictValue(meta, "size");
        ASSERT_TRUE(size && size->GetText() && parseSize(size->GetText(), mw, mh));
        EXPECT_EQ(mw, sheet.w);
        EXPECT_EQ(mh, sheet.h);

        std::set<std::string> listed;
        for (const auto& [name, value] : dictEntries(frames)) {
            listed.insert(name);
            const auto* rect = dictValue(value, "frame");
            const auto* rotated = dictValue(value, "rotated");
            const auto* source = dictValue(value, "sourceSize");
            int x = 0, y = 0, w = 0, h = 0, sw = 0, sh = 0;
            ASSERT_TRUE(rect && rect->GetText() && parseRect(rect->GetText(), x, y, w, h)) << name;
            ASSERT_TRUE(source && source->GetText() && parseSize(source->GetText(), sw, sh)) << name;
            // A property list writes a boolean as an element called true or false, so the
            // element's name is compared, not its text. The rectangle checks that follow take
            // width and height as they stand, which holds only for unrotated frames.
            ASSERT_TRUE(rotated && std::string(rotated->Name()) == "false") << name;
            EXPECT_TRUE(x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= sheet.w && y + h <= sheet.h)
                << name << " lies outside its sheet";
            // Equal sizes mean that the frame was packed whole, with no transparent border trimmed
            // off.
            EXPECT_EQ(sw, w) << name;
            EXPECT_EQ(sh, h) << name;
            // More than 1% of the frame must be inked: a 50 × 40 frame needs at least 21 pixels.
            EXPECT_GT(sheet.inked(x, y, w, h), w * h / 100) << name << " is empty";
        }
        std::set<std::string> expected;
        for (const auto& f : s.frames) {
            expected.insert(f.name);
            const auto* value = dictValue(frames, f.name);
            int x, y, w = 0, h = 0;
            // A frame absent from the list is passed over here and shows up in the comparison of
            // the two name sets.
            if (value && dictValue(value, "frame") &&
                parseRect(dictValue(value, "frame")->GetText(), x, y, w, h)) {
                EXPECT_EQ(w, f.w) << f.name;
                EXPECT_EQ(h, f.h) << f.name;
            }
        }
        // Equality catches both a manifest frame that was not packed and a packed frame that the
        // manifest does not know.
        EXPECT_EQ(listed, expected);
    }
}

TEST_F(ArtFolder, ParticleFilesCarryAUsableTexture) {
    ASSERT_EQ(manifest().particles.size(), 2u);
    for (const auto& a : manifest().particles) {
        SCOPED_TRACE(a.path);
        tinyxml2::XMLDocument doc;
        std::string text = readText(path(a.path));
        ASSERT_EQ(doc.Parse(text.data(), text.size()), tinyxml2::XML_SUCCESS);
        const auto* root = plistRoot(doc);
        for (const char* key : {"maxParticles", "duration", "particleLifespan", "speed", "angle",
                                "angleVariance", "startParticleSize", "finishParticleSize", "startColorRed",
                                "startColorAlpha", "finishColorAlpha", "emitterType", "gravityx", "gravityy",
                                "blendFuncSource", "blendFuncDestination", "sourcePositionVariancex"}) {
            const auto* v = dictValue(root, key);
            ASSERT_TRUE(v && v->GetText()) << key;
            char* end = nullptr;
            // strtod leaves end at the first character it could not use, so "12px" stops at 'p'
            // and fails, while a plain number ends at the terminating zero.
            std::strtod(v->GetText(), &end);
            EXPECT_EQ(*end, 0) << key << " is not a number";
        }
        EXPECT_GT(std::atof(dictValue(root, "duration")->GetText()), 0) << "a burst must end by itself";
        const auto* file = dictValue(root, "textureFileName");
        ASSERT_TRUE(file && file->GetText());
        const auto* data = dictValue(root, "textureImageData");
        Picture tex;
        std::string error;
        // A texture may be embedded in the list or lie beside it as a file. Embedded data is
        // unwrapped in the order base64, gzip, PNG, and is preferred when both are there.
        if (data && data->GetText()) {
            std::vector<uint8_t> z, png;
            ASSERT_TRUE(base64Decode(data->GetText(), z));
            ASSERT_TRUE(gunzip(z, png));
            ASSERT_TRUE(readPngBytes(png, tex, error)) << error;
        } else {
            std::string dir = a.path.substr(0, a.path.find_last_of('/') + 1);
            ASSERT_TRUE(readPngFile(path(dir + file->GetText()), tex, error)) << error;
        }
        EXPECT_GT(tex.inked(0, 0, tex.w, tex.h), 0);
    }
}

// The length is compared with the manifest to within 0.05 seconds, and each sound must have a
// single channel.
TEST_F(ArtFolder, SoundsAreShortAudibleOggVorbis) {
    for (const auto& s : manifest().sounds) {
        SoundInfo info;
        std::string error;
        ASSERT_TRUE(readVorbis(path(s.path), info, error)) << error;
        EXPECT_EQ(info.channels, 1) << s.path;
        EXPECT_GT(info.rate, 8000) << s.path;
        EXPECT_NEAR(info.seconds, s.seconds, 0.05) << s.path;
        EXPECT_GT(info.peak, 0.05) << s.path << " is silent";
        // Full scale is 1.0, but lossy decoding can overshoot the original samples a little, so 5%
        // is allowed.
        EXPECT_LE(info.peak, 1.05) << s.path << " clips";
    }
}

TEST_F(ArtFolder, HelpTextIsLinesOfUtf8) {
    std::string text = readText(path("public_res/help.txt"));
    ASSERT_GT(text.size(), 100u);
    EXPECT_NE(text.find('\n'), std::string::npos);
    // Well-formed UTF-8: every lead byte is followed by the right number of continuation bytes.
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The top bits of the lead byte give the length: 0xE4 >> 4 is 14, so three bytes. A
        // continuation byte (0x80 to 0xBF) in this place matches no case and gives 0.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        ASSERT_NE(n, 0u) << "bad lead byte at " << i;
        // Checked before the continuation bytes are read, so a sequence cut off at the end of the
        // file fails instead of running past the text.
        ASSERT_LE(i + n, text.size());
        for (size_t k = 1; k < n; ++k)
            ASSERT_EQ(static_cast<unsigned char>(text[i + k]) >> 6, 2u) << i;
        i += n;
    }
}

} // namespace arttest
