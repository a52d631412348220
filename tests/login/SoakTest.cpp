// Ten minutes of game time at a table with bots, on the clock the client shares with the services: a
// visitor shoots in bursts that follow the fish, resting between them, while the bots play around him.
// What a long session must not do: grow the live objects or the heap, or let the coins drift from the
// store.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <numeric>

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "LoginSceneFixture.h"
#include "SeaProbes.h"
#include "game/Bullet.h"
#include "game/Cannon.h"
#include "game/CannonLayer.h"
#include "game/Fish.h"
#include "game/GameLayer.h"
#include "game/GameMessage.h"

using namespace logintest;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Heap bytes in use: the sanitizers' allocator when there is one, else glibc's.
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

class SoakTest : public LoginSceneTest {
protected:
    void SetUp() override {
        LoginSceneTest::SetUp();
        gameSettings.botsPerRoom = 5;
        gameSettings.seaReturnPercent = 100; // a long session neither starves nor floods the player
        startServers(1, /*gameServices=*/true);
    }
    GameLayer* gameLayer() const { return dynamic_cast<GameLayer*>(findByTags({GameLayer::kLayerTag})); }
    int bulletsInFlight() const { return logintest::bulletsInFlight(gameLayer()); }
    int64_t wonBy(uint16_t chair) const { return coinsWonBy(logEntries(), chair); }
};

struct Sample {
    int64_t live; // objects alive beyond those at the start
    size_t heap;
};

TEST_F(SoakTest, TenMinutesAtATableWithBotsKeepMemoryFlatAndTheBooksBalanced) {
    captureLog(eng::Debug, /*quiet=*/true);
    // Pictures, frames and animations earlier cases of the process left in the caches go now rather
    // than during the session; what stays alive of theirs (the session, its singletons) is not counted.
    eng::AnimationCache::getInstance()->removeAllAnimations();
    eng::SpriteFrameCache::getInstance()->removeUnusedSpriteFrames();
    eng::TextureCache::getInstance()->removeUnusedTextures();
    const auto liveNow = [start = eng::Ref::liveObjectCount()] {
        return static_cast<int64_t>(eng::Ref::liveObjectCount()) - static_cast<int64_t>(start);
    };
    runLoginScene();
    tapNode(findByTags({LoginLayer::kLayerTag, LoginLayer::kTagBottom, LoginLayer::kBtnVisitor}));
    ASSERT_NO_FATAL_FAILURE(quickStartInFirstRoom());
    ASSERT_TRUE(stepUntil([&] { return gameLayer() != nullptr; }, std::chrono::seconds(30)));
    ASSERT_TRUE(stepUntil([&] { return fishToAimAt() != nullptr; }, std::chrono::seconds(30)));
    HallDataMgr* s = HallDataMgr::getInstance();
    const uint32_t me = s->m_dwUserID;
    const uint16_t chair = s->m_wChairID;
    const auto before = store.findById(me);
    ASSERT_TRUE(before);
    Cannon* own = gameLayer()->ownCannon();
    ASSERT_NE(own, nullptr);

    // Bursts of 3 s that follow a fish, 2 s of rest; a sample of what is alive every 10 s.
    std::vector<Sample> samples;
    int64_t won = 0;
    int boxes = 0;
    const int kFrames =
        (std::getenv("FISH_SOAK_MINUTES") ? std::atoi(std::getenv("FISH_SOAK_MINUTES")) : 10) * 60 * 60;
    bool holding = false;
    eng::Vec2 held;
    for (int frame = 0; frame < kFrames; ++frame) {
        const int inCycle = frame % 300;
        const Fish* fish = fishToAimAt();
        if (inCycle < 180 && fish) {
            const eng::Vec2 at = fish->getParent()->convertToWorldSpace(fish->getPosition());
            if (!holding)
                touchDown(at);
            else
                touchMove(at);
            holding = true;
            held = at;
        } else if (holding) {
            touchUp(held);
            holding = false;
        }
        step();
        if (frame % 600 == 599) samples.push_back({liveNow(), heapInUse()});
        if (frame % 3600 == 3599) {
            // The captured log would be the largest thing alive: keep only what it says of the coins.
            won += wonBy(chair);
            boxes += loggedCount(eng::Debug, "GameLayer", "supply kind");
            clearLog();
        }
    }
    if (holding) touchUp(held);
    ASSERT_EQ(gameLayer()->ownCannon(), own) << "the player lost his seat";
    // Let every bullet open its nets and every coin land.
    ASSERT_TRUE(
        stepUntil([&] { return bulletsInFlight() == 0 && !s->anyUnderWay(); }, std::chrono::seconds(30)));
    advance(1.0f);
    won += wonBy(chair);
    boxes += loggedCount(eng::Debug, "GameLayer", "supply kind");

    // The first minute fills the caches; after it, what is alive stays within its own range.
    ASSERT_GE(samples.size(), 30u);
    const auto mean = [](auto first, auto last, auto field) {
        double sum = 0;
        for (auto it = first; it != last; ++it)
            sum += static_cast<double>((*it).*field);
        return sum / static_cast<double>(last - first);
    };
    const size_t third = (samples.size() - 6) / 3;
    const auto early = samples.begin() + 6, late = samples.end() - third;
    const double liveEarly = mean(early, early + third, &Sample::live);
    const double liveLate = mean(late, samples.end(), &Sample::live);
    const double heapEarly = mean(early, early + third, &Sample::heap);
    const double heapLate = mean(late, samples.end(), &Sample::heap);
    std::printf("[ figures  ] %d shots; live objects %.0f -> %.0f; heap %.1f -> %.1f MiB\n",
                own->getShotCount(), liveEarly, liveLate, heapEarly / 1048576, heapLate / 1048576);
    if (std::getenv("FISH_SOAK_SAMPLES"))
        for (const Sample& x : samples)
            std::printf("%lld %.2f\n", static_cast<long long>(x.live), static_cast<double>(x.heap) / 1048576);
    EXPECT_LE(liveLate, liveEarly * 1.25 + 100) << "live objects grow";
    EXPECT_LE(heapLate, heapEarly + 4.0 * 1048576) << "the heap grows";

    // The books: the store took every shot and paid every catch the table was told of, and the bar,
    // the session and the seat say the same.
    const int64_t inStore = store.findById(me)->score;
    EXPECT_EQ(s->ownCoins(), inStore);
    EXPECT_EQ(gameLayer()->getScoreLabel()->getString(), GameLayer::scoreText(inStore));
    // A box's coins come only in the score reports.
    if (boxes == 0) {
        EXPECT_EQ(inStore,
                  before->score - own->getShotCount() * GameDataMgr::getInstance()->currentBet() + won);
    }
    for (const std::string& l : logLines())
        EXPECT_EQ(l.find("refused"), std::string::npos) << "the service refused what the client sent: " << l;
    EXPECT_GT(own->getShotCount(), 500);
    EXPECT_NE(inStore, before->score);
}

} // namespace
