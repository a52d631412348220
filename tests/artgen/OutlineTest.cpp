// The body outline files, read the way the game state reads them: root dict, its first key, three
// siblings further the dict of bodies; per body the first array, its first dict, that dict's first
// array, whose child arrays are polygons of "{ x,y }" strings.
#include "ArtFolder.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace arttest {

namespace {

using Polygon = std::vector<std::pair<float, float>>;

// Fills out with the polygons of each body and stops at the first mismatch with a reason in error.
// Bodies read before that stay in out, so callers should use it only after true.
bool readBodies(const std::string& text, std::map<std::string, std::vector<Polygon>>& out,
                std::string& error) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return (error = "not XML", false);
    const auto* root = plistRoot(doc);
    const auto* key = root ? root->FirstChildElement("key") : nullptr;
    const tinyxml2::XMLElement* bodies = key;
    // Elements are found by position and the key names are not looked at. From the first key, the
    // three steps lead to its value, the second key and that key's value, as in key m, dict, key
    // bodies, dict. A shorter dict ends the walk with null.
    for (int i = 0; i < 3 && bodies; ++i)
        bodies = bodies->NextSiblingElement();
    if (!bodies || std::string(bodies->Name()) != "dict") return (error = "no dict of bodies", false);
    for (const auto* k = bodies->FirstChildElement(); k; k = k->NextSiblingElement()) {
        const auto* value = k->NextSiblingElement();
        if (std::string(k->Name()) != "key" || !value || std::string(value->Name()) != "dict")
            return (error = "bodies do not alternate key and dict", false);
        const auto* fixtures = value->FirstChildElement("array");
        const auto* fixture = fixtures ? fixtures->FirstChildElement("dict") : nullptr;
        const auto* polygons = fixture ? fixture->FirstChildElement("array") : nullptr;
        if (!polygons) return (error = std::string(k->GetText()) + ": no polygon list", false);
        auto& list = out[k->GetText()];
        for (const auto* poly = polygons->FirstChildElement("array"); poly;
             poly = poly->NextSiblingElement("array")) {
            Polygon pts;
            for (const auto* s = poly->FirstChildElement("string"); s; s = s->NextSiblingElement("string")) {
                float x = 0, y = 0;
                // Both numbers must convert: "{ x,1 }" converts none, so it is a bad point.
                if (!s->GetText() || std::sscanf(s->GetText(), "{ %f,%f }", &x, &y) != 2)
                    return (error = std::string(k->GetText()) + ": bad point", false);
                pts.push_back({x, y});
            }
            list.push_back(pts);
        }
        // The loop's own step moves one sibling on, so k is set to the value first and the step
        // then lands on the next key.
        k = value;
    }
    return true;
}

// Twice the signed area, and whether every turn goes the same way.
double signedArea2(const Polygon& p) {
    // Sums the cross products of neighbouring vertices, with j one behind i and starting at the
    // last vertex so that the closing edge counts. The square (0,0), (1,0), (1,1), (0,1) gives 2,
    // twice its area, and the same points in reverse order give -2.
    double a = 0;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        a += p[j].first * p[i].second - p[i].first * p[j].second;
    return a;
}

bool convex(const Polygon& p) {
    int sign = 0;
    // Looks at the turn between each two successive edges, with indexes wrapping round so that the
    // corners at the last and first vertices are tested too.
    for (size_t i = 0; i < p.size(); ++i) {
        auto& a = p[i];
        auto& b = p[(i + 1) % p.size()];
        auto& c = p[(i + 2) % p.size()];
        double cross =
            (b.first - a.first) * (c.second - b.second) - (b.second - a.second) * (c.first - b.first);
        // Points in a line or repeated points give a cross product near zero, which has no
        // direction and must not count as a turn.
        if (std::fabs(cross) < 1e-6) continue;
        int s = cross > 0 ? 1 : -1;
        if (sign && s != sign) return false;
        sign = s;
    }
    // If no turn was found at all, the points lie on one line or are too few, and that is not
    // accepted as convex.
    return sign != 0;
}

} // namespace

