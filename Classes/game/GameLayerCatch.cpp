// The game scene's catches: the dead fish with their sounds, bursts and coin fountains, the coins that
// fly to the winner's cannon and credit the winner there, the award plates and the tip boxes at the
// top of the screen.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/UserData.h"
#include "engine/2d/Animation.h"
#include "engine/2d/AnimationCache.h"
#include "engine/2d/Label.h"
#include "engine/2d/Scale9Sprite.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/Actions.h"
#include "engine/actions/Animate.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/particles/ParticleSystemQuad.h"
#include "protocol/RoomRecords.h"
#include "game/Cannon.h"
#include "game/CannonLayer.h"
#include "game/CoinMove.h"
#include "game/Fish.h"
#include "game/GameLayer.h"

namespace {

// Type numbers are indices into FishName below, so these constants and that table must keep the
// same order: 17 is 美人鱼 and 19 is 补给箱. Types 0 to 6 share a pool of small catch sounds, and types
// from 14 on throw a coin fountain and pay in gold coins whatever the score.
constexpr int kSupplyBoxType = 19;
constexpr int kMermaidType = 17;
constexpr int kLastSmallType = 6;
constexpr int kLastPlainType = 13; // bigger fish throw a fountain of coins
constexpr float kCoinsAfter = 1;
constexpr int kFountainCoins = 36;
constexpr float kFountainGap = 0.016f;
constexpr float kCoinWidth = 50;
constexpr int kCoinsPerRow = 5;
constexpr int kMaxCoins = 10;
constexpr float kFigureGap = 4; // between the coins of neighbouring catches
// Three rows above, three below and the row itself, in three columns, give placeApart 21 candidate
// places, the unshifted one included.
constexpr int kFigureRows = 3;  // places tried above and below, in three columns
// With a view 720 high the three tip slots lie at y 600, 540 and 480: kTipTop below the upper
// edge, then kTipGap apart.
constexpr float kTipGap = 60;
constexpr float kTipTop = 120;
constexpr float kTipGrow = 0.17f;
constexpr float kTipStay = 5;
constexpr float kTipMove = 0.2f;
constexpr float kTipStartScale = 0.1f;
constexpr int kBigMultiple = 50;
constexpr int kGodlikeMultiple = 500;
constexpr const char* kTipFont = "Arial";
constexpr float kTipFontSize = 20;
constexpr const char* kTipBox = "game_res/clew_box.png";
const eng::Color3B kYellow(255, 255, 0);
const eng::Color3B kRed(255, 0, 0);

constexpr std::array<const char*, gamemsg::kFishTypes> FishName = {
    "小黄鱼", "小蓝鱼", "小丑鱼", "丝鲈鱼", "神仙鱼", "河豚鱼", "灯笼鱼", "八爪鱼", "海龟", "水母",
    "剑鱼",   "魔鬼鱼", "海豚",   "鲨鱼",   "蓝鲸",   "银鲸",   "金鲸",   "美人鱼", "炸弹", "补给箱"};

// A random number 0 .. range - 1.
long randomBelow(long range) {
    // The range must be above zero, since it is the divisor; lrand48 is not negative, so neither
    // is the result.
    return lrand48() % range;
}

void playEffect(const std::string& file) {
    eng::AudioEngine::getInstance()->playEffect(file);
}

std::string printed(const char* pattern, int value) {
    // The pattern must hold exactly one %d. A result longer than 47 characters would be cut off
    // rather than written past the buffer.
    char text[48];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string scoreOf(long long score) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld", score);
    return text;
}

// The catch sound of a fish type.
std::string catchSound(int type) {
    // Small fish draw one of six shared sounds at random and the mermaid one of four. A bigger
    // fish has one sound of its own, so type 14 plays big_14.ogg.
    if (type >= 0 && type <= kLastSmallType)
        return printed("sound_res/small_%d.ogg", static_cast<int>(randomBelow(6)));
    if (type == kMermaidType) return printed("sound_res/beauty_%d.ogg", static_cast<int>(randomBelow(4)));
    return printed("sound_res/big_%d.ogg", type);
}

void addParticles(eng::Node* parent, const char* file, const eng::Vec2& at, int z) {
    eng::ParticleSystemQuad* particles = eng::ParticleSystemQuad::create(file);
    // A finished emitter goes, so that many catches leave no idle emitters behind.
    particles->setAutoRemoveOnFinish(true);
    particles->setPosition(at);
    parent->addChild(particles, z);
}

// One row of spinning coins centred on (x, y) of `parent`, each faded out after the flight.
void addCoinRow(eng::Node* parent, const GameLayer::CoinKind& kind, int count, float x, float y) {
    eng::Node* row = eng::Node::create();
    // The row is as wide as its coins, and the centred anchor then centres them on x: three coins
    // make 150, with coin centres at 25, 75 and 125 inside the row. placeApart later measures this
    // same size.
    row->setContentSize(eng::Size(count * kCoinWidth, kCoinWidth));
    row->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    row->setPosition(eng::Vec2(x, y));
    parent->addChild(row);
    eng::Animation* spin = eng::AnimationCache::getInstance()->getAnimation(kind.animation);
    for (int i = 0; i < count; ++i) {
        eng::Sprite* coin = eng::Sprite::createWithSpriteFrameName(kind.frame);
        if (!coin) return;
        // Coins of different picture sizes are scaled to one width. The test keeps a frame of
        // width zero from dividing by zero.
        if (coin->getContentSize().width > 0) coin->setScale(kCoinWidth / coin->getContentSize().width);
        coin->setPosition(eng::Vec2(i * kCoinWidth + kCoinWidth / 2, kCoinWidth / 2));
        row->addChild(coin);
        if (spin) coin->runAction(eng::RepeatForever::create(eng::Animate::create(spin)));
        // 1.2 s and 0.3 s add up to the 1.5 s flight in showCoin, so the coins have faded out just
        // as their container reaches the cannon. The endless spin runs beside this and ends when
        // the container is removed.
        coin->runAction(eng::Sequence::create(eng::DelayTime::create(1.2f), eng::FadeTo::create(0.3f, 0)));
    }
}

eng::Label* tipLabel(const std::string& text, const eng::Color3B& colour) {
    eng::Label* label = eng::Label::createWithSystemFont(text, kTipFont, kTipFontSize);
    label->setColor(colour);
    return label;
}

std::string awardAction(const CMD_S_AwardTip& award) {
    switch (award.nKind) {
    case gamemsg::kAwardFish: {
        // A type beyond the table yields an empty name instead of a read past its end; the rest of
        // the sentence stays.
        const char* name = award.nFishType < FishName.size() ? FishName[award.nFishType] : "";
        return std::string("捕中了") + name + ",获得";
    }
    case gamemsg::kAwardLaser:
        return "使用激光，获得";
    case gamemsg::kAwardSupplyBomb:
        return "击中宝箱炸弹，获得";
    case gamemsg::kAwardBombFish:
        return "击中炸弹鱼，获得";
    default:
        return "";
    }
}

std::string awardWin(const CMD_S_AwardTip& award) {
    // Both numbers at their longest fit into 64 bytes together with the text. Multiple 80 and
    // score 4000 give "80倍 4000分数！".
    char text[64];
    std::snprintf(text, sizeof text, "%d倍 %lld分数！", award.nMultiple,
                  static_cast<long long>(award.lScore));
    return text;
}

} // namespace

