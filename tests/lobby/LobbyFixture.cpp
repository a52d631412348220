/*
 * Runs the lobby scenes inside the engine against two packet servers in the test process, and
 * gives tests the means to seed, drive and inspect them. SetUp points the settings at the login
 * server and resets the shared session; addRoom writes the game server's port into a room record,
 * which is how a scene finds the second server. What the client sends is read back with gameGot
 * and loginGot, while toClient and toClientFromLogin push packets down the newest connection. The
 * session, settings and search paths outlive a case, so both SetUp and TearDown reset them. Seed
 * the session before running a scene.
 */
#include "LobbyFixture.h"

#include <fish_art/ArtDir.h>

#include <cstring>
#include <thread>

#include "DataMgrSrc/HallDataMgr.h"
#include "DataMgrSrc/NetAlert.h"
#include "DataMgrSrc/NetworkMgr.h"
#include "DataMgrSrc/SavedAccounts.h"
#include "app/Settings.h"
#include "common/ModeLayer.h"
#include "engine/2d/Label.h"
#include "engine/2d/Scale9Sprite.h"
#include "engine/2d/Sprite.h"
#include "engine/network/HttpClient.h"
#include "engine/renderer/TextureCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "lobby/DeskLayer.h"
#include "lobby/RoomLayer.h"
#include "login/CFramList.h"
#include "login/LoginSceneFactory.h"
#include "protocol/WireText.h"
#include "server/core/OrderedWorker.h"
#include "support/ServerTraffic.h"
#include "support/ReceivedPackets.h"

