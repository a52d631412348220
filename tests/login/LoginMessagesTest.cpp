/*
 * Pins the byte layout of the login requests and of the custom face request, then feeds hand-built
 * payloads to the reply readers. The request cases call a builder and compare the total size and
 * each field at its offset, mostly from one sample identity. The reply cases start from a payload
 * with known values in its fields and then shorten it or overwrite parts of it. No connection is
 * opened: builders return bytes and readers take a pointer with a length. The login reply cases
 * run on the engine fixture because some of them look for log lines; the request cases need no
 * fixture.
 */
#include "support/EngineFixture.h"

#include <cstring>
#include <vector>

#include "DataMgrSrc/LoginMessages.h"
#include "support/RecordLayout.h"

using namespace loginmsg;

namespace {

using test::expectLayout;
using test::le;
using test::utf16;
using test::zeros;

// The texts all differ, so a builder that swaps two fields fails the comparison.
RequestIdentity sampleIdentity() {
    RequestIdentity id;
    id.moduleId = 0x00AB1234; // only the low 16 bits travel
    id.gender = 1;
    // 32 digits in a field of 33 UTF-16 units, so one zero unit is left at the end.
    id.passwordDigest = "E1DB6F0379E148A24BE84916D1457BD0";
    id.account = "player01";
    id.nickname = "Nick";
    id.machineId = "MACHINE";
    id.mobilePhone = "13800";
    return id;
}

// Three little-endian 16-bit values that open the login requests: 0x1234 from the sample module
// ID, then 1, then 0x0607.
const std::vector<uint8_t> kHeader = {0x34, 0x12, 1, 0, 0x07, 0x06};

// The fields leave no gap: each offset is the previous offset plus its size, as in 7 + 66 = 73, 73
// + 64 = 137, 137 + 66 = 203 and 203 + 24 = 227, the total. A text field takes two bytes per unit,
// so 33 units are 66 bytes.
TEST(LoginRequestLayout, AccountLogin) {
    const RequestIdentity id = sampleIdentity();
    expectLayout(buildLogonAccountsRequest(id), 227,
                 {{0, 2, le(0x1234, 2), "module ID"},
                  {2, 2, le(1, 2), "1"},
                  {4, 2, le(0x0607, 2), "version"},
                  {6, 1, {64}, "device type"},
                  {7, 66, utf16(id.passwordDigest, 33), "password digest"},
                  {73, 64, utf16("player01", 32), "account"},
                  {137, 66, utf16("MACHINE", 33), "machine ID"},
                  {203, 24, utf16("13800", 12), "mobile phone"}});
}

// Face ID (2), gender (1) and the second 64-byte name add 67 bytes to the account login, hence 227
// + 67 = 294.
TEST(LoginRequestLayout, RegistrationRepeatsTheAccountAsNickname) {
    const RequestIdentity id = sampleIdentity(); // its nickname differs and must not be sent
    expectLayout(buildRegisterAccountsRequest(id), 294,
                 {{0, 2, le(0x1234, 2), "module ID"},
                  {2, 2, le(1, 2), "1"},
                  {4, 2, le(0x0607, 2), "version"},
                  {6, 1, {64}, "device type"},
                  {7, 66, utf16(id.passwordDigest, 33), "password digest"},
                  {73, 2, zeros(2), "face ID"},
                  {75, 1, {1}, "gender"},
                  {76, 64, utf16("player01", 32), "account"},
                  {140, 64, utf16("player01", 32), "nickname = account"},
                  {204, 66, utf16("MACHINE", 33), "machine ID"},
                  {270, 24, utf16("13800", 12), "mobile phone"}});
}

// This layout has no password digest, and its platform user has 33 units where the account field
// of the other requests has 32. The last 24 bytes must stay zero although the sample identity has
// a phone number. Between the rounds only the byte at offset 8 changes.
TEST(LoginRequestLayout, MethodLoginForEachPlatform) {
    RequestIdentity id = sampleIdentity();
    for (uint8_t platform : {kPlatformSina, kPlatformP360, kPlatformKQ}) {
        expectLayout(buildLogonMethodRequest(id, platform), 261,
                     {{0, 2, le(0x1234, 2), "module ID"},
                      {2, 2, le(1, 2), "1"},
                      {4, 2, le(0x0607, 2), "version"},
                      {6, 1, {64}, "device type"},
                      {7, 1, {1}, "gender"},
                      {8, 1, {platform}, "platform"},
                      {9, 66, utf16("player01", 33), "platform user"},
                      {75, 64, utf16("Nick", 32), "nickname"},
                      {139, 32, zeros(32), "zero"},
                      {171, 66, utf16("MACHINE", 33), "machine ID"},
                      {237, 24, zeros(24), "zero"}});
    }
}

// Seven bytes in all: the six of the header and the device type 64. Account, nickname and machine
// ID are set in the identity but must not show up.
TEST(LoginRequestLayout, VisitorLoginIsTheCommonHeaderOnly) {
    RequestIdentity id = sampleIdentity();
    std::vector<uint8_t> expected = kHeader;
    expected.push_back(64);
    EXPECT_EQ(buildLogonVisitorRequest(id), expected);
}

TEST(LoginRequestLayout, ModuleIdIs507UntilTheFirstReplyAndThenTheReplysValue) {
    // Left as constructed, so the 507 comes from the default of the type; on the wire it is FB 01.
    RequestIdentity id;
    EXPECT_EQ(id.moduleId, 507u);
    const auto first = buildLogonAccountsRequest(id);
    EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 2), le(507, 2));

    // A reply carrying module ID 0x00020190 at its offset 11 changes what the next login sends.
    std::vector<uint8_t> reply(kLogonSuccessFixedSize, 0);
    // Little-endian 90 01 02 00. A request has room for the low half only, so the next login sends
    // 90 01, which is 400.
    const auto mod = le(0x00020190, 4);
    std::copy(mod.begin(), mod.end(), reply.begin() + 11);
    auto success = readLogonSuccess(reply.data(), reply.size());
    ASSERT_TRUE(success);
    // The reader only returns the value. The new module ID reaches later requests because the
    // caller stores it in the identity.
    id.moduleId = success->moduleId;
    for (const auto& req : {buildLogonAccountsRequest(id), buildRegisterAccountsRequest(id),
                            buildLogonMethodRequest(id, kPlatformKQ), buildLogonVisitorRequest(id)})
        EXPECT_EQ(std::vector<uint8_t>(req.begin(), req.begin() + 2), le(0x0190, 2));
}

