// The engine's own readers take the generated sheets and particle files as they are.
#include "ArtFolder.h"

#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/Log.h"
#include "engine/particles/ParticleSystemQuad.h"
#include "engine/platform/FileUtils.h"

namespace arttest {

TEST_F(ArtFolder, TheEngineReadsEverySheetAndParticleFile) {
    auto* fu = eng::FileUtils::getInstance();
    // The search paths belong to the shared FileUtils instance, so the old ones are kept and put
    // back at the end for later tests.
    auto saved = fu->getSearchPaths();
    fu->setSearchPaths({fish::buildArtDirectory()});
    auto* cache = eng::SpriteFrameCache::getInstance();
    for (const auto& s : manifest().sheets) {
        // The returned count must match the manifest's frames for that sheet, so an entry the
        // engine's reader skips is noticed even before the lookup by name.
        EXPECT_EQ(cache->addSpriteFramesWithFile(s.plistPath()), static_cast<int>(s.frames.size())) << s.base;
        for (const auto& f : s.frames)
            EXPECT_TRUE(cache->findSpriteFrame(f.name)) << f.name;
    }
    cache->removeSpriteFrames();
    for (const auto& p : manifest().particles) {
        auto* ps = eng::ParticleSystemQuad::create(p.path);
        ASSERT_TRUE(ps) << p.path;
        EXPECT_TRUE(ps->getTexture()) << p.path;
        EXPECT_GT(ps->getTotalParticles(), 0) << p.path;
    }
    fu->setSearchPaths(saved);
}

} // namespace arttest
