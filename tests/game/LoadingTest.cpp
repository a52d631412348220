// The loading scene over the generated art: the nine sheets arrive in the background while the bar
// fills, every animation of the game is built, the bar stands at 90 before it runs to 100 and the game
// scene follows, the view is turned round for the upper chairs, and the game status and scene record
// of the room lead here.
#include <fish_art/ArtDir.h>

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "GameFixture.h"
#include "common/QVHelpers.h"
#include "engine/2d/Animation.h"
#include "engine/2d/AnimationCache.h"
#include "engine/2d/ProgressTimer.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/backend/OffscreenView.h"
#include "engine/renderer/TextureCache.h"
#include "game/GameLodingLayer.h"
#include "game/GameMessage.h"
#include "game/GameLayer.h"
#include "protocol/GameRecords.h"

using gametest::GameTest;

namespace {

class LoadingTest : public GameTest {
protected:
    // Shows the loading scene and returns its layer, found among the scene's direct children. The
    // result is null when the scene holds no such layer, so callers check it before use.
    GameLodingLayer* runLoading() {
        eng::Scene* scene = runScene(GameLodingLayer::createScene());
        for (eng::Node* child : scene->getChildren())
            if (auto* layer = dynamic_cast<GameLodingLayer*>(child)) return layer;
        return nullptr;
    }
    // The sheets are decoded in the background and counted as frames run, so this steps until the
    // count is full and gives up after twenty seconds.
    bool allLoaded(GameLodingLayer* layer) {
        return stepUntil([&] { return layer->getLoadedCount() == GameLodingLayer::kSheetCount; },
                         std::chrono::seconds(20));
    }
    // Looks at the scene running now, so the same call tells whether a change of scene has taken
    // place: it gives null as long as another type of layer is shown.
    template <class T> T* shownLayer() {
        eng::Scene* running = eng::Director::getInstance()->getRunningScene();
        if (!running) return nullptr;
        for (eng::Node* child : running->getChildren())
            if (auto* layer = dynamic_cast<T*>(child)) return layer;
        return nullptr;
    }
};

} // namespace

TEST_F(LoadingTest, TheBarStandsAtNinetyAfterTheNinthSheetThenRunsToFullAndTheGameFollows) {
    captureLog(eng::Debug);
    GameLodingLayer* layer = runLoading();
    ASSERT_NE(layer, nullptr);
    // The loader thread may already have delivered a sheet while the scene was being shown; whatever
    // has arrived, the bar never passes 90 before the last one.
    EXPECT_LE(layer->getProgressBar()->getPercentage(), 90);
    ASSERT_TRUE(allLoaded(layer));
    // Loading logs one more matching line than there are sheets.
    EXPECT_EQ(loggedCount(eng::Debug, "GameLodingLayer", " __"), GameLodingLayer::kSheetCount + 1);
    // The frames of an animation are numbered from 0, so 23 is the last of the 24 swimming frames
    // of type 13. Finding it shows that the sheet was registered to its end.
    EXPECT_NE(eng::SpriteFrameCache::getInstance()->findSpriteFrame("fish_13_yd_23.png"), nullptr);

    advance(0.5f);
    EXPECT_NEAR(layer->getProgressBar()->getPercentage(), 90, 1.5);
    EXPECT_EQ(shownLayer<GameLodingLayer>(), layer);
    // The light rides on the bar's front.
    eng::ProgressTimer* bar = layer->getProgressBar();
    // The bar's position is its centre, so half the width is taken off to reach the left edge
    // before the filled part is added. A bar at x 576 that is 400 wide and 90 percent full has its
    // front at 576 - 200 + 360 = 736.
    const float front = bar->getPositionX() - bar->getContentSize().width / 2 +
                        bar->getPercentage() / 100 * bar->getContentSize().width;
    ASSERT_NE(layer->getChildByTag(GameLodingLayer::kTagLight), nullptr);
    EXPECT_NEAR(layer->getChildByTag(GameLodingLayer::kTagLight)->getPositionX(), front, 8);

    // Counted from the last sheet, the bar has stood at 90 at 0.5 seconds, is full by 1.05
    // seconds, and the game scene is shown by 1.45 seconds.
    advance(0.55f);
    EXPECT_FLOAT_EQ(bar->getPercentage(), 100);
    advance(0.4f);
    EXPECT_NE(shownLayer<GameLayer>(), nullptr);
}