// --- catches ---

void GameLayer::messageCatchFish(const std::vector<CMD_S_CatchFish>& catches) {
    GameDataMgr* game = GameDataMgr::getInstance();
    HallDataMgr* session = HallDataMgr::getInstance();
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    // One message starts at most one lightning chain, however many bomb fish it holds. The flag is
    // set even when showLight finds no other fish to link.
    bool chainShown = false;
    for (const CMD_S_CatchFish& c : catches) {
        const int chair = c.wChairID;
        const int64_t score = c.lScore;
        // A caught fish is in one of three states: live on screen, still waiting to come on, or
        // already gone. The first gets the full show; the other two have no place for coins to
        // start from and skip it.
        const auto live = game->m_fishList.find(c.nFishIndex);
        if (live == game->m_fishList.end()) {
            // The service may catch a fish a frame before it comes on here: it must never come on.
            const auto waiting = game->m_waitFishes.find(c.nFishIndex);
            const bool due = waiting != game->m_waitFishes.end();
            if (due) {
                // The waiting list holds a reference to its fish. It is given back while the
                // iterator is still valid, because the erase loses the pointer and the fish would
                // leak.
                waiting->second->release();
                game->m_waitFishes.erase(waiting);
            }
            eng::log(eng::Debug, "GameLayer", "catch: fish %d, chair %d, %lld coins, %s", c.nFishIndex, chair,
                     static_cast<long long>(score), due ? "not yet on screen" : "no longer on screen");
            // Nothing left to fly from: the winner has the coins at once.
            if (const uint32_t winner = winnerAt(chair)) session->wallet(winner).credit(score);
            continue;
        }
        Fish* fish = live->second;
        const int type = fish->getFishType();
        const bool startsChain = fish->isBomb() && !chainShown;
        eng::log(eng::Debug, "GameLayer", "catch: fish %d, chair %d, %lld coins, type %d%s", c.nFishIndex,
                 chair, static_cast<long long>(score), type, startsChain ? ", the bomb chain starts" : "");
        // A chair or type the tallies do not hold is logged there; the fish dies all the same.
        game->addCatch(chair, type);
        // showLight finds the fish by its index in m_fishList and reads its position, so the chain
        // has to start while the fish is still listed and before deadDeal.
        if (startsChain) {
            showLight(type, c.nFishIndex);
            chainShown = true;
        }
        if (fish->isKing()) playEffect("sound_res/CoinLightMove.ogg");
        if (type == kSupplyBoxType) {
            // The box opens at the seat when its content arrives; the catches after it are not shown.
            fish->retain();
            fish->autorelease();
            // The list is searched again instead of reusing `live`, so nothing here depends on
            // that iterator having outlasted the calls above.
            if (auto box = game->m_fishList.find(c.nFishIndex); box != game->m_fishList.end()) {
                game->m_fishList.erase(box);
                fish->release();
            }
            if (eng::Sprite* glow = fish->getGlow()) glow->removeFromParent();
            fish->removeFromParent();
            return;
        }
        playEffect(catchSound(type));

        // The position is copied before the fish dies, as the bursts, the fountain and the coins
        // use it later. It is in the fish layer's coordinates; in a flipped view of 1280 by 720, a
        // fish at (200, 100) appears at (1080, 620).
        eng::Vec2 point = fish->getPosition();
        if (game->m_bViewFlipped) point = eng::Vec2(visible.width, visible.height) - point;
        if (fish->isKing()) {
            // The lambda captures the point by value, since it runs after this loop has moved on.
            // The three bursts come at 0, 0.2 and 0.45 s.
            auto burst = [this, point] {
                addParticles(this, "game_res/particles_test1.plist", point, kZBurst);
            };
            runAction(eng::Sequence::create(eng::CallFunc::create(burst), eng::DelayTime::create(0.2f),
                                            eng::CallFunc::create(burst), eng::DelayTime::create(0.25f),
                                            eng::CallFunc::create(burst)));
        }
        if (type > kLastPlainType) {
            addParticles(this, "game_res/particles_test2.plist", point, kZFountain);
            // A call throws one coin with a speed from 3 to 11, a gravity from 0.50 to 1.49 and a
            // random side. Its target lies 100 below the lower edge of the screen, so the coin
            // falls out of sight.
            auto throwCoin = [this, point] {
                const float speed = 3 + static_cast<float>(randomBelow(9));
                const float gravity = static_cast<float>(50 + randomBelow(100)) / 100;
                const bool toLeft = randomBelow(2) != 0;
                if (CoinMove* coin =
                        CoinMove::create(point, eng::Vec2(point.x, -100), speed, gravity, toLeft))
                    addChild(coin, kZFountain);
            };
            // 36 throws at 0.016 s apart spread the fountain over about 0.58 s instead of adding
            // 36 nodes in one frame.
            runAction(eng::Repeat::create(
                eng::Sequence::create(eng::CallFunc::create(throwCoin), eng::DelayTime::create(kFountainGap)),
                kFountainCoins));
        }
        // Type and position are already in local variables; nothing after this call touches the
        // fish.
        fish->deadDeal();
        // The winner is who sat there when the catch came, whoever sits there when the coins set off.
        const uint32_t winner = winnerAt(chair);
        // Without a known winner there is no wallet to announce to: the fish dies, but no coins
        // set off.
        if (!winner) continue;
        // The ticket is taken now although the coins set off one second later, so the score is
        // already announced during the wait. showCoin lands the ticket when the coins arrive, or
        // at once when the winner's cannon is gone.
        const Wallet::Ticket ticket = session->wallet(winner).announce(score);
        runAction(
            eng::Sequence::create(eng::DelayTime::create(kCoinsAfter),
                                  eng::CallFunc::create([this, score, chair, point, type, winner, ticket] {
                                      showCoin(score, chair, point, type, CoinFlight{winner, ticket});
                                  })));
    }
}

