#include "DataMgrSrc/LoginMessages.h"

#include <algorithm>
#include <cstring>

#include "common/QVHelpers.h"
#include "engine/base/Log.h"
#include "net/LittleEndian.h"

namespace loginmsg {
namespace {

// Little-endian fields at fixed offsets of a zeroed record.
class RecordWriter {
public:
    explicit RecordWriter(size_t size) : _bytes(size, 0) {}

    void u8(size_t at, uint8_t v) { _bytes.at(at) = v; }
    void u16(size_t at, uint16_t v) { put(at, v, 2); }
    void u32(size_t at, uint32_t v) { put(at, v, 4); }
    // UTF-16 text in a field of `units` units; longer text is cut to the field.
    void text(size_t at, size_t units, const std::string& utf8) {
        std::vector<uint16_t> field(units, 0);
        UTF8Str_To_UTF16Str(utf8, field.data(), units);
        for (size_t i = 0; i < units; ++i)
            u16(at + 2 * i, field[i]);
    }
    // The fields every login request starts with.
    void loginHeader(const RequestIdentity& id) {
        u16(0, static_cast<uint16_t>(id.moduleId & 0xFFFF));
        u16(2, 1);
        u16(4, kPlazaVersion);
        u8(6, id.deviceType);
    }
    std::vector<uint8_t> take() { return std::move(_bytes); }

private:
    void put(size_t at, uint64_t v, size_t n) {
        (void)_bytes.at(at + n - 1); // a field past the record is a builder's mistake: stop it here
        le::write(_bytes.data() + at, v, n);
    }
    std::vector<uint8_t> _bytes;
};

class RecordReader {
public:
    RecordReader(const void* data, size_t size)
        : _p(static_cast<const uint8_t*>(data)), _size(data ? size : 0) {}

    uint8_t u8(size_t at) const { return _p[at]; }
    uint16_t u16(size_t at) const { return static_cast<uint16_t>(get(at, 2)); }
    uint32_t u32(size_t at) const { return static_cast<uint32_t>(get(at, 4)); }
    int64_t i64(size_t at) const { return static_cast<int64_t>(get(at, 8)); }
    double f64(size_t at) const {
        uint64_t bits = get(at, 8);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    // UTF-16 text of a field of at most `units` units, never past the payload's end.
    std::string text(size_t at, size_t units) const {
        if (at >= _size) return {};
        return QVConverUnicodeBytesToUtf8(_p + at, std::min(units * 2, _size - at));
    }
    std::string textToEnd(size_t at) const { return text(at, _size); }

private:
    uint64_t get(size_t at, size_t n) const { return le::read(_p + at, n); }
    const uint8_t* _p;
    size_t _size;
};

} // namespace

std::vector<uint8_t> buildLogonAccountsRequest(const RequestIdentity& id) {
    RecordWriter w(kLogonAccountsSize);
    w.loginHeader(id);
    w.text(7, 33, id.passwordDigest);
    w.text(73, 32, id.account);
    w.text(137, 33, id.machineId);
    w.text(203, 12, id.mobilePhone);
    return w.take();
}

std::vector<uint8_t> buildRegisterAccountsRequest(const RequestIdentity& id) {
    RecordWriter w(kRegisterAccountsSize);
    w.loginHeader(id);
    w.text(7, 33, id.passwordDigest);
    w.u16(73, 0); // face ID
    w.u8(75, id.gender);
    w.text(76, 32, id.account);
    w.text(140, 32, id.account);
    w.text(204, 33, id.machineId);
    w.text(270, 12, id.mobilePhone);
    return w.take();
}

std::vector<uint8_t> buildLogonMethodRequest(const RequestIdentity& id, uint8_t platform) {
    RecordWriter w(kLogonMethodSize);
    w.loginHeader(id);
    w.u8(7, id.gender);
    w.u8(8, platform);
    w.text(9, 33, id.account);
    w.text(75, 32, id.nickname);
    w.text(171, 33, id.machineId);
    return w.take();
}

std::vector<uint8_t> buildLogonVisitorRequest(const RequestIdentity& id) {
    RecordWriter w(kLogonVisitorSize);
    w.loginHeader(id);
    return w.take();
}

std::vector<uint8_t> buildCustomFaceRequest(uint32_t userId, const std::string& passwordDigest,
                                            const uint8_t* rgba, size_t length) {
    RecordWriter w(kCustomFaceSize);
    w.u32(0, userId);
    w.text(4, 33, passwordDigest);
    const size_t pixels = rgba ? std::min(length / 4, kFacePixels) : 0;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* in = rgba + 4 * i;
        const size_t at = 136 + 4 * i;
        w.u8(at, in[2]);
        w.u8(at + 1, in[1]);
        w.u8(at + 2, in[0]);
        w.u8(at + 3, 255);
    }
    return w.take();
}

std::optional<LogonSuccess> readLogonSuccess(const void* data, size_t size) {
    if (!data || size < kLogonSuccessFixedSize) {
        eng::log("LogonSuccess: %zu bytes, at least %zu expected; reply dropped", size,
                 kLogonSuccessFixedSize);
        return std::nullopt;
    }
    RecordReader r(data, size);
    LogonSuccess s;
    s.faceId = r.u16(0);
    s.gender = r.u8(2);
    s.customFaceId = r.u16(3);
    s.userId = r.u32(7);
    s.moduleId = r.u32(11);
    s.nickname = r.text(23, 32);
    s.dynamicPassword = r.text(87, 33);
    s.score = r.i64(153);
    s.ingots = r.i64(161);
    s.insure = r.i64(169);
    s.beans = r.f64(177);
    s.bankEnabled = r.u8(185);
    s.account = r.textToEnd(186);
    return s;
}

std::optional<LogonFailure> readLogonFailure(const void* data, size_t size) {
    if (!data || size < kLogonFailureFixedSize) {
        eng::log("LogonFailure: %zu bytes, at least %zu expected; reply dropped", size,
                 kLogonFailureFixedSize);
        return std::nullopt;
    }
    RecordReader r(data, size);
    LogonFailure f;
    f.code = static_cast<int32_t>(r.u32(0));
    f.message = r.textToEnd(4);
    return f;
}

std::vector<tagGameServer> readRoomList(const void* data, size_t size) {
    std::vector<tagGameServer> rooms;
    if (!data) return rooms;
    const size_t count = size / kGameServerSize;
    rooms.resize(count);
    if (count) std::memcpy(rooms.data(), data, count * kGameServerSize);
    return rooms;
}

std::string roomHostAddress(const tagGameServer& room) {
    return QVConverUnicodeBytesToUtf8(room.szServerAddr, sizeof(room.szServerAddr));
}

} // namespace loginmsg
