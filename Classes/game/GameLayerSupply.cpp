// The game scene's special weapons: the supply box with its tips and contents, the lasers of the other
// seats, the supply bomb's explosions and the bomb fish's chain of lightning. The server decides every
// catch these weapons make; the scene only shows them.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "DataMgrSrc/GameDataMgr.h"
#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/UserData.h"
#include "engine/2d/Animation.h"
#include "engine/2d/AnimationCache.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/Actions.h"
#include "engine/actions/Animate.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "game/Cannon.h"
#include "game/CannonLayer.h"
#include "game/Fish.h"
#include "game/GameLayer.h"

namespace {

// Eight explosions at 0.048 s apart: the last one starts 0.336 s after the first.
constexpr int kBombCount = 8;
constexpr float kBombGap = 0.048f;
constexpr float kBombSpread = 150;
constexpr float kBallSize = 70;
constexpr float kBeamWidth = 60;
// This is also the height of the beam's picture cell, so showLight divides the distance by it to
// get the stretch.
constexpr float kBeamLength = 256;

const eng::Color3B kChainCore(255, 255, 0);
const eng::Color3B kChainHalo(0, 215, 255);
constexpr uint8_t kHaloOpacity = 150;

bool isOwnChair(uint16_t chair) {
    return chair == HallDataMgr::getInstance()->m_wChairID;
}

UserData* userOf(const Cannon* cannon) {
    // Null covers a chair without a cannon as well, so callers need one test for both cases.
    return cannon ? HallDataMgr::getInstance()->getUserData(cannon->getUserID()) : nullptr;
}

// Sea positions are in the fish layer, which a flipped view turns by 180°.
eng::Vec2 onScreen(const eng::Vec2& p) {
    if (!GameDataMgr::getInstance()->m_bViewFlipped) return p;
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    return {visible.width - p.x, visible.height - p.y};
}

// Plays `name` `times` times and then takes the sprite away.
void playAndGo(eng::Sprite* sprite, const char* name, unsigned times) {
    eng::Animation* animation = eng::AnimationCache::getInstance()->getAnimation(name);
    // When the animation is not in the cache, the sprite still goes, through an action of its own;
    // otherwise a still picture would stay on the sea.
    if (animation)
        sprite->runAction(eng::Sequence::create(eng::Repeat::create(eng::Animate::create(animation), times),
                                                eng::RemoveSelf::create()));
    else
        sprite->runAction(eng::RemoveSelf::create());
}

// The chain's two layers of a picture's first cell, on the game layer: a yellow core under a fainter
// blue halo, both glowing.
std::vector<eng::Sprite*> addChainPair(eng::Node* layer, const char* file, float w, float h, int tag) {
    std::vector<eng::Sprite*> pair;
    for (int i = 0; i < 2; ++i) {
        eng::Sprite* sprite = eng::Sprite::create(file, eng::Rect(0, 0, w, h));
        // A picture that cannot be loaded leaves the list empty or short. Callers loop over what
        // they get, so the chain then simply lacks that part.
        if (!sprite) break;
        sprite->setBlendFunc(eng::BlendFunc::ADDITIVE);
        sprite->setColor(i == 0 ? kChainCore : kChainHalo);
        sprite->setOpacity(i == 0 ? 255 : kHaloOpacity);
        // Both sprites share one local order, so the halo, added second, is drawn over the core.
        layer->addChild(sprite, GameLayer::kZBombChain, tag);
        pair.push_back(sprite);
    }
    return pair;
}

} // namespace

std::string GameLayer::supplyTipText(uint32_t kind, bool winner, const std::string& nickname) {
    // `winner` changes the text for a laser and for an empty box; an empty box is announced to its
    // winner alone. A kind without a case, such as kSupplyCoins, gives no text, and messageSupply
    // then shows no tip.
    switch (kind) {
    case gamemsg::kSupplyLaser:
        return nickname +
               (winner ? " 击中补给箱打出了激光！秒杀利器！赶快使用！" : " 击中补给箱打出了激光！秒杀利器!");
    case gamemsg::kSupplyBomb:
        return nickname + " 击中补给箱打出了炸弹！轰！！！！！";
    case gamemsg::kSupplySpeedUp:
        return nickname + " 击中补给箱打出了加速！所有子弹速度翻倍！";
    case gamemsg::kSupplyStrengthen:
        return nickname + " 击中补给箱打出了强化！所有鱼网范围扩大！";
    case gamemsg::kSupplyNothing:
        return winner ? "很遗憾！补给箱里面什么都没有！" : "";
    default:
        return "";
    }
}