TEST(LoginRequestLayout, TextsAreCutToTheirFieldAndNonAsciiIsUtf16) {
    RequestIdentity id;
    // 40 letters for a field of 32 units: the field is filled to its last byte, with no
    // terminator, and 8 letters are lost.
    id.account = std::string(40, 'a');
    id.passwordDigest = "中文";
    const auto req = buildLogonAccountsRequest(id);
    ASSERT_EQ(req.size(), 227u);
    EXPECT_EQ(std::vector<uint8_t>(req.begin() + 73, req.begin() + 137), utf16(std::string(32, 'a'), 32));
    // U+4E2D and U+6587, low byte first, then a zero unit that ends the text.
    const std::vector<uint8_t> chinese = {0x2D, 0x4E, 0x87, 0x65, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(req.begin() + 7, req.begin() + 13), chinese);
    EXPECT_EQ(req[137], 0); // the cut account does not spill into the machine ID
}

TEST(CustomFaceRequest, PixelsTurnIntoBgrWithFullAlpha) {
    std::vector<uint8_t> rgba(kFacePixels * 4);
    // Red and green together hold the pixel's index, so a pixel written to the wrong place is
    // noticed: pixel 300 gets red 44 and green 1. The source alpha 0x11 must not survive.
    for (size_t i = 0; i < kFacePixels; ++i) {
        rgba[4 * i] = static_cast<uint8_t>(i);
        rgba[4 * i + 1] = static_cast<uint8_t>(i >> 8);
        rgba[4 * i + 2] = 0x5A;
        rgba[4 * i + 3] = 0x11;
    }
    rgba[0] = 10, rgba[1] = 20, rgba[2] = 30, rgba[3] = 40;
    const auto req = buildCustomFaceRequest(0x01020304, "ABCDEF", rgba.data(), rgba.size(), "MACHINE");
    std::vector<uint8_t> pixels;
    for (size_t i = 0; i < kFacePixels; ++i) {
        pixels.push_back(rgba[4 * i + 2]);
        pixels.push_back(rgba[4 * i + 1]);
        pixels.push_back(rgba[4 * i]);
        pixels.push_back(255);
    }
    expectLayout(req, 9352,
                 {{0, 4, {4, 3, 2, 1}, "user ID"},
                  {4, 66, utf16("ABCDEF", 33), "password digest"},
                  {70, 66, utf16("MACHINE", 33), "machine ID"},
                  {136, 9216, pixels, "pixels"}});
    // Checks the first pixel against literal bytes, apart from the loop above: red 10, green 20,
    // blue 30, alpha 40 become 30, 20, 10, 255.
    EXPECT_EQ(std::vector<uint8_t>(req.begin() + 136, req.begin() + 140),
              (std::vector<uint8_t>{30, 20, 10, 255}));
}

