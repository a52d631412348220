// One frame of a busy game: the game scene over the generated art with 300 fish swimming their paths
// (600 and 1,200 for the 2x and 4x sea), 200 bullets in flight (topped up between frames, bouncing
// without limit) or six players' shots at table pace, the contact pass that turns hits into nets, and six
// cannons at the table. Headless with the null renderer against 1 ms of one core (0.5 ms at 600 fish);
// drawn by the off-screen rasteriser at 1152 x 648 against the 60 fps frame (16.7 ms), on one thread and
// on the view's default band threads. Both paces are measured in their steady state: the fish faded
// in, and the burst of nets the first 200 bullets kept in flight open closed. The idle login scene off screen
// is measured as a share of one core at 60 frames a second. The process's peak resident memory is reported
// too.
#include <benchmark/benchmark.h>
#include <fish_art/ArtDir.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/UserData.h"
#include "common/QVHelpers.h"
#include "engine/Engine.h"
#include "engine/backend/OffscreenView.h"
#include "engine/backend/SoftRenderer.h"
#include "game/Bullet.h"
#include "game/Cannon.h"
#include "game/CannonLayer.h"
#include "game/GameLayer.h"
#include "game/GameLodingLayer.h"
#include "game/GameMessage.h"
#include "login/LoginSceneFactory.h"

using namespace eng;