void GameLayer::messageSupplyTip(uint16_t chair) {
    if (isOwnChair(chair)) {
        showTips("获得一个补给箱！击中可能获得大量奖励哟！赶快击杀！");
        return;
    }
    // The user is reached through the cannon at the chair, so both a chair without a cannon and a
    // cannon whose user is not found end without a tip.
    UserData* user = userOf(m_pCannonLayer ? m_pCannonLayer->getCannonbypos(chair) : nullptr);
    if (!user) {
        eng::log(eng::Info, "GameLayer", "supply box for chair %u, which has no cannon: no tip", chair);
        return;
    }
    showTips(user->m_nickname + " 获得了一个补给箱！羡慕吧，继续努力，你也可能得到！");
}

void GameLayer::messageSupply(const CMD_S_Supply& supply) {
    Cannon* cannon = m_pCannonLayer ? m_pCannonLayer->getCannonbypos(supply.wChairID) : nullptr;
    if (!cannon) {
        eng::log(eng::Info, "GameLayer", "supply kind %u for chair %u, which has no cannon: ignored",
                 supply.nSupplyType, supply.wChairID);
        return;
    }
    eng::log(eng::Debug, "GameLayer", "supply kind %u for chair %u, value %lld", supply.nSupplyType,
             supply.wChairID, static_cast<long long>(supply.lValue));
    // The cannon is told about every kind; the branches below add what happens outside it: coins,
    // explosions, sounds and the tip.
    cannon->showSupply(supply);
    UserData* user = userOf(cannon);
    const uint32_t kind = supply.nSupplyType;
    // These coins do not fly as those of a catch do, so they are credited directly, without a
    // ticket. If the user is not found, there is no wallet to credit.
    if (kind == gamemsg::kSupplyCoins && user)
        HallDataMgr::getInstance()->wallet(user->getUserID()).credit(supply.lValue);
    const bool winner = isOwnChair(supply.wChairID);
    const std::string text = supplyTipText(kind, winner, user ? user->m_nickname : std::string());
    if (kind == gamemsg::kSupplyBomb) {
        showBomb(cannon);
        eng::AudioEngine::getInstance()->playEffect("sound_res/combo.ogg");
    } else if (kind == gamemsg::kSupplyNothing && winner) {
        eng::AudioEngine::getInstance()->playEffect("sound_res/SmashFail.ogg");
    }
    if (!text.empty()) showTips(text);
}

void GameLayer::messageBeginLaster(uint16_t chair) {
    // The player's own laser is not armed from here; messageLaster, which calls this for other
    // seats, leaves the own chair out too.
    if (isOwnChair(chair)) return;
    Cannon* cannon = m_pCannonLayer ? m_pCannonLayer->getCannonbypos(chair) : nullptr;
    if (!cannon) {
        eng::log(eng::Info, "GameLayer", "laser armed for chair %u, which has no cannon: ignored", chair);
        return;
    }
    cannon->setCannonType(kCannonLaser, 0);
}

void GameLayer::messageLaster(const CMD_S_Laser& laser) {
    // The own laser is on screen already.
    if (isOwnChair(laser.wChairID)) return;
    Cannon* cannon = m_pCannonLayer ? m_pCannonLayer->getCannonbypos(laser.wChairID) : nullptr;
    if (!cannon) {
        eng::log(eng::Info, "GameLayer", "laser of chair %u, which has no cannon: ignored", laser.wChairID);
        return;
    }
    // No command arms another seat's laser, so the shot itself arms it: its beam then shows.
    if (cannon->getType() != kCannonLaser && cannon->getType() != kCannonLaserOn)
        messageBeginLaster(laser.wChairID);
    // The shot's coordinates are converted to this client's screen, including the flip, before
    // they are used. The angle and the shot below both rely on this converted point.
    const eng::Vec2 aim = GameDataMgr::convertCoordinateSystem(
        eng::Vec2(laser.nX, laser.nY), GameDataMgr::kToScreen, GameDataMgr::getInstance()->m_bViewFlipped);
    // An upper seat aims downwards, which touch aiming would not turn to; the beam follows the shot.
    if (cannon->getType() == kCannonLaser && cannon->getFort())
        cannon->getFort()->setRotation(GameDataMgr::getAngleByTwoPoint(aim, cannon->getCannonPoint()));
    // Arming and turning come first, so that the cannon already points along `aim` when it fires.
    cannon->shoot(aim, false);
}