TEST_F(LoadingTest, EveryAnimationOfTheGameIsBuiltFromTheSheets) {
    GameLodingLayer* layer = runLoading();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(allLoaded(layer));
    struct Expected {
        std::string name;
        size_t frames;
        float delay;
    };
    // The table is built by rule where names follow the fish type and listed by hand for the rest,
    // 73 animations in total. An animation added to or changed in the loading code needs its row
    // changed here as well.
    std::vector<Expected> table;
    // Type 5 swims in 36 frames, types 13 to 18 in 24, and the others in 12.
    for (int t = 0; t < 20; ++t)
        table.push_back(
            {"fish_" + std::to_string(t) + "_yd", t == 5 ? 36u : (t >= 13 && t <= 18 ? 24u : 12u), 0.1f});
    // The death rows cover types 0 to 17 and then 19; type 18 has no row.
    for (int t = 0; t < 18; ++t)
        table.push_back({"fish_" + std::to_string(t) + "_die", 12, 0.05f});
    table.push_back({"fish_19_die", 12, 0.05f});
    for (int t = 0; t < 7; ++t) {
        table.push_back({"fish_" + std::to_string(t) + "_yd_light", t == 5 ? 36u : 12u, 0.1f});
        table.push_back({"fish_" + std::to_string(t) + "_die_light", 12, 0.1f});
        table.push_back({"fish_" + std::to_string(t) + "_bomb", 2, 0.1f});
    }
    const Expected rest[] = {{"fish_btoq", 8, 0.1f}, {"fish_qtob", 8, 0.1f}, {"water", 12, 0.12f},
                             {"fort", 6, 0.02f},     {"fort_0", 6, 0.02f},   {"silver", 10, 0.05f},
                             {"gold", 10, 0.08f},    {"copper", 10, 0.05f},  {"bomb", 15, 0.12f},
                             {"bullet", 10, 0.12f},  {"light", 16, 0.05f},   {"fishball", 10, 0.03f},
                             {"fishlight", 6, 0.03f}};
    table.insert(table.end(), std::begin(rest), std::end(rest));
    for (const Expected& e : table) {
        eng::Animation* a = eng::AnimationCache::getInstance()->getAnimation(e.name);
        // A missing animation ends the test here, because the checks below would dereference null.
        ASSERT_NE(a, nullptr) << e.name;
        EXPECT_EQ(a->getFrames().size(), e.frames) << e.name;
        EXPECT_FLOAT_EQ(a->getDelayPerUnit(), e.delay) << e.name;
        EXPECT_EQ(a->getLoops(), 1u) << e.name;
    }
    // Cut from one picture row by row: the second row of the ball starts at y 70.
    const eng::Animation* ball = eng::AnimationCache::getInstance()->getAnimation("fishball");
    // The pictures are 70 apart with five to a row. Frame 4 is the last of the first row, at x 4 *
    // 70 = 280, and frame 5 opens the second row at y 70.
    EXPECT_FLOAT_EQ(ball->getFrames()[5]->getSpriteFrame()->getRect().origin.y, 70);
    EXPECT_FLOAT_EQ(ball->getFrames()[4]->getSpriteFrame()->getRect().origin.x, 280);
}

