// Off-screen pictures of the three panels over the sea of the game scene. The pictures are
// written to the build folder to be looked at; the checks make sure the parts show where they belong.
#include "PanelFixture.h"

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "engine/2d/Sprite.h"
#include "engine/backend/OffscreenView.h"
#include "engine/ui/EditBox.h"
#include "game/GameLayer.h"
#include "game/panels/GameBankLayer.h"
#include "game/panels/GameClearLayer.h"
#include "game/panels/GameHelpLayer.h"
#include "game/panels/GameSettingLayer.h"
#include "support/Pixels.h"

using gametest::PanelTest;
using test::differs;
using test::pixelAt;
using test::Px;

namespace {

// Renders the game scene with one panel over it into an off-screen view and checks single pixels
// and node boxes. Each test adds its panel to the game layer, takes shots as the panel changes,
// and compares colours between or within them.
class PanelPicturesTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        view = eng::OffscreenView::create("panels", eng::Size(1152, 648));
        ASSERT_NE(view, nullptr);
        // The view is installed before the scene is created, so the game layer and the panels are
        // laid out for 1152 by 648.
        eng::Director::getInstance()->setOpenGLView(view);
        GameScene scene;
        scene.cbSceneIndex = 1;
        scene.lReferenceScore[4] = 100000;
        GameDataMgr::getInstance()->setGameScene(scene);
        GameDataMgr::getInstance()->sceneData().lSpent = 23450;
        runScene(GameLayer::createScene());
    }
    eng::Node* game() const {
        return eng::Director::getInstance()->getRunningScene()->getChildByTag(GameLayer::kLayerTag);
    }
    // Held here: a captured picture is autoreleased with the next frame.
    eng::RefPtr<eng::Image> shoot(const std::string& name) {
        // A frame is drawn first, so whatever the test changed since the last shot is in the
        // picture.
        step();
        eng::RefPtr<eng::Image> shot(view->captureImage());
        // Kept for the failure messages, which therefore name the latest shot, even where a check
        // compares it with an earlier one.
        path = std::string(FISH_BINARY_DIR) + "/" + name;
        EXPECT_TRUE(view->saveScreenshot(path));
        return shot;
    }
    // The node lies within the box `within` covers on screen.
    void expectWithin(eng::Node* node, eng::Node* within) {
        // This ends only the helper, not the test that called it; the failure is still recorded.
        ASSERT_TRUE(node && within && node->getParent());
        const eng::Rect box = node->getBoundingBox(), outer = within->getBoundingBox();
        // A bounding box is given in the parent's space. The two nodes may have different parents,
        // so the corners are compared in world space.
        const eng::Vec2 low = node->getParent()->convertToWorldSpace(eng::Vec2(box.getMinX(), box.getMinY()));
        const eng::Vec2 high =
            node->getParent()->convertToWorldSpace(eng::Vec2(box.getMaxX(), box.getMaxY()));
        // Only the outer corner is converted and the size is added as it is, which holds as long
        // as the parent of the outer node is not scaled.
        const eng::Vec2 outerLow = within->getParent()->convertToWorldSpace(outer.origin);
        EXPECT_GE(low.x, outerLow.x) << node->getTag() << ", see " << path;
        EXPECT_GE(low.y, outerLow.y) << node->getTag() << ", see " << path;
        EXPECT_LE(high.x, outerLow.x + outer.size.width) << node->getTag() << ", see " << path;
        EXPECT_LE(high.y, outerLow.y + outer.size.height) << node->getTag() << ", see " << path;
    }
    // Takes a point in the node's own space and reads the pixel where that node stands now. The
    // node may therefore be used with an earlier shot, provided it has not moved since.
    static Px at(const eng::RefPtr<eng::Image>& shot, eng::Node* node, const eng::Vec2& local) {
        const eng::Vec2 p = node->convertToWorldSpace(local);
        return pixelAt(shot.get(), p.x, p.y);
    }
    eng::OffscreenView* view = nullptr;
    std::string path;
};

} // namespace