namespace {

constexpr int kFish = 300; // today's sea; the benches scale it
constexpr int kBullets = 200;
constexpr uint32_t kOwnUser = 7001;
constexpr double kFrameBudgetNs = 1e9 / 60.0;

void addUser(uint32_t id, uint16_t chair) {
    HallDataMgr* s = HallDataMgr::getInstance();
    if (s->m_UserList.count(static_cast<int>(id))) return;
    UserData* user = UserData::create();
    user->m_head.dwUserID = id;
    user->m_head.wTableID = 0;
    user->m_head.wChairID = chair;
    user->m_head.cbUserStatus = 5;
    user->m_head.lScore = 100000000;
    HallDataMgr::getInstance()->wallet(user->getUserID()).report(100000000);
    user->m_nickname = "seat " + std::to_string(chair);
    user->retain();
    s->m_UserList[static_cast<int>(id)] = user;
}

// Paths that stay on the sea for the whole run: slow curves between points inside it.
std::vector<uint8_t> announcement(int fish) {
    std::vector<uint8_t> bytes;
    const int64_t now = getsystemtomillisecond() - GameDataMgr::getInstance()->getEnterTime();
    for (int i = 0; i < fish; ++i) {
        CMD_S_FishCreate f;
        f.nFishIndex = i + 1;
        f.nFishType = static_cast<uint8_t>(i % 20);
        f.unCreateTime = static_cast<uint32_t>(now);
        f.nBezierCount = 1;
        tagBezierPoint& seg = f.TBezierPoint[0];
        const double x0 = 100 + (i * 97) % 1080, y0 = 100 + (i * 61) % 600;
        const double x1 = 100 + (i * 53 + 400) % 1080, y1 = 100 + (i * 37 + 250) % 600;
        seg.BeginPoint = {x0, y0};
        seg.KeyOne = {x0 + 200, y0 - 80};
        seg.KeyTwo = {x1 - 200, y1 + 80};
        seg.EndPoint = {x1, y1};
        seg.Time = 3600000;
        const auto one = wire::write(gamemsg::kFishCreate, f);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

struct BusySea {
    GameLayer* layer = nullptr;
    std::vector<Cannon*> cannons;

    // The view is made after the director's reset, which empties the autorelease pool.
    explicit BusySea(const std::function<GLView*()>& makeView, int fish = kFish) {
        Director* d = Director::getInstance();
        d->reset();
        d->setOpenGLView(makeView());
        FileUtils::getInstance()->setSearchPaths({fish::buildArtDirectory()});
        GameLodingLayer::addSheetFrames();
        GameLodingLayer::readFishAniam();
        HallDataMgr* s = HallDataMgr::getInstance();
        s->m_dwUserID = kOwnUser;
        s->m_wTableID = 0;
        s->m_wChairID = 4;
        // Seated in a game: a game scene without it goes back to the tables.
        s->m_bStartGame = true;
        for (uint16_t chair = 0; chair < 6; ++chair)
            addUser(chair == 4 ? kOwnUser : 8000 + chair, chair);
        GameDataMgr* game = GameDataMgr::getInstance();
        GameScene scene;
        scene.nBulletSpeed = 16000;
        scene.nFireInterval = 300;
        scene.nMultiple = {1, 10, 100, 500, 1000, 5000};
        scene.cbUnlimitedBounce = 1;
        game->setGameScene(scene);
        game->setEnterTime(getsystemtomillisecond());
        game->initgameMessage();
        d->runWithScene(GameLayer::createScene());
        d->mainLoop(0);
        d->mainLoop(1.0f / 60);
        layer = dynamic_cast<GameLayer*>(d->getRunningScene()->getChildByTag(GameLayer::kLayerTag));
        if (!layer) return;
        CannonLayer* seats = layer->getCannonLayer();
        for (uint16_t chair = 0; chair < 6; ++chair)
            if (chair != 4) seats->OnUserEnter(s->getUserData(8000 + chair));
        for (uint16_t chair = 0; chair < 6; ++chair)
            if (Cannon* c = seats->getCannonbypos(chair)) cannons.push_back(c);
        const std::vector<uint8_t> sea = announcement(fish);
        GameMessage* message = game->getGameMessage();
        // A packet holds at most 23 records: twenty to a command.
        const size_t chunk = 20 * gamemsg::kFishCreate.size;
        for (size_t at = 0; at < sea.size(); at += chunk) {
            std::vector<uint8_t> part(sea.begin() + static_cast<long>(at),
                                      sea.begin() + static_cast<long>(std::min(sea.size(), at + chunk)));
            message->GameMessageResult(gamemsg::SUB_S_FISH_CREATE, part.data(),
                                       static_cast<uint16_t>(part.size()));
        }
        CMD_S_TimeAdjust none;
        auto adjust = wire::write(gamemsg::kTimeAdjust, none);
        message->GameMessageResult(gamemsg::SUB_S_TIME_ADJUST, adjust.data(),
                                   static_cast<uint16_t>(adjust.size()));
        for (int i = 0; i < fish / 10 + 2; ++i)
            d->mainLoop(1.0f / 60);
    }
    ~BusySea() {
        Director::getInstance()->reset();
        GameDataMgr::getInstance()->clearGameData();
        HallDataMgr* s = HallDataMgr::getInstance();
        for (auto& [id, user] : s->m_UserList)
            user->release();
        s->m_UserList.clear();
    }
    int bullets() const {
        int n = 0;
        for (Node* child : layer->getCannonLayer()->getChildren())
            if (child->getTag() == Bullet::kTag) ++n;
        return n;
    }
    // Open nets: the cannon layer's children that are neither bullets nor cannons.
    int nets() const {
        int n = 0;
        for (Node* child : layer->getCannonLayer()->getChildren())
            if (child->getTag() != Bullet::kTag && !dynamic_cast<Cannon*>(child)) ++n;
        return n;
    }
    // Shots in pairs from every seat round the table in turn. kKeepInFlight tops the bullets up to 200
    // before each frame: the worst case, where every frame's hits open nets by the hundred. kTablePace
    // is six players in the fast mode, a pair from each seat every 150 ms (9 frames).
    enum Pace { kKeepInFlight, kTablePace };
    void fire(Pace pace, int64_t frame) {
        if (cannons.empty()) return;
        if (pace == kTablePace) {
            if (frame % 9 == 0)
                for (size_t i = 0; i < cannons.size(); ++i)
                    shot(cannons[i], static_cast<int>(frame / 9 + static_cast<int64_t>(i)));
            return;
        }
        int n = bullets();
        for (int i = 0; n < kBullets; ++i, n += 2)
            shot(cannons[static_cast<size_t>(i) % cannons.size()], i);
    }
    static void shot(Cannon* c, int i) {
        if (Sprite* fort = c->getFort()) fort->setRotation(static_cast<float>((i * 23) % 160 - 80));
        c->productbullet(false, GameDataMgr::kNoFish, Color3B(255, 0, 0));
    }
};

void report(benchmark::State& state, const BusySea& sea, double spentNs) {
    const double perFrame = spentNs / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["ms_per_frame"] = perFrame / 1e6;
    state.counters["pct_of_frame"] = perFrame / kFrameBudgetNs * 100.0;
    state.counters["live_fish"] = static_cast<double>(GameDataMgr::getInstance()->m_fishList.size());
    state.counters["bullets"] = sea.layer ? sea.bullets() : 0;
    state.counters["nets"] = sea.layer ? sea.nets() : 0;
    state.counters["cannons"] = static_cast<double>(sea.cannons.size());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Resident memory now, in MiB.
double residentMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// Frames enough for the sea to settle into its steady state: the fish have faded in (a second), and
// with bullets kept in flight the nets of the first 200 have closed, the bullets now hitting and
// opening nets at the rate they are fired.
constexpr int kFadeFrames = 75;
constexpr int kSettleFrames = 150;

void runFrames(benchmark::State& state, BusySea& sea, BusySea::Pace pace) {
    if (!sea.layer) {
        state.SkipWithError("no game scene");
        return;
    }
    double spent = 0;
    int64_t frame = 0;
    for (const int settle = pace == BusySea::kKeepInFlight ? kSettleFrames : kFadeFrames; frame < settle;
         ++frame) {
        sea.fire(pace, frame);
        Director::getInstance()->mainLoop(1.0f / 60);
    }
    for (auto _ : state) {
        sea.fire(pace, frame++);
        const auto start = std::chrono::steady_clock::now();
        Director::getInstance()->mainLoop(1.0f / 60);
        const auto took = std::chrono::steady_clock::now() - start;
        const double ns = std::chrono::duration<double, std::nano>(took).count();
        spent += ns;
        state.SetIterationTime(ns / 1e9);
    }
    report(state, sea, spent);
}

// Arguments: the pace of the shots, the sea's size (1: today's 300 fish).
void BM_GameFrameHeadless(benchmark::State& state) {
    BusySea sea([] { return GLView::create("bench", Size(1152, 648)); },
                kFish * static_cast<int>(state.range(1)));
    runFrames(state, sea, static_cast<BusySea::Pace>(state.range(0)));
}
BENCHMARK(BM_GameFrameHeadless)
    ->Args({BusySea::kKeepInFlight, 1})
    ->Args({BusySea::kTablePace, 1})
    ->Args({BusySea::kTablePace, 2})
    ->Args({BusySea::kTablePace, 4})
    ->Args({BusySea::kKeepInFlight, 4})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Arguments: the pace of the shots, threads (0: the view's default), the sea's size.
void BM_GameFrameDrawn(benchmark::State& state) {
    OffscreenView* view = nullptr;
    BusySea sea([&view] { return view = OffscreenView::create("bench", Size(1152, 648)); },
                kFish * static_cast<int>(state.range(2)));
    auto* soft = view->rasteriser();
    if (soft && state.range(1) > 0) soft->setThreads(static_cast<int>(state.range(1)));
    state.counters["threads"] = soft ? soft->threads() : 0;
    runFrames(state, sea, static_cast<BusySea::Pace>(state.range(0)));
}
BENCHMARK(BM_GameFrameDrawn)
    ->Args({BusySea::kKeepInFlight, 1, 1})
    ->Args({BusySea::kKeepInFlight, 0, 1})
    ->Args({BusySea::kTablePace, 1, 1})
    ->Args({BusySea::kTablePace, 0, 1})
    ->Args({BusySea::kTablePace, 1, 2})
    ->Args({BusySea::kTablePace, 1, 4})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What the allocator keeps of a drawn busy sea after its frames: the heap in use, the freed memory it
// holds on to, and the resident memory before and after handing that back (malloc_trim). One pass of
// 300 frames: the figures are counters, the time is not the point.
void BM_GameMemory(benchmark::State& state) {
    OffscreenView* view = nullptr;
    BusySea sea([&view] { return view = OffscreenView::create("bench", Size(1152, 648)); },
                kFish * static_cast<int>(state.range(0)));
    if (!sea.layer) {
        state.SkipWithError("no game scene");
        return;
    }
    int64_t frame = 0;
    for (auto _ : state)
        for (int i = 0; i < 300; ++i) {
            sea.fire(BusySea::kTablePace, frame++);
            Director::getInstance()->mainLoop(1.0f / 60);
        }
    const struct mallinfo2 heap = mallinfo2();
    state.counters["heap_in_use_mb"] = static_cast<double>(heap.uordblks + heap.hblkhd) / 1048576.0;
    state.counters["heap_free_kept_mb"] = static_cast<double>(heap.fordblks) / 1048576.0;
    state.counters["rss_mb"] = residentMb();
    malloc_trim(0);
    state.counters["rss_trimmed_mb"] = residentMb();
    state.counters["live_fish"] = static_cast<double>(GameDataMgr::getInstance()->m_fishList.size());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
// Argument: the sea's size (1: today's 300 fish).
BENCHMARK(BM_GameMemory)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);

// The login scene with nothing happening, off screen on the view's default threads: what a frame costs
// as a share of one core at 60 frames a second (the window, which skips still frames, is the model).
void BM_IdleLoginOffscreen(benchmark::State& state) {
    Director* d = Director::getInstance();
    d->reset();
    d->setOpenGLView(OffscreenView::create("bench", Size(1152, 648)));
    FileUtils::getInstance()->setSearchPaths({fish::buildArtDirectory()});
    d->runWithScene(createLoginScene());
    // Past the scene's entrance: what is left is a still screen.
    for (int i = 0; i < 120; ++i)
        d->mainLoop(1.0f / 60);
    // The band threads' work counts too: the process's processor time, not the wall clock.
    auto cpuNow = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
    };
    double spent = 0;
    for (auto _ : state) {
        const double start = cpuNow();
        d->mainLoop(1.0f / 60);
        const double ns = cpuNow() - start;
        spent += ns;
        state.SetIterationTime(ns / 1e9);
    }
    const double perFrame = spent / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["pct_of_core"] = perFrame / kFrameBudgetNs * 100.0;
    d->reset();
}
BENCHMARK(BM_IdleLoginOffscreen)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