// --- flying coins ---

GameLayer::CoinKind GameLayer::coinKind(int64_t score, int type) {
    static constexpr CoinKind kCopper{"copper", "copper_coin_0.png", 0};
    static constexpr CoinKind kSilver{"silver", "silver_coin_0.png", 0};
    static constexpr CoinKind kGold{"gold", "gold_coin_0.png", 0};
    // Here the score does not matter: a type from 14 on gets ten gold coins even for a score of
    // 50.
    if (type > kLastPlainType) return {kGold.animation, kGold.frame, kMaxCoins};
    CoinKind kind = kGold;
    int64_t count = 0;
    // The metal shows the size of the score and the count its share of the step: 55 gives 5 copper
    // coins, 100 gives 10, 101 gives 1 silver coin, 1000 gives 10. Gold rounds up, so 1001 gives 2
    // coins.
    if (score <= 100) {
        kind = kCopper;
        count = score / 10;
    } else if (score <= 1000) {
        kind = kSilver;
        count = score / 100;
    } else {
        count = score / 1000 + (score % 1000 != 0 ? 1 : 0);
    }
    // A score of 5 counts 0 coins and is raised to 1, so that something flies; 25300 counts 26 and
    // is cut to 10. The clamp works on 64 bits, so the cast to int cannot overflow.
    kind.count = static_cast<int>(std::clamp<int64_t>(count, 1, kMaxCoins));
    return kind;
}