// The request keeps its 9352 bytes whatever the picture's length. Only whole pixels count, so 7
// bytes give one, and 16384 bytes hold 4096 pixels of which the first 2304 fit. For length 0 the
// data pointer may be null.
TEST(CustomFaceRequest, ShortOrOversizedPicturesConvertOnlyWhatFits) {
    struct Case {
        size_t length;
        size_t convertedPixels;
    };
    for (Case c : {Case{0, 0}, Case{7, 1}, Case{400, 100}, Case{9216, 2304}, Case{4 * 4096, 2304}}) {
        std::vector<uint8_t> rgba(c.length, 0x80);
        const auto req = buildCustomFaceRequest(1, "", rgba.data(), rgba.size());
        ASSERT_EQ(req.size(), 9352u);
        // A converted pixel is recognised by its alpha of 255. The source bytes are all 0x80, so
        // pixels merely copied would not be counted.
        size_t converted = 0;
        for (size_t i = 0; i < kFacePixels; ++i)
            converted += req[136 + 4 * i + 3] == 255;
        EXPECT_EQ(converted, c.convertedPixels) << c.length << " bytes";
    }
}

// A LogonSuccess payload with every field set and `account` behind the fixed part.
std::vector<uint8_t> successPayload(const std::string& account) {
    std::vector<uint8_t> p(kLogonSuccessFixedSize, 0);
    // Overwrites bytes in place and never grows the payload, so `at` plus the size of `b` must
    // stay within the fixed part.
    auto put = [&](size_t at, const std::vector<uint8_t>& b) {
        std::copy(b.begin(), b.end(), p.begin() + at);
    };
    put(0, le(12, 2));
    put(2, {1});
    put(3, le(345, 2));
    put(5, {0xEE, 0xEE}); // not read
    put(7, le(100001, 4));
    put(11, le(0x01020304, 4));
    put(15, std::vector<uint8_t>(8, 0xEE));
    put(23, utf16("Nickname", 32));
    put(87, utf16("DYNPASS", 33));
    // Negative on purpose: the score has to come back as a signed 64-bit value.
    put(153, le(static_cast<uint64_t>(-5), 8));
    put(161, le(77, 8));
    // Larger than 32 bits can hold, so a reader that takes only four bytes fails.
    put(169, le(1234567890123ll, 8));
    double beans = 12.5;
    uint64_t bits;
    // `le` takes an integer, so the double's bit pattern is copied unchanged into one first.
    std::memcpy(&bits, &beans, 8);
    put(177, le(bits, 8));
    put(185, {1});
    // One unit more than the text, for the terminator: "player01" adds 18 bytes.
    const auto acc = utf16(account, account.size() + 1);
    p.insert(p.end(), acc.begin(), acc.end());
    return p;
}

class LoginReplyTest : public test::EngineFixture {};

TEST_F(LoginReplyTest, LogonSuccessFields) {
    const auto p = successPayload("player01");
    auto s = readLogonSuccess(p.data(), p.size());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->faceId, 12);
    EXPECT_EQ(s->gender, 1);
    EXPECT_EQ(s->customFaceId, 345);
    EXPECT_EQ(s->userId, 100001u);
    EXPECT_EQ(s->moduleId, 0x01020304u);
    EXPECT_EQ(s->nickname, "Nickname");
    EXPECT_EQ(s->dynamicPassword, "DYNPASS");
    EXPECT_EQ(s->score, -5);
    EXPECT_EQ(s->ingots, 77);
    EXPECT_EQ(s->insure, 1234567890123ll);
    EXPECT_DOUBLE_EQ(s->beans, 12.5);
    EXPECT_EQ(s->bankEnabled, 1);
    EXPECT_EQ(s->account, "player01");
}

TEST_F(LoginReplyTest, ShortRepliesAreDroppedWithALogLine) {
    const auto p = successPayload("x");
    // The buffer itself is complete; only the stated size is short, so the reader must go by the
    // size. With 185 the byte at offset 185, the bank flag, is just missing.
    for (size_t size : {size_t(0), size_t(7), size_t(185)}) {
        // Without this, the line logged in an earlier round would satisfy the check.
        clearLog();
        EXPECT_FALSE(readLogonSuccess(p.data(), size)) << size;
        EXPECT_TRUE(logged(eng::Warn, "protocol", "LogonSuccess")) << size;
    }
    for (size_t size : {size_t(0), size_t(3)}) {
        clearLog();
        const uint8_t bytes[4] = {30, 0, 0, 0};
        EXPECT_FALSE(readLogonFailure(bytes, size)) << size;
        EXPECT_TRUE(logged(eng::Warn, "protocol", "LogonFailure")) << size;
    }
    EXPECT_FALSE(readLogonSuccess(nullptr, 500));
}