TEST_F(PanelPicturesTest, TheLeavePanel) {
    HallDataMgr::getInstance()->m_wChairID = 4;
    addOwnUser(4, 60000); // 60000 - 100000 + 23450: a loss
    // Pairs of fish type and count, twelve fish of type 0 for example. The two-digit count and the
    // last shown type are both measured below.
    const int caught[][2] = {{0, 12}, {3, 7}, {9, 2}, {14, 1}, {17, 1}};
    for (const auto& c : caught)
        for (int i = 0; i < c[1]; ++i)
            GameDataMgr::getInstance()->addCatch(4, c[0]);
    GameClearLayer* panel = GameClearLayer::create();
    ASSERT_NE(panel, nullptr);
    game()->addChild(panel, 9, 24);
    eng::RefPtr<eng::Image> shot = shoot("gamepanel-clear.png");
    ASSERT_TRUE(shot);
    eng::Node* bg = panel->getChildByTag(GameClearLayer::kTagBackground);
    for (int tag : {GameClearLayer::kTagSpent, GameClearLayer::kTagWinnings, GameClearLayer::kTagCoins,
                    GameClearLayer::kTagCountFirst + 0, GameClearLayer::kTagCountFirst + 17}) {
        eng::Node* label = bg->getChildByTag(tag);
        ASSERT_NE(label, nullptr) << tag;
        // The labels are children of the background, so their boxes can be held directly against
        // its width, from 0 to the right edge.
        const eng::Rect box = label->getBoundingBox();
        EXPECT_GT(box.size.width, 0) << tag;
        EXPECT_GE(box.getMinX(), 0) << tag << ", see " << path;
        EXPECT_LE(box.getMaxX(), bg->getContentSize().width) << tag << ", see " << path;
    }
    // The loss's sign fills the empty cell in front of its digits, at the digits' scale.
    auto* winnings = dynamic_cast<eng::Label*>(bg->getChildByTag(GameClearLayer::kTagWinnings));
    ASSERT_NE(winnings, nullptr);
    // The offsets below are in the units of the unscaled digit strip and are multiplied by k to
    // fit the enlarged digits.
    const float k = winnings->getGlyphScale();
    // The line of digits is centred in the label's height, so half of what is left over lies
    // beneath it.
    const float bottom = (winnings->getContentSize().height - winnings->getLineHeight()) / 2;
    EXPECT_GT(k, 1.5f) << "the totals are larger than their strip";
    // Two points in one column of the first cell are compared, 9 and 2 units above the line's
    // bottom. At a scale of 2 that is x = 13 at heights 18 and 4. An empty cell would show the
    // same background at both.
    EXPECT_TRUE(differs(at(shot, winnings, eng::Vec2(6.5f * k, bottom + 9 * k)),
                        at(shot, winnings, eng::Vec2(6.5f * k, bottom + 2 * k))))
        << "see " << path;
}

TEST_F(PanelPicturesTest, TheSettingsWithTheChosenNetColour) {
    // Chosen before the panel is created, so the first shot shows whether the panel starts with
    // the stored colour.
    GameDataMgr::getInstance()->setNetColorIndex(3);
    GameSettingLayer* panel = GameSettingLayer::create();
    ASSERT_NE(panel, nullptr);
    game()->addChild(panel, 9, 23);
    eng::RefPtr<eng::Image> red = shoot("gamepanel-setting.png");
    ASSERT_TRUE(red);
    eng::Sprite* dot = panel->getNetDot();
    const eng::Vec2 middle(dot->getContentSize().width / 2, dot->getContentSize().height / 2);
    const Px redDot = at(red, dot, middle);
    // The margin of 60 demands a clear red, so a grey or white dot, whose channels are nearly
    // equal, does not pass.
    EXPECT_GT(redDot.r, redDot.g + 60) << "the preview's dot is red, see " << path;
    // The handler is called directly with the background's child of tag 1, as if a touch on it had
    // just ended, without a tap.
    panel->touchEvent(panel->getChildByTag(GameSettingLayer::kTagBackground)->getChildByTag(1),
                      eng::ui::Widget::TouchEventType::ENDED);
    eng::RefPtr<eng::Image> green = shoot("gamepanel-setting-green.png");
    ASSERT_TRUE(green);
    // The same sprite is read again, so the panel must recolour its dot and not replace it with
    // another.
    const Px greenDot = at(green, dot, middle);
    EXPECT_GT(greenDot.g, greenDot.r + 60) << "the preview's dot is green at once, see " << path;
    eng::Node* mute =
        panel->getChildByTag(GameSettingLayer::kTagBackground)->getChildByTag(GameSettingLayer::kTagMute);
    // The fixture sets the music to 60, so the knob is expected at 0.6 of the slider's width,
    // halfway up.
    const eng::Vec2 knob(panel->getMusicSlider()->getContentSize().width * 0.6f,
                         panel->getMusicSlider()->getContentSize().height / 2);
    // Read from the shot taken before muting, to be compared with the same spot afterwards.
    const Px knobAt60 = at(green, panel->getMusicSlider(), knob);
    // Muting must change two things on screen: the button's own picture and the place of the music
    // knob.
    panel->muteEvent();
    eng::RefPtr<eng::Image> muted = shoot("gamepanel-setting-muted.png");
    ASSERT_TRUE(muted);
    EXPECT_TRUE(differs(at(muted, mute, eng::Vec2(45, 30)), at(green, mute, eng::Vec2(45, 30))))
        << "the mute button shows its muted picture, see " << path;
    EXPECT_TRUE(differs(at(muted, panel->getMusicSlider(), knob), knobAt60))
        << "the music knob has left 60, see " << path;
}