void GameLayer::showBomb(Cannon* cannon) {
    if (!cannon) return;
    // The seat's position is copied, because the delayed explosions run up to 0.336 s later, when
    // the cannon may be gone.
    const eng::Vec2 seat = cannon->getCannonPoint();
    for (int i = 0; i < kBombCount; ++i) {
        runAction(eng::Sequence::create(
            eng::DelayTime::create(kBombGap * static_cast<float>(i)), eng::CallFunc::create([this, seat] {
                eng::Sprite* bomb = eng::Sprite::createWithSpriteFrameName("bomb_0.png");
                if (!bomb) return;
                // drand48 lies in [0, 1), so the offset runs from -150 to just under 150: 0.75
                // gives 75.
                const auto spread = [] { return static_cast<float>(drand48() * 2 - 1) * kBombSpread; };
                // x is drawn in a statement of its own, since the order in which two arguments are
                // evaluated is not fixed.
                const float x = spread();
                bomb->setPosition(seat + eng::Vec2(x, spread()));
                addChild(bomb, kZBomb, kTagBomb);
                // Gone once it has burst, so that explosions do not pile up on the sea.
                playAndGo(bomb, "bomb", 1);
            })));
    }
}

void GameLayer::showLight(int32_t type, int32_t index) {
    GameDataMgr* game = GameDataMgr::getInstance();
    const auto caught = game->m_fishList.find(index);
    // The caught fish must still be in the list, because its position is the centre of the chain;
    // without it nothing is drawn.
    if (caught == game->m_fishList.end()) return;
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    const eng::Rect area(0, 0, visible.width, visible.height);
    std::vector<eng::Vec2> linked;
    // The screen test uses positions before the flip. A turn by 180° maps the screen onto itself,
    // so the answer is the same either way.
    for (const auto& [other, fish] : game->m_fishList)
        if (other != index && fish->getFishType() == type && area.containsPoint(fish->getPosition()))
            linked.push_back(onScreen(fish->getPosition()));
    // A bomb fish with no other of its type on screen gets no ball of its own either.
    if (linked.empty()) return;
    const eng::Vec2 centre = onScreen(caught->second->getPosition());
    showBall(centre);
    // The chain is a star: beams run from the centre to each linked fish, not between those. Three
    // linked fish make four balls and three beams, each drawn as two sprites.
    for (const eng::Vec2& point : linked) {
        showBall(point);
        showLight(centre, point);
    }
}

void GameLayer::showBall(const eng::Vec2& point) {
    for (eng::Sprite* ball :
         addChainPair(this, "game_res/fish_bomb_ball.png", kBallSize, kBallSize, kTagBombBall)) {
        // Core and halo lie on the same point and play the same animation, so they look like one
        // glowing ball.
        ball->setPosition(point);
        playAndGo(ball, "fishball", 3);
    }
}

void GameLayer::showLight(const eng::Vec2& from, const eng::Vec2& to) {
    for (eng::Sprite* beam :
         addChainPair(this, "game_res/fish_bomb_light.png", kBeamWidth, kBeamLength, kTagBombLight)) {
        // The beam is centred halfway, turned towards `to` and stretched along its height alone.
        // From (0, 0) to (300, 400) it stands at (150, 200) with a distance of 500 and a scale of
        // about 1.95; its width stays 60.
        beam->setPosition((from + to) * 0.5f);
        beam->setRotation(GameDataMgr::getAngleByTwoPoint(from, to));
        beam->setScaleY(from.distance(to) / kBeamLength);
        playAndGo(beam, "fishlight", 5);
    }
}