bool GameLayer::hasCoinsUnderWay() const {
    return HallDataMgr::getInstance()->anyUnderWay();
}

uint32_t GameLayer::winnerAt(int chair) const {
    // The cannon's owner takes precedence over the user list. In the list the table is compared as
    // well as the chair, since users of other tables can have the same chair number.
    if (Cannon* cannon = m_pCannonLayer ? m_pCannonLayer->getCannonbypos(chair) : nullptr)
        return cannon->getUserID();
    // A user whose cannon the room has not reported yet still sits there.
    HallDataMgr* session = HallDataMgr::getInstance();
    for (const auto& [id, user] : session->m_UserList)
        if (user->m_head.wTableID == session->m_wTableID && user->m_head.wChairID == chair &&
            user->m_head.cbUserStatus >= roommsg::kUserSeated)
            return user->getUserID();
    eng::log(eng::Info, "GameLayer", "catch for chair %d, where nobody sits: its report tells", chair);
    // Zero tells the callers to leave the wallets alone: they neither credit nor announce a score
    // for it.
    return 0;
}

void GameLayer::showCoin(int64_t score, int chair, const eng::Vec2& point, int type, CoinFlight flight) {
    playEffect("sound_res/coinfly.ogg");
    HallDataMgr* session = HallDataMgr::getInstance();
    // A flight with a user already carries its ticket, so the score must not be announced a second
    // time. Only a call without one looks up the chair and takes a ticket here.
    if (!flight.userID) {
        flight.userID = winnerAt(chair);
        if (!flight.userID) return;
        flight.ticket = session->wallet(flight.userID).announce(score);
    }
    Wallet& wallet = session->wallet(flight.userID);
    // The cannon is found by user and not by chair, so the coins do not fly to somebody who took
    // the seat during the wait. Without a cannon layer the iterator is a default one that may not
    // be compared with end(); that is why the next test asks for the layer first.
    const auto seat = m_pCannonLayer ? m_pCannonLayer->getCannons().find(flight.userID)
                                     : std::map<uint32_t, Cannon*>::const_iterator{};
    if (!m_pCannonLayer || seat == m_pCannonLayer->getCannons().end()) {
        // The winner has left the sea: nowhere for the coins to fly.
        wallet.land(flight.ticket);
        return;
    }
    Cannon* cannon = seat->second;
    const CoinKind kind = coinKind(score, type);
    const bool twoRows = kind.count > kCoinsPerRow;

    eng::Node* coins = eng::Node::create();
    // The width holds a full row of five coins. With one row the coins lie at y 25 and the figure
    // at 70; a second row at 75 needs the taller box, which lifts the figure to 120.
    coins->setContentSize(eng::Size(250, twoRows ? 140 : 90));
    coins->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    coins->setPosition(point);
    m_pCannonLayer->addChild(coins, kZCoins, kTagCoins);
    const eng::Size box = coins->getContentSize();

    eng::Label* figure = eng::Label::createWithCharMap("game_res/num_game_gold.png", 37, 34, '0');
    figure->setString(scoreOf(static_cast<long long>(score)));
    figure->setPosition(eng::Vec2(box.width / 2, box.height - 20));
    coins->addChild(figure, 0, kTagCoinFigure);
    // The figure goes after one second, just when the rise ends and the flight to the cannon
    // begins. From then on shownArea returns an empty area and later catches need not avoid this
    // one.
    figure->runAction(eng::Sequence::create(eng::DelayTime::create(1), eng::RemoveSelf::create()));

    // The lower row fills up first: 7 coins make a row of 5 with a centred row of 2 above it.
    addCoinRow(coins, kind, std::min(kind.count, kCoinsPerRow), box.width / 2, 25);
    if (twoRows) addCoinRow(coins, kind, kind.count - kCoinsPerRow, box.width / 2, 75);
    // This has to follow the figure and the rows, whose boxes it measures, and precede the actions
    // below, because the rise starts from where the container then stands.
    placeApart(coins);

    // The lambda holds the flight by value and looks the wallet up on arrival, so it depends on
    // neither the cannon nor this layer. The flight's target is likewise read once, at the start.
    auto arrive = [flight] { HallDataMgr::getInstance()->wallet(flight.userID).land(flight.ticket); };
    coins->runAction(eng::Sequence::create(eng::MoveBy::create(1, eng::Vec2(0, 40)),
                                           eng::MoveTo::create(0.5f, cannon->getCannonPoint()),
                                           eng::CallFunc::create(arrive), eng::RemoveSelf::create()));
}