TEST_F(ArtFolder, OutlineFilesFollowTheBodyLayoutAndFitTheirSprites) {
    // Sprite frame sizes, to which the outlines belong.
    std::map<std::string, std::pair<int, int>> frameSize;
    for (const auto& s : manifest().sheets)
        for (const auto& f : s.frames)
            frameSize[f.name] = {f.w, f.h};

    std::map<std::string, std::vector<Polygon>> bodies;
    for (const char* file : {"game_res/fish_0.plist", "game_res/fish_1.plist", "game_res/fish_2.plist"}) {
        std::string error;
        std::map<std::string, std::vector<Polygon>> one;
        ASSERT_TRUE(readBodies(readText(path(file)), one, error)) << file << ": " << error;
        EXPECT_FALSE(one.empty()) << file;
        // emplace does not replace an existing entry, so second is false when a body name already
        // came from an earlier file.
        for (auto& [name, polys] : one)
            EXPECT_TRUE(bodies.emplace(name, polys).second) << name << " twice";
    }
    // Bodies are named like their frames but without the extension. The loop adds the first frame
    // of each fish type from 0 to 19, such as fish_3_yd_0 with fish_3_yd_0.png.
    std::vector<std::pair<std::string, std::string>> wanted = {{"im_bullet", "bullet_0.png"}};
    for (int t = 0; t < 20; ++t)
        wanted.push_back({"fish_" + std::to_string(t) + "_yd_0", "fish_" + std::to_string(t) + "_yd_0.png"});
    for (const auto& [body, frame] : wanted) {
        SCOPED_TRACE(body);
        auto it = bodies.find(body);
        ASSERT_NE(it, bodies.end());
        // The lookup below uses operator[], which would quietly add a 0 by 0 size for an unknown
        // frame, so the name must be known to exist first.
        ASSERT_TRUE(frameSize.count(frame)) << frame;
        auto [w, h] = frameSize[frame];
        ASSERT_FALSE(it->second.empty());
        double area = 0;
        for (const auto& poly : it->second) {
            ASSERT_GE(poly.size(), 3u);
            EXPECT_LE(poly.size(), 8u) << "more vertices than a physics polygon takes";
            EXPECT_TRUE(convex(poly));
            EXPECT_GT(signedArea2(poly), 0) << "not counter-clockwise";
            area += signedArea2(poly) / 2;
            for (auto [x, y] : poly) {
                // Outline coordinates are measured from the middle of the sprite, so half its size
                // is the limit: a frame 40 wide allows x from -20 to 20, plus 0.01 for rounding.
                EXPECT_LE(std::fabs(x), w / 2.f + 0.01f) << "outside the sprite";
                EXPECT_LE(std::fabs(y), h / 2.f + 0.01f) << "outside the sprite";
            }
        }
        // The body covers a good part of the picture, so bullets hit what they appear to hit.
        EXPECT_GT(area, 0.25 * w * h);
        EXPECT_LT(area, 1.0 * w * h);
    }
}

// Each case breaks off at a different depth of the layout. With one key only, for instance, the
// walk along the siblings runs out before it reaches a dict of bodies.
TEST(OutlineReader, RejectsFilesWithoutTheExpectedElements) {
    const char* head = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    struct Case {
        const char* what;
        std::string body;
    } cases[] = {
        {"no dict", "<array/>"},
        {"one key only", "<dict><key>metadata</key><dict/></dict>"},
        {"no polygon list",
         "<dict><key>m</key><dict/><key>bodies</key><dict><key>b</key><dict/></dict></dict>"},
        {"bad point",
         "<dict><key>m</key><dict/><key>bodies</key><dict><key>b</key><dict><array><dict><array><array>"
         "<string>{ x,1 }</string></array></array></dict></array></dict></dict></dict>"},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::vector<Polygon>> out;
        std::string error;
        EXPECT_FALSE(readBodies(std::string(head) + c.body + "</plist>", out, error)) << c.what;
    }
}

} // namespace arttest