// Chairs 0 to 2 get the turned view; 3 and 5 do not, and neither does a player without a chair.
// The no-chair value is its own case because it must not be taken for one of the upper seats.
TEST_F(LoadingTest, TheUpperChairsSeeTheSeaTurnedRound) {
    const struct {
        uint16_t chair;
        bool flipped;
    } cases[] = {{0, true}, {1, true}, {2, true}, {3, false}, {5, false}, {roommsg::kNoChair, false}};
    for (const auto& c : cases) {
        // The game state is emptied in each round and the chair set before the scene is built, so
        // a flag from one chair cannot pass for the result of the next.
        GameDataMgr::getInstance()->clearGameData();
        HallDataMgr::getInstance()->m_wChairID = c.chair;
        ASSERT_NE(runLoading(), nullptr);
        step();
        EXPECT_EQ(GameDataMgr::getInstance()->m_bViewFlipped, c.flipped) << "chair " << c.chair;
    }
}

TEST_F(LoadingTest, ALoadingSceneLeftEarlyHearsNoMoreOfItsPictures) {
    GameLodingLayer* layer = runLoading();
    ASSERT_NE(layer, nullptr);
    runScene(eng::Scene::create());
    // A few frames let the scene change finish and the old layer go before the pictures are waited
    // for.
    step(1.0f / 60, 3);
    // Its callbacks are gone with it: the pictures still arrive, and nothing moves to a game scene.
    EXPECT_TRUE(stepUntil([] { return eng::TextureCache::getInstance()->pendingAsyncCount() == 0; },
                          std::chrono::seconds(20)));
    // This is longer than the 1.45 seconds a finished loading scene needs to reach the game, so a
    // callback that still lived would have shown itself by now.
    advance(1.5f);
    EXPECT_EQ(shownLayer<GameLayer>(), nullptr);
}

// --- the room's frame messages ---

TEST_F(LoadingTest, TheGameStatusShowsTheLoadingScene) {
    runScene();
    const uint8_t status[2] = {0, 0};
    NetworkMgr::getInstance()->networkGRFrame(roommsg::SUB_GF_GAME_STATUS, const_cast<uint8_t*>(status), 2);
    advance(0.4f);
    EXPECT_NE(shownLayer<GameLodingLayer>(), nullptr);

    // Any other size is dropped.
    runScene();
    // The loading scene from the first half has been replaced by now, so finding one after this
    // message could only mean that the wrong size was accepted.
    const uint8_t three[3] = {};
    NetworkMgr::getInstance()->networkGRFrame(roommsg::SUB_GF_GAME_STATUS, const_cast<uint8_t*>(three), 3);
    advance(0.4f);
    EXPECT_EQ(shownLayer<GameLodingLayer>(), nullptr);
}