TEST_F(PanelPicturesTest, TheHelpPages) {
    GameHelpLayer* panel = GameHelpLayer::create();
    ASSERT_NE(panel, nullptr);
    game()->addChild(panel, 9, 22);
    eng::RefPtr<eng::Image> operation = shoot("gamepanel-help0.png");
    ASSERT_TRUE(operation);
    panel->showPage(GameHelpLayer::kPageFishType);
    eng::RefPtr<eng::Image> fish = shoot("gamepanel-help1.png");
    ASSERT_TRUE(fish);
    panel->showPage(GameHelpLayer::kPageSupply);
    ASSERT_TRUE(shoot("gamepanel-help2.png"));
    // Where the fish page has the multiple of type 14, the operation page shows something else.
    eng::Node* label =
        panel->getPage(GameHelpLayer::kPageFishType)->getChildByTag(GameHelpLayer::kTagMultipleFirst + 14);
    ASSERT_NE(label, nullptr);
    int differing = 0;
    // Goes over the label's whole box in steps of one unit. More than 20 points must differ, so a
    // few stray pixels do not count as a visible number.
    for (float x = 0; x < label->getContentSize().width; x += 1)
        for (float y = 0; y < label->getContentSize().height; y += 1)
            if (differs(at(fish, label, eng::Vec2(x, y)), at(operation, label, eng::Vec2(x, y)))) ++differing;
    EXPECT_GT(differing, 20) << "the multiple shows, see " << path;
}

TEST_F(PanelPicturesTest, TheBanksSetPasswordViewAndItsWithdrawView) {
    using Bank = GameBankLayer;
    HallDataMgr* s = HallDataMgr::getInstance();
    // Set before the panel is created: with 0 the test works on the view for setting a password,
    // with 1 on the view for withdrawing.
    s->m_cbInsureEnable = 0;
    Bank* b = Bank::create();
    ASSERT_NE(b, nullptr);
    game()->addChild(b, 9, 21);
    // Text is put into the box so that the picture shows it filled in.
    b->box(Bank::kTagOpenView, Bank::kTagNewPassword)->setText("bank01");
    ASSERT_TRUE(shoot("gamebank-password.png"));
    eng::Node* bg = b->getChildByTag(Bank::kTagBackground);
    // The reminder stands on the frame's edge above the view, where its corner may stick out.
    for (int tag : {Bank::kTagNewPassword, Bank::kTagConfirmPassword, Bank::kTagOpen})
        expectWithin(b->part(Bank::kTagOpenView, tag), bg);
    // The first panel goes before the second is added under the same tag 21, so only one bank is
    // on the screen.
    b->removeFromParent();

    s->m_cbInsureEnable = 1;
    addOwnUser(4, 123456);
    // A sum of fourteen digits, far beyond 32 bits, makes the label long, and it must still fit
    // inside the frame.
    s->m_UserInsure = 98765432109876;
    b = Bank::create();
    ASSERT_NE(b, nullptr);
    game()->addChild(b, 9, 21);
    b->box(Bank::kTagAccessView, Bank::kTagAmount)->setText("2000");
    eng::RefPtr<eng::Image> shot = shoot("gamebank-withdraw.png");
    ASSERT_TRUE(shot);
    bg = b->getChildByTag(Bank::kTagBackground);
    for (int tag : {Bank::kTagFeeNotice, Bank::kTagCoinsLabel, Bank::kTagInsureLabel, Bank::kTagAmount,
                    Bank::kTagBankPassword, Bank::kTagTake})
        expectWithin(b->part(Bank::kTagAccessView, tag), bg);
    // Over the sea the popup's background shows, not the water.
    const Px below = at(shot, bg, eng::Vec2(380, 20));
    EXPECT_TRUE(below.r < 60 && below.b > 60) << "see " << path;
    // The session is shared between tests and PanelTest's own set-up does not touch these two
    // values, so they are put back here.
    s->m_cbInsureEnable = 0;
    s->m_UserInsure = 0;
}