namespace lobbytest {

void LobbyTest::SetUp() {
    EngineFixture::SetUp();
    // Taken before the list is replaced, because the search paths belong to the whole process and
    // TearDown has to put the same ones back.
    _savedPaths = eng::FileUtils::getInstance()->getSearchPaths();
    eng::FileUtils::getInstance()->setSearchPaths({fish::buildArtDirectory()});
    Settings::getInstance()->resetToDefaults();

    // Port 0 lets the system pick a free port. The number is known only once the server has
    // started, so login.port() is read after this and game.port() when a room is added.
    ASSERT_TRUE(game.start(0));
    ASSERT_TRUE(login.start(0));
    Settings* st = Settings::getInstance();
    st->loginHost = "127.0.0.1";
    st->loginPort = login.port();
    // No web server: an avatar download fails at once and leaves its placeholder.
    st->webBaseUrl = "http://127.0.0.1:1";
    watchServers(test::everyPacketServer);
    // Unfinished jobs of the ordered workers count as activity too, so a step does not treat the
    // fixture as idle while a job is still to deliver its result.
    watchIdle([] { return server::OrderedWorker::unfinishedEverywhere() == 0; });
    useSteppedClock();
    // What the program and the login screen have installed by the time the lobby is up.
    setLoginSceneFactory([] { return createLoginScene(); });
    setAccountSaver([](const std::string& account, const std::string& digest) {
        CFramList::getInstance()->addAccountListWithString(account, digest);
    });

    HallDataMgr* s = HallDataMgr::getInstance();
    s->AddpopLayer("", "", MODE_CLOSE);
    s->roomlistclear();
    s->clearHeadTextures(); // an earlier case's faces, the player's own among them
    s->m_pAccountData = CAccountData{};
    // Has the 32 characters of a hexadecimal MD5 digest, since the session keeps the login
    // password as a digest and not as typed.
    s->m_pAccountData.m_Password = "0123456789ABCDEF0123456789ABCDEF";
    s->m_pAccountData.m_Dynamicpass = "DYN-PASS-1";
    s->m_dwUserID = 7001;
    s->m_loadtype = Load_Normal;
    s->m_cbStatus = 0;
    s->m_bStartGame = false;
    s->m_wServerType = 0;
    s->m_dwServerRule = 0;
    s->m_dwTableCount = 0;
    s->m_dwChairCount = 0;
    s->m_RoomType = 0;
    s->m_Tablestatus = tagTableStatusBlock{};
    NetworkMgr::getInstance()->setUserItemDelegate(nullptr);
}

void LobbyTest::TearDown() {
    HallDataMgr* s = HallDataMgr::getInstance();
    s->AddpopLayer("", "", MODE_CLOSE);
    NetworkMgr* net = NetworkMgr::getInstance();
    // Both client sockets are closed and a step is run while the servers are still up; the servers
    // stop further down, after the engine teardown.
    net->Disconnect(Socket_Once);
    net->Disconnect(Socket_Data);
    step();
    EngineFixture::TearDown();
    eng::HttpClient::destroyInstance();
    s->roomlistclear();
    s->clearHeadTextures();
    s->m_Tablestatus = tagTableStatusBlock{};
    game.stop();
    login.stop();
    Settings::getInstance()->resetToDefaults();
    eng::FileUtils::getInstance()->setSearchPaths(_savedPaths);
}

tagGameServer* LobbyTest::addRoom(uint16_t grade, uint16_t flags, uint32_t rule) {
    // The record goes into the session's list, which roomlistclear empties in SetUp and TearDown.
    // The pointer is returned so a test can adjust the record before a scene reads it; it must not
    // be used after the list is cleared.
    auto* room = new tagGameServer();
    room->wServerFlags = flags;
    room->wServerType = 9;
    room->wServerGrade = grade;
    room->wServerPort = game.port();
    room->lSecondFigure = 100;
    room->lFirstFigure = 1;
    room->dwServerRule = rule;
    room->dwOnLineCount = 12;
    room->dwAndroidCount = 30;
    wire::textToUnits("127.0.0.1", room->szServerAddr, std::size(room->szServerAddr));
    HallDataMgr::getInstance()->m_roomList.push_back(room);
    return room;
}

RoomLayer* LobbyTest::runRooms() {
    runScene(RoomLayer::createScene());
    step();
    return roomLayer();
}

DeskLayer* LobbyTest::runDesk(uint32_t tables, uint32_t chairs) {
    HallDataMgr* s = HallDataMgr::getInstance();
    // The scene gets no arguments, so the counts must be in the session before createScene runs.
    s->m_dwTableCount = tables;
    s->m_dwChairCount = chairs;
    runScene(DeskLayer::createScene());
    step();
    return deskLayer();
}

RoomLayer* LobbyTest::roomLayer() const {
    // Gives null when no node is found or the node found is of another type.
    return dynamic_cast<RoomLayer*>(findByTags({RoomLayer::kLayerTag}));
}

DeskLayer* LobbyTest::deskLayer() const {
    return dynamic_cast<DeskLayer*>(findByTags({DeskLayer::kLayerTag}));
}

std::vector<server::Packet> LobbyTest::gameGot(uint16_t main, uint16_t sub) const {
    return test::receivedWith(game, main, sub);
}

std::vector<server::Packet> LobbyTest::loginGot(uint16_t main, uint16_t sub) const {
    return test::receivedWith(login, main, sub);
}

bool LobbyTest::gameAwaits(uint16_t main, uint16_t sub, size_t count) {
    // Counts everything received since the server's packets were last cleared, so a second request
    // of the same kind needs a count of 2 or a clear in between.
    return stepUntil([&] { return gameGot(main, sub).size() >= count; });
}

bool LobbyTest::loginAwaits(uint16_t main, uint16_t sub, size_t count) {
    return stepUntil([&] { return loginGot(main, sub).size() >= count; });
}

bool LobbyTest::toClient(uint16_t main, uint16_t sub, const std::vector<uint8_t>& payload) {
    if (!game.waitForConnections(1)) return false;
    // With several connections open, the last one accepted is taken; the result is false if none
    // arrives in time.
    return game.send(game.connections().back(), main, sub, payload.data(), payload.size());
}

bool LobbyTest::toClientFromLogin(uint16_t main, uint16_t sub, const std::vector<uint8_t>& payload) {
    if (!login.waitForConnections(1)) return false;
    return login.send(login.connections().back(), main, sub, payload.data(), payload.size());
}

bool LobbyTest::answerLevelRequest() {
    if (!loginAwaits(3, 300)) return false;
    const uint8_t* level = HallDataMgr::getInstance()->m_levelData;
    if (!toClientFromLogin(
            3, 301, std::vector<uint8_t>(level, level + sizeof HallDataMgr::getInstance()->m_levelData)))
        return false;
    // The client's socket pointer and the server's connection count change at different moments,
    // so both are awaited.
    return stepUntil([&] {
        return NetworkMgr::getInstance()->getSocketOnce() == nullptr && login.connectionCount() == 0;
    });
}

// An ImageView is compared by file name. For a button or sprite the cache returns the one texture
// it holds for a name, so comparing pointers is enough. A null node, a picture that cannot be
// loaded or another node type gives false.
bool LobbyTest::shows(eng::Node* node, const std::string& picture) {
    if (!node) return false;
    if (auto* image = dynamic_cast<eng::ui::ImageView*>(node)) return image->getTextureFile() == picture;
    eng::Texture2D* wanted = eng::TextureCache::getInstance()->addImage(picture);
    if (!wanted) return false;
    if (auto* button = dynamic_cast<eng::ui::Button*>(node))
        return button->getRendererNormal() && button->getRendererNormal()->getTexture() == wanted;
    if (auto* sprite = dynamic_cast<eng::Sprite*>(node)) return sprite->getTexture() == wanted;
    return false;
}

UserData* LobbyTest::makeUser(uint32_t userID, uint16_t table, uint16_t chair, uint8_t status,
                              const std::string& nickname) {
    UserData* user = UserData::create();
    user->m_head.dwUserID = userID;
    user->m_head.wTableID = table;
    user->m_head.wChairID = chair;
    user->m_head.cbUserStatus = status;
    user->m_nickname = nickname;
    return user;
}

// The low byte comes first: 0x59 0x1B reads as 0x1B59, which is 7001. Reading past the end gives
// 0, so check the payload size where 0 is also a valid value.
uint16_t u16At(const std::vector<uint8_t>& p, size_t at) {
    return at + 2 <= p.size() ? static_cast<uint16_t>(p[at] | p[at + 1] << 8) : 0;
}

uint32_t u32At(const std::vector<uint8_t>& p, size_t at) {
    return at + 4 <= p.size()
               ? static_cast<uint32_t>(u16At(p, at) | static_cast<uint32_t>(u16At(p, at + 2)) << 16)
               : 0;
}

// The offset is in bytes but the length in 16-bit units: 33 units at byte 4 cover bytes 4 to 69,
// and the next field starts at 70. A field that does not fit gives a marker text, which makes the
// comparison fail visibly.
std::string textAt(const std::vector<uint8_t>& p, size_t at, size_t units) {
    if (at + 2 * units > p.size()) return "<outside>";
    return wire::readText(p.data() + at, 2 * units);
}

} // namespace lobbytest