TEST_F(LoginReplyTest, TextsEndAtThePayloadOrTheirField) {
    // The fixed part alone: the account is empty.
    auto p = successPayload("");
    // Removes the two terminator bytes that the helper adds even for an empty account.
    p.resize(kLogonSuccessFixedSize);
    auto s = readLogonSuccess(p.data(), p.size());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->account, "");

    // An unterminated account ends with the payload; an odd last byte is not half a character.
    p = successPayload("abc");
    p.resize(p.size() - 2); // drop the terminator
    p.push_back('Z');
    s = readLogonSuccess(p.data(), p.size());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->account, "abc");

    // A nickname that fills its field without a terminator stops at the field.
    p = successPayload("a");
    // The password field follows directly at 23 + 64 = 87, so reading on would append "DYNPASS" to
    // the nickname.
    const auto full = utf16(std::string(32, 'n'), 32);
    std::copy(full.begin(), full.end(), p.begin() + 23);
    s = readLogonSuccess(p.data(), p.size());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->nickname, std::string(32, 'n'));
}

TEST_F(LoginReplyTest, LogonFailureCodeAndMessage) {
    struct Case {
        std::vector<uint8_t> payload;
        int32_t code;
        std::string message;
    };
    // The code takes the first four bytes and the text starts at offset 4.
    std::vector<uint8_t> withText = le(30, 4);
    const auto t = utf16("taken", 6);
    withText.insert(withText.end(), t.begin(), t.end());
    std::vector<uint8_t> chinese = le(3, 4);
    for (uint8_t b : {0x10, 0x5E, 0xF7, 0x53, 0x19, 0x95, 0xEF, 0x8B})
        chinese.push_back(b); // 帐号错误
    // Five bytes: the code -1 and a single byte that must not become a character, so the message
    // is empty.
    std::vector<uint8_t> negative = le(static_cast<uint32_t>(-1), 4);
    negative.push_back('x'); // half a unit
    const Case cases[] = {
        {withText, 30, "taken"},
        {le(7, 4), 7, ""},
        {chinese, 3, "帐号错误"},
        {negative, -1, ""},
    };
    for (const Case& c : cases) {
        auto f = readLogonFailure(c.payload.data(), c.payload.size());
        ASSERT_TRUE(f);
        EXPECT_EQ(f->code, c.code);
        EXPECT_EQ(f->message, c.message);
    }
}

TEST_F(LoginReplyTest, RoomListCountsWholeRecordsOnly) {
    // Three records of 176 bytes and 10 spare bytes, too few for a fourth room.
    std::vector<uint8_t> payload(3 * 176 + 10, 0);
    for (int i = 0; i < 3; ++i) {
        uint8_t* r = payload.data() + 176 * i;
        r[8] = 2;
        r[12] = static_cast<uint8_t>(i + 1);
        r[14] = 0x40, r[15] = 0x1F; // port 8000
        const std::string host = "10.0.0." + std::to_string(i);
        // Writes the low byte of each unit; the high bytes are zero already.
        for (size_t k = 0; k < host.size(); ++k)
            r[48 + 2 * k] = static_cast<uint8_t>(host[k]);
    }
    const auto rooms = readRoomList(payload.data(), payload.size());
    ASSERT_EQ(rooms.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rooms[i].wServerGrade, i + 1);
        EXPECT_EQ(rooms[i].wServerPort, 8000);
        EXPECT_EQ(rooms[i].wServerFlags & 0xFF, 2);
        EXPECT_EQ(roomHostAddress(rooms[i]), "10.0.0." + std::to_string(i));
    }
    // One byte short of a record gives no room, and neither does a null pointer, even with a
    // length of two records.
    EXPECT_TRUE(readRoomList(payload.data(), 175).empty());
    EXPECT_TRUE(readRoomList(nullptr, 352).empty());

    // A host text that fills the whole area is still read within the record.
    tagGameServer full{};
    // 64 units from offset 48 end exactly at byte 176, the end of the record, so no terminator
    // stops the reading.
    for (auto& u : full.szServerAddr)
        u = 'h';
    EXPECT_EQ(roomHostAddress(full), std::string(64, 'h'));
}

} // namespace