namespace {

// What a catch's container shows (its figure and coin rows) in the cannon layer's coordinates; empty
// once the figure has gone.
eng::Rect shownArea(eng::Node* coins) {
    if (!coins->getChildByTag(GameLayer::kTagCoinFigure)) return {};
    eng::Rect r;
    for (eng::Node* child : coins->getChildren()) {
        const eng::Rect b = child->getBoundingBox();
        // The first child's box starts the union, since joining it to the empty rectangle would
        // stretch the area to the origin (0, 0).
        if (r.size.width <= 0) {
            r = b;
            continue;
        }
        const float x0 = std::min(r.getMinX(), b.getMinX()), y0 = std::min(r.getMinY(), b.getMinY());
        r = eng::Rect(x0, y0, std::max(r.getMaxX(), b.getMaxX()) - x0,
                      std::max(r.getMaxY(), b.getMaxY()) - y0);
    }
    // Children are placed from the container's lower left corner, but its position names its
    // anchor. A container of 250 by 90 at (400, 300) has that corner at (275, 255), which is added
    // to the union. This holds for a container without scale or rotation.
    r.origin = r.origin + coins->getPosition() -
               eng::Vec2(coins->getAnchorPoint().x * coins->getContentSize().width,
                         coins->getAnchorPoint().y * coins->getContentSize().height);
    return r;
}

} // namespace

