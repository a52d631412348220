/*
 * Builds the room logon, level and score query records from what the session holds about the
 * player. The first three functions return the record itself, and each build function writes the
 * same record through its table into the bytes to send.
 */
#include "DataMgrSrc/RoomMessages.h"

#include "DataMgrSrc/HallDataMgr.h"

namespace roommsg {

RoomLogonRequest roomLogonRequest(const std::string& roomPassword) {
    const HallDataMgr* s = HallDataMgr::getInstance();
    RoomLogonRequest r;
    r.loginWord = s->m_wRoomLoginWord;
    r.deviceType = s->m_cbDevice;
    r.userId = s->m_dwUserID;
    // The room logon carries the dynamic password, while levelInfoRequest sends m_Password.
    r.dynamicPassword = s->m_pAccountData.m_Dynamicpass;
    r.roomPassword = roomPassword;
    r.machineId = s->m_pAccountData.m_MachineID;
    return r;
}

LevelInfoRequest levelInfoRequest() {
    const HallDataMgr* s = HallDataMgr::getInstance();
    return LevelInfoRequest{s->m_dwUserID, s->m_pAccountData.m_Password, s->m_pAccountData.m_MachineID};
}

ScoreQueryRequest scoreQueryRequest() {
    const HallDataMgr* s = HallDataMgr::getInstance();
    return ScoreQueryRequest{s->m_dwUserID, s->m_pAccountData.m_MachineID};
}

std::vector<uint8_t> buildRoomLogonRequest(const std::string& roomPassword) {
    return wire::write(kRoomLogonRequest, roomLogonRequest(roomPassword));
}

std::vector<uint8_t> buildLevelInfoRequest() {
    return wire::write(kLevelInfoRequest, levelInfoRequest());
}

std::vector<uint8_t> buildScoreQueryRequest() {
    return wire::write(kScoreQueryRequest, scoreQueryRequest());
}

} // namespace roommsg
