/*
 * Takes the user's identity from the HallDataMgr singleton at the moment of the call and
 * serialises it against the matching record table. The builders only return bytes; sending them is
 * left to the caller, so a request built before the session values change still carries the old
 * ones.
 */
#include "DataMgrSrc/RoomMessages.h"

#include "DataMgrSrc/HallDataMgr.h"

namespace roommsg {

std::vector<uint8_t> buildRoomLogonRequest(const std::string& roomPassword) {
    const HallDataMgr* s = HallDataMgr::getInstance();
    RoomLogonRequest r;
    r.loginWord = s->m_wRoomLoginWord;
    r.deviceType = s->m_cbDevice;
    r.userId = s->m_dwUserID;
    r.dynamicPassword = s->m_pAccountData.m_Dynamicpass;
    r.roomPassword = roomPassword;
    r.machineId = s->m_pAccountData.m_MachineID;
    return wire::write(kRoomLogonRequest, r);
}

std::vector<uint8_t> buildLevelInfoRequest() {
    const HallDataMgr* s = HallDataMgr::getInstance();
    return wire::write(kLevelInfoRequest, LevelInfoRequest{s->m_dwUserID, s->m_pAccountData.m_Password,
                                                           s->m_pAccountData.m_MachineID});
}

std::vector<uint8_t> buildScoreQueryRequest() {
    const HallDataMgr* s = HallDataMgr::getInstance();
    return wire::write(kScoreQueryRequest, ScoreQueryRequest{s->m_dwUserID, s->m_pAccountData.m_MachineID});
}

} // namespace roommsg