void GameLayer::placeApart(eng::Node* coins) {
    // Catches of one net land side by side: coins whose figure and rows would cover another catch's
    // move by their own height or width, the nearest place first, to where they stand clear and on
    // the screen. The containers all rise alike while their figures show, so what is apart when placed
    // stays apart.
    std::vector<eng::Rect> others;
    for (eng::Node* child : m_pCannonLayer->getChildren())
        if (child != coins && child->getTag() == kTagCoins)
            if (const eng::Rect r = shownArea(child); r.size.width > 0) others.push_back(r);
    const eng::Rect own = shownArea(coins);
    // With no other visible catch, the coins stay at the point of the catch.
    if (others.empty() || own.size.width <= 0) return;
    const eng::Size screen = eng::Director::getInstance()->getVisibleSize();
    // A shift by the own size plus the gap moves the coins fully off their first place, so
    // neighbours line up like cells of a grid.
    const float across = own.size.width + kFigureGap, up = own.size.height + kFigureGap;
    std::vector<eng::Vec2> places;
    for (int column = -1; column <= 1; ++column)
        for (int row = -kFigureRows; row <= kFigureRows; ++row)
            places.emplace_back(static_cast<float>(column) * across, static_cast<float>(row) * up);
    // Squared distances order the places just as well as distances. The sort is stable, so of two
    // equally near places the one built first wins: left before right, below before above.
    std::stable_sort(places.begin(), places.end(), [](const eng::Vec2& a, const eng::Vec2& b) {
        return a.x * a.x + a.y * a.y < b.x * b.x + b.y * b.y;
    });
    // The first place that is clear wins. If none of the 21 is, the loop ends without a move and
    // the coins overlap at the point of the catch.
    for (const eng::Vec2& shift : places) {
        eng::Rect moved = own;
        moved.origin = moved.origin + shift;
        const bool onScreen = moved.getMinX() >= 0 && moved.getMaxX() <= screen.width &&
                              moved.getMinY() >= 0 && moved.getMaxY() <= screen.height;
        // The unshifted place is exempt from the screen test: a fish caught at the edge may show
        // its coins partly outside, but a shift must not push them there.
        if (shift != eng::Vec2::ZERO && !onScreen) continue;
        if (std::any_of(others.begin(), others.end(),
                        [&](const eng::Rect& r) { return r.intersectsRect(moved); }))
            continue;
        coins->setPosition(coins->getPosition() + shift);
        return;
    }
}

// --- awards ---

void GameLayer::messageAwardTip(const CMD_S_AwardTip& award) {
    HallDataMgr* session = HallDataMgr::getInstance();
    eng::log(eng::Debug, "GameLayer",
             "award: table %u, chair %u, fish type %u, %d times, %lld coins, kind %d", award.wTableID,
             award.wChairID, award.nFishType, award.nMultiple, static_cast<long long>(award.lScore),
             award.nKind);
    // Awards of other tables get no further than the log. At the own table the winner's cannon
    // shows its plate for a win of any size; the tip at the top is more selective.
    if (award.wTableID != session->m_wTableID) return;
    if (Cannon* cannon = m_pCannonLayer ? m_pCannonLayer->getCannonbypos(award.wChairID) : nullptr)
        cannon->showAwardTip(award);
    // Small wins are the winner's own business, except a supply box of the player's own.
    if (award.nMultiple >= kBigMultiple ||
        (award.nFishType == kSupplyBoxType && award.nKind == gamemsg::kAwardFish &&
         award.wChairID == session->m_wChairID))
        showTips(award);
}

