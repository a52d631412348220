// Drawing cost with the off-screen (software) renderer: a sea of 500 rotated, tinted 100 x 100
// sprites at 1152 x 648, against the 60 fps frame budget (16.7 ms), on one thread and on the view's
// default band threads; and laying out and measuring 200 labels of mixed Chinese and Latin text.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>

#include "engine/Engine.h"
#include "engine/backend/OffscreenView.h"
#include "engine/backend/SoftRenderer.h"

using namespace eng;

namespace {
constexpr double kFrameBudgetNs = 1e9 / 60.0;

// 0 keeps the view's default thread count.
void useThreads(OffscreenView* view, benchmark::State& state, int64_t threads) {
    auto* soft = view->rasteriser();
    if (soft && threads > 0) soft->setThreads(static_cast<int>(threads));
    state.counters["threads"] = soft ? soft->threads() : 0;
}

void reportBudget(benchmark::State& state, std::chrono::steady_clock::duration spent) {
    double perIter =
        std::chrono::duration<double, std::nano>(spent).count() / static_cast<double>(state.iterations());
    state.counters["ms_per_frame"] = perIter / 1e6;
    state.counters["pct_of_frame"] = perIter / kFrameBudgetNs * 100.0;
}

Texture2D* fishTexture() {
    // A soft disc: transparent corners like real art, so blending does real work.
    std::vector<uint8_t> px(100 * 100 * 4);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            uint8_t* p = px.data() + (y * 100 + x) * 4;
            float dx = x - 49.5f, dy = y - 49.5f;
            float d = std::sqrt(dx * dx + dy * dy);
            p[0] = static_cast<uint8_t>(x * 2);
            p[1] = static_cast<uint8_t>(y * 2);
            p[2] = 200;
            p[3] = d < 48 ? 255 : (d < 50 ? 128 : 0);
        }
    Image* img = Image::create();
    img->initWithRawData(px.data(), px.size(), 100, 100);
    return Texture2D::createWithImage(img);
}

void BM_Draw500RotatedTintedSprites(benchmark::State& state) {
    Director* d = Director::getInstance();
    d->reset();
    OffscreenView* view = OffscreenView::create("bench", Size(1152, 648));
    d->setOpenGLView(view);
    Scene* scene = Scene::create();
    d->runWithScene(scene);
    d->mainLoop(0);
    Texture2D* tex = fishTexture();
    const int n = static_cast<int>(state.range(0));
    const bool additive = state.range(1) != 0;
    useThreads(view, state, state.range(2));
    for (int i = 0; i < n; ++i) {
        Sprite* s = Sprite::createWithTexture(tex);
        s->setPosition(static_cast<float>((i * 97) % 1152), static_cast<float>((i * 61) % 648));
        s->setRotation(static_cast<float>((i * 37) % 360));
        s->setColor(Color3B(static_cast<uint8_t>(255 - i % 128), static_cast<uint8_t>(128 + i % 128), 200));
        if (additive) s->setBlendFunc(BlendFunc::ADDITIVE);
        scene->addChild(s);
        s->runAction(RepeatForever::create(RotateBy::create(2, 360)));
    }
    d->mainLoop(1.0f / 60);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        d->mainLoop(1.0f / 60);
        benchmark::DoNotOptimize(view->getRenderer());
    }
    reportBudget(state, std::chrono::steady_clock::now() - start);
    d->reset();
}
// Arguments: sprites, additive, threads (0: the view's default).
BENCHMARK(BM_Draw500RotatedTintedSprites)
    ->Args({500, 0, 1})
    ->Args({500, 0, 0})
    ->Args({500, 1, 1})
    ->Args({500, 1, 0})
    ->Unit(benchmark::kMillisecond);

// The same sprites unrotated: the rectangle-copy path most UI takes.
void BM_Draw500UprightSprites(benchmark::State& state) {
    Director* d = Director::getInstance();
    d->reset();
    OffscreenView* view = OffscreenView::create("bench", Size(1152, 648));
    d->setOpenGLView(view);
    Scene* scene = Scene::create();
    d->runWithScene(scene);
    d->mainLoop(0);
    Texture2D* tex = fishTexture();
    useThreads(view, state, state.range(0));
    for (int i = 0; i < 500; ++i) {
        Sprite* s = Sprite::createWithTexture(tex);
        s->setPosition(static_cast<float>((i * 97) % 1152), static_cast<float>((i * 61) % 648));
        s->setColor(Color3B(static_cast<uint8_t>(255 - i % 128), 200, 200));
        scene->addChild(s);
    }
    d->mainLoop(1.0f / 60);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        d->mainLoop(1.0f / 60);
    reportBudget(state, std::chrono::steady_clock::now() - start);
    d->reset();
}
BENCHMARK(BM_Draw500UprightSprites)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_Layout200Labels(benchmark::State& state) {
    Director::getInstance()->reset();
    const bool wrapped = state.range(0) != 0;
    // Warm the font cache: the first label of a font opens it once per process.
    Label::createWithSystemFont("预热", "Arial", 20);
    for (auto _ : state) {
        float total = 0;
        for (int i = 0; i < 200; ++i) {
            std::string text =
                "玩家" + std::to_string(i * 7919) + " 捕中了金龙，获得 " + std::to_string(i * 131) + " 金币";
            Label* l = Label::createWithSystemFont(text, i % 2 ? "Arial-BoldMT" : "Arial",
                                                   16.f + static_cast<float>(i % 3) * 2);
            if (wrapped) l->setWidth(120);
            total += l->getContentSize().width + l->getContentSize().height;
        }
        benchmark::DoNotOptimize(total);
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}
BENCHMARK(BM_Layout200Labels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Layout plus drawing the text into textures (what the first frame of a new label costs).
void BM_Render200Labels(benchmark::State& state) {
    Director::getInstance()->reset();
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            Label* l = Label::createWithSystemFont("系统提示 " + std::to_string(i), "Arial", 20);
            benchmark::DoNotOptimize(l->getRenderedTexture());
        }
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}
BENCHMARK(BM_Render200Labels)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
