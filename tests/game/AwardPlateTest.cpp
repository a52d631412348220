// The award plates of the generated art where the seats stand: a plate must not hide its own lower seat,
// the next seat's cannon or the next seat's plate, on a wide screen and on a 4:3 one alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/UserData.h"
#include "GameSceneFixture.h"
#include "game/Cannon.h"
#include "game/CannonLayer.h"
#include "game/GameLayer.h"

using gametest::GameSceneTest;
using namespace gamemsg;

namespace {

// The fixture seats the player here, on a lower seat of a view that is not turned.
constexpr uint16_t kOwnChair = 4;

// A node's bounding box in world space (no rotation on the way up).
eng::Rect worldBox(const eng::Node* node) {
    const eng::Rect box = node->getBoundingBox();
    const eng::Node* parent = node->getParent();
    const eng::Vec2 a = parent->convertToWorldSpace(box.origin);
    const eng::Vec2 b = parent->convertToWorldSpace(box.origin + eng::Vec2(box.size.width, box.size.height));
    return eng::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

// Overlapping by more than a point: boxes that only meet leave each other in view.
bool overlaps(const eng::Rect& a, const eng::Rect& b) {
    constexpr float kMeet = 1;
    return a.getMinX() + kMeet < b.getMaxX() && b.getMinX() + kMeet < a.getMaxX() &&
           a.getMinY() + kMeet < b.getMaxY() && b.getMinY() + kMeet < a.getMaxY();
}

// The visible width of the screen; the height is always 648.
class AwardPlateTest : public GameSceneTest, public ::testing::WithParamInterface<float> {};

} // namespace

TEST_P(AwardPlateTest, PlatesKeepClearOfTheirOwnLowerSeatAndOfTheNextSeats) {
    setViewSize(GetParam(), 648, 1152, 648);
    GameLayer* layer = runGame();
    ASSERT_NE(layer, nullptr);
    const uint16_t table = HallDataMgr::getInstance()->m_wTableID;
    for (uint16_t chair = 0; chair < 6; ++chair)
        if (chair != kOwnChair)
            layer->getCannonLayer()->OnUserEnter(addUser(7100 + chair, table, chair, 50000));
    for (uint16_t chair = 0; chair < 6; ++chair) {
        CMD_S_AwardTip award;
        award.wTableID = table;
        award.wChairID = chair;
        award.szNickName = "winner";
        award.nFishType = 15;
        award.nMultiple = 100;
        award.lScore = 987654; // six digits between the banner's two ends
        award.nKind = kAwardFish;
        command(SUB_S_AWARD_TIP, wire::write(kAwardTip, award));
    }
    // Grown to full size, not yet shrinking.
    advance(1.0f);

    // Each seat's cannon, and its plate with the banner on it (the turning shine is left out).
    std::map<uint16_t, eng::Rect> cannons;
    std::map<uint16_t, std::vector<eng::Rect>> plates;
    for (uint16_t chair = 0; chair < 6; ++chair) {
        Cannon* cannon = layer->getCannonLayer()->getCannonbypos(chair);
        ASSERT_NE(cannon, nullptr) << chair;
        eng::Node* plate = cannon->getChildByTag(Cannon::kTagAward);
        ASSERT_NE(plate, nullptr) << chair;
        ASSERT_FLOAT_EQ(plate->getScale(), 1) << chair;
        cannons[chair] = worldBox(cannon);
        plates[chair].push_back(worldBox(plate));
        for (eng::Node* part : plate->getChildren())
            if (part->getNumberOfRunningActions() == 0) plates[chair].push_back(worldBox(part));
        ASSERT_EQ(plates[chair].size(), 2u) << chair;
    }

    const float width = GetParam();
    for (uint16_t chair = 0; chair < 6; ++chair) {
        SCOPED_TRACE("chair " + std::to_string(chair) + " on a screen " + std::to_string(width) + " wide");
        const eng::Rect& plate = plates[chair][0];
        EXPECT_GE(plate.getMinX(), 0);
        EXPECT_LE(plate.getMaxX(), width);
        EXPECT_GE(plate.getMinY(), 0);
        EXPECT_LE(plate.getMaxY(), 648);
        for (const eng::Rect& box : plates[chair]) {
            if (chair >= 3) {
                EXPECT_GE(box.getMinY(), cannons[chair].getMaxY()) << "covers its own seat";
            }
            for (uint16_t other = 0; other < 6; ++other) {
                if (other == chair) continue;
                EXPECT_FALSE(overlaps(box, cannons[other])) << "covers the cannon of chair " << other;
                for (const eng::Rect& theirs : plates[other])
                    EXPECT_FALSE(overlaps(box, theirs)) << "covers the plate of chair " << other;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, AwardPlateTest, ::testing::Values(1152.0f, 864.0f));