TEST_F(LoadingTest, TheSceneRecordStartsTheGame) {
    GameScene sent;
    sent.cbSceneIndex = 2;
    sent.nFireInterval = 250;
    sent.lSpent = 5000;
    sent.nMultiple = {1, 10, 100, 500, 1000, 5000};
    sent.nMultipleIndex = 3;
    sent.rest1099[10] = 0x5A;
    std::vector<uint8_t> bytes = wire::write(gamemsg::kGameScene, sent);
    ASSERT_EQ(bytes.size(), 2027u);
    NetworkMgr* net = NetworkMgr::getInstance();
    GameDataMgr* game = GameDataMgr::getInstance();

    // Short, long and out-of-range records change nothing.
    std::vector<uint8_t> shorter(bytes.begin(), bytes.end() - 1), longer = bytes;
    longer.push_back(0);
    std::vector<uint8_t> badIndex = bytes;
    // The record holds six bets, which makes 0 to 5 valid; 6 is the smallest index past the end.
    // The size stays right, so it is the range check that has to refuse this record.
    badIndex[2021] = 6;
    for (std::vector<uint8_t>* wrong : {&shorter, &longer, &badIndex}) {
        // The log is emptied for each record, so the line found below belongs to this record and
        // not to the one before.
        clearLog();
        net->networkGRFrame(roommsg::SUB_GF_GAME_SCENE, wrong->data(), static_cast<uint16_t>(wrong->size()));
        EXPECT_EQ(game->getGameMessage(), nullptr);
        EXPECT_EQ(game->getGameScene().cbSceneIndex, 0);
        EXPECT_TRUE(logContains("GameScene")) << wrong->size();
    }

    const int64_t before = getsystemtomillisecond();
    net->networkGRFrame(roommsg::SUB_GF_GAME_SCENE, bytes.data(), static_cast<uint16_t>(bytes.size()));
    const GameScene& got = game->getGameScene();
    EXPECT_EQ(got.cbSceneIndex, 2);
    EXPECT_EQ(got.nFireInterval, 250);
    // The spent amount was sent as 5000 and reads 0 afterwards: it is reset when the game starts,
    // while the other fields checked here keep what was sent.
    EXPECT_EQ(got.lSpent, 0);
    // The bet comes from the record's own table: index 3 of 1, 10, 100, 500, 1000, 5000 is 500.
    EXPECT_EQ(game->currentBet(), 500);
    EXPECT_EQ(got.rest1099[10], 0x5A);
    // The enter time is taken from the clock during the call, so it must lie between a reading
    // before it and one after it.
    EXPECT_GE(game->getEnterTime(), before);
    EXPECT_LE(game->getEnterTime(), getsystemtomillisecond());
    ASSERT_NE(game->getGameMessage(), nullptr);

    // The game commands reach the dispatcher, which notes them until the game layer takes them.
    captureLog(eng::Debug);
    uint8_t command[4] = {};
    game->getGameMessage()->GameMessageResult(101, command, sizeof command);
    EXPECT_TRUE(logged(eng::Debug, "GameMessage", "MainCmdID:200,SubCmdID:101"));
}

// --- the picture ---

TEST_F(LoadingTest, ThePictureOfTheLoadingBar) {
    eng::OffscreenView* view = eng::OffscreenView::create("loading", eng::Size(1152, 648));
    ASSERT_NE(view, nullptr);
    // The view has to be in place before the loading scene is built, so that the scene is laid out
    // and drawn at 1152 by 648.
    eng::Director::getInstance()->setOpenGLView(view);
    GameLodingLayer* layer = runLoading();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(allLoaded(layer));
    advance(0.3f);
    step();
    eng::ProgressTimer* bar = layer->getProgressBar();
    const float pct = bar->getPercentage();
    // These bounds make the two samples below meaningful: above 20 percent the point at 5 percent
    // is surely filled, and below 90 the point at 97 percent is surely still ahead of the front.
    ASSERT_GT(pct, 20);
    ASSERT_LT(pct, 90);
    eng::Image* shot = view->captureImage();
    ASSERT_NE(shot, nullptr);
    const std::string path = std::string(FISH_BINARY_DIR) + "/game_loading.png";
    EXPECT_TRUE(view->saveScreenshot(path));
    auto px = [&](float x, float y) {
        // Scene coordinates count up from the bottom while the image's rows count down from the
        // top. In a picture 648 high, y 100 is read from row 648 - 1 - 100 = 547.
        return shot->getPixelRGBA(static_cast<int>(x), shot->getHeight() - 1 - static_cast<int>(y));
    };
    const float left = bar->getPositionX() - bar->getContentSize().width / 2;
    const float width = bar->getContentSize().width;
    // The filled part shows the bar's colour, the part ahead of the light the track's.
    const uint32_t filled = px(left + width * 0.05f, GameLodingLayer::kBarY);
    const uint32_t ahead = px(left + width * 0.97f, GameLodingLayer::kBarY);
    EXPECT_NE(filled, ahead) << "see " << path;
    // The pixel is packed with red in the highest byte and green in the next, so the shifts are 24
    // and 16.
    const int g = static_cast<int>((filled >> 16) & 255), r = static_cast<int>(filled >> 24);
    EXPECT_GT(g, r) << "the bar is green, see " << path;
}