void GameLayer::showTips(const CMD_S_AwardTip& award) {
    std::vector<eng::Label*> labels;
    if (award.nMultiple >= kBigMultiple) {
        // The top cheer needs more than 500 times; exactly 500 still gets one of the other two,
        // depending on whether a supply box was caught.
        const char* cheer = award.nMultiple > kGodlikeMultiple  ? "超神了！！！"
                            : award.nFishType == kSupplyBoxType ? "运气爆表！！！"
                                                                : "实力超群！！！";
        labels = {tipLabel("本桌玩家", kYellow), tipLabel(award.szNickName, kRed),
                  tipLabel(awardAction(award), kYellow), tipLabel(awardWin(award), kRed),
                  tipLabel(cheer, kYellow)};
    } else {
        labels = {tipLabel("恭喜你捕中了补给箱，获得", kYellow), tipLabel(awardWin(award), kRed)};
    }
    // x runs 30 ahead of the labels and ends as the box's width. Labels 100 and 80 wide stand at
    // 30 and 135, and x ends at 250, which leaves 30 free on the left and 35 on the right.
    float x = 60;
    for (eng::Label* label : labels) {
        label->setAnchorPoint(eng::Vec2(0, 0.5f));
        label->setPosition(eng::Vec2(x - 30, 20));
        x += label->getContentSize().width + 5;
    }
    eng::Scale9Sprite* box = eng::Scale9Sprite::create(kTipBox);
    if (!box) return;
    box->setContentSize(eng::Size(x, 40));
    for (eng::Label* label : labels)
        box->addChild(label);
    // The box starts at a tenth of its width and full height; the common showTips below widens it.
    box->setScaleX(kTipStartScale);
    showTips(box);
}

void GameLayer::showTips(const std::string& text) {
    eng::Label* label = tipLabel(text, kYellow);
    eng::Scale9Sprite* box = eng::Scale9Sprite::create(kTipBox);
    if (!box) return;
    // The extra 60 leaves 30 on either side of the centred text.
    box->setContentSize(eng::Size(label->getContentSize().width + 60, 40));
    label->setPosition(eng::Vec2(box->getContentSize().width / 2, 20));
    box->addChild(label);
    box->setScaleX(kTipStartScale);
    showTips(box);
}

void GameLayer::showTips(eng::Node* tip) {
    if (!tip) return;
    // Moves the tips still in the list up by one slot. It must run after the leaving tip has been
    // erased, so that it shifts the remaining ones alone.
    auto moveUp = [this] {
        for (eng::Node* other : m_tips)
            other->runAction(eng::MoveBy::create(kTipMove, eng::Vec2(0, kTipGap)));
    };
    // The front of the list is the oldest and highest tip. It leaves before its time, its
    // reference in the list is given back, and the others close the gap before the new one takes
    // its slot.
    while (m_tips.size() >= kMaxTips) {
        eng::Node* oldest = m_tips.front();
        m_tips.erase(m_tips.begin());
        oldest->removeFromParent();
        oldest->release();
        moveUp();
    }
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    // The number of tips already listed is the new tip's slot: with two there and a view 720 high,
    // it stands at 720 - 120 - 120 = 480.
    tip->setPosition(eng::Vec2(visible.width / 2, visible.height - kTipTop - m_tips.size() * kTipGap));
    addChild(tip, kZTip);
    // This reference belongs to m_tips and keeps the pointer valid there. It is given back once,
    // either by the loop above or by `gone`.
    tip->retain();
    m_tips.push_back(tip);
    auto gone = [this, tip, moveUp] {
        // A tip that is no longer listed has already given its reference back, so it must not be
        // released again.
        const auto it = std::find(m_tips.begin(), m_tips.end(), tip);
        if (it == m_tips.end()) return;
        m_tips.erase(it);
        tip->removeFromParent();
        // The tip is still running this action: the list's reference goes at the end of the frame.
        tip->autorelease();
        moveUp();
    };
    // A tip lasts 5.34 s in total, the same for each, so they expire in order of arrival and the
    // lower ones move up. On leaving it shrinks in width alone, mirroring its start.
    tip->runAction(eng::Sequence::create(eng::ScaleTo::create(kTipGrow, 1), eng::DelayTime::create(kTipStay),
                                         eng::ScaleTo::create(kTipGrow, kTipStartScale, 1),
                                         eng::CallFunc::create(gone)));
}
