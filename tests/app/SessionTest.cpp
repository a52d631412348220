/*
 * Checks the session singleton that outlives single tests: options saved to and read from the key
 * store, table passwords kept per user in protected form, user records decoded from raw bytes, and
 * the user table and room list. The persistence tests set fields, save, reload the store from
 * disk, read back, and compare the fields together with the volumes the audio double received. The
 * record tests build bytes with userRecord, shorten or patch them, and pass an exact-size heap
 * copy to UpdateData. Because the singleton is shared, SetUp must put its options back before a
 * test body runs.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "DataMgrSrc/HallDataMgr.h"
#include "common/ProtectedText.h"
#include "engine/audio/NullAudio.h"
#include "support/EngineFixture.h"

namespace {

using eng::UserDefault;

// Reads raw bytes without line-end translation. A file that cannot be opened gives an empty
// string, not an error, so a test that looks for text being absent has to check first that
// something was read.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class SessionTest : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The returned double records calls and volumes, which is how the tests see what
        // readConfig passed on to the audio.
        audio = eng::NullAudio::install();
        s = HallDataMgr::getInstance();
        // The session lives for the whole process; give every test the same starting point.
        s->m_bRemember = true;
        s->m_bAutomatic = false;
        s->m_bcancel = false;
        s->m_bOptionShake = false;
        s->m_bOptionMute = false;
        s->m_loadtype = Load_Normal;
        s->m_wFaceID = 0;
        s->m_wCustomID = 0;
        s->m_fOptionMusic = 100;
        s->m_fOptionSound = 100;
        s->m_dwUserID = 0;
        // User ID 0 and an empty password mean that a test about passwords must set its own owner
        // first. Fields not named in this method, such as the room list, are not reset here.
        s->m_pAccountData.m_TablePass.clear();
    }
    // Forgets what is in memory and reads the saved file again, as the next start of the game would.
    void restart() { UserDefault::getInstance()->reload(); }
    std::string storeFile() { return UserDefault::getInstance()->getFilePath(); }

    HallDataMgr* s = nullptr;
    eng::NullAudio* audio = nullptr;
};

TEST_F(SessionTest, StartingValues) {
    // This is the same object as s, not a new one. The fields checked below are ones SetUp does
    // not assign, so a test that changed one of them could make this test fail when both run in
    // one process.
    HallDataMgr* fresh = HallDataMgr::getInstance();
    EXPECT_EQ(fresh->m_cbDevice, 64);
    EXPECT_EQ(fresh->m_dwKindID, 507u);
    EXPECT_FALSE(fresh->isBackground());
    EXPECT_EQ(fresh->levelExperienceNeeded(), 1u);
    // sizeof counts bytes, so using it as the index limit relies on one-byte elements. Bytes 6 to
    // 9 are left out of the zero check; bytes 0 to 5 and those from 10 on must be zero.
    for (size_t i = 0; i < sizeof fresh->m_levelData; ++i)
        if (i < 6 || i >= 10) {
            EXPECT_EQ(fresh->m_levelData[i], 0) << i;
        }
    for (char c : fresh->m_MobilePhone)
        EXPECT_EQ(c, 0);
    EXPECT_TRUE(fresh->m_pAccountData.m_MachineID.empty());
}

TEST_F(SessionTest, FirstRunReadsNothingAndLeavesTheAudioAlone) {
    // With nothing saved yet, readConfig has to leave the session alone. 42 is neither SetUp's 100
    // nor the 0 that a missing key reads as, so either kind of overwrite would show.
    s->m_fOptionMusic = 42;
    s->m_bRemember = true;
    s->readConfig();
    EXPECT_EQ(s->m_fOptionMusic, 42);
    EXPECT_TRUE(s->m_bRemember);
    EXPECT_TRUE(audio->callsOf("setBackgroundMusicVolume").empty());
    EXPECT_TRUE(audio->callsOf("setEffectsVolume").empty());
}

TEST_F(SessionTest, SettingsRoundTrip) {
    s->m_bRemember = false;
    s->m_bAutomatic = true;
    s->m_bcancel = true;
    s->m_bOptionShake = true;
    s->m_bOptionMute = false;
    s->m_loadtype = Load_KQ;
    s->m_wFaceID = 7;
    // The largest 16-bit value; it would come back different if the store or the read narrowed it
    // or gave it a sign.
    s->m_wCustomID = 65535;
    s->m_fOptionMusic = 50;
    s->m_fOptionSound = 25;
    s->saveConfig();

    // Scramble the session, then start again from the file.
    s->m_bRemember = true;
    s->m_bAutomatic = s->m_bcancel = s->m_bOptionShake = false;
    s->m_loadtype = 0;
    s->m_wFaceID = s->m_wCustomID = 0;
    s->m_fOptionMusic = s->m_fOptionSound = 0;
    // Runs after the scramble and without a flush, so the values read next must come from the
    // file, which means saveConfig has to have written it by itself.
    restart();
    s->readConfig();

    EXPECT_FALSE(s->m_bRemember);
    EXPECT_TRUE(s->m_bAutomatic);
    EXPECT_TRUE(s->m_bcancel);
    EXPECT_TRUE(s->m_bOptionShake);
    EXPECT_FALSE(s->m_bOptionMute);
    EXPECT_EQ(s->m_loadtype, Load_KQ);
    EXPECT_EQ(s->m_wFaceID, 7);
    EXPECT_EQ(s->m_wCustomID, 65535);
    EXPECT_FLOAT_EQ(s->m_fOptionMusic, 50);
    EXPECT_FLOAT_EQ(s->m_fOptionSound, 25);
    // The session holds percentages and the audio takes fractions: 50 becomes 0.5 and 25 becomes
    // 0.25. The two differ, so swapped channels would be noticed.
    EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), 0.5f);
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 0.25f);
}

TEST_F(SessionTest, SavedVolumesReachTheAudio) {
    struct Case {
        bool mute;
        float music, sound;
        float expectMusic, expectSound;
    };
    const std::vector<Case> cases = {
        {false, 50, 50, 0.5f, 0.5f},
        {false, 100, 0, 1.0f, 0.0f},
        {true, 80, 60, 0.0f, 0.0f}, // mute wins whatever the percentages
    };
    for (const auto& c : cases) {
        s->m_bOptionMute = c.mute;
        s->m_fOptionMusic = c.music;
        s->m_fOptionSound = c.sound;
        s->saveConfig();
        // 0.77 is expected by no case, so a matching volume afterwards proves that readConfig set
        // it, including the silent 0.0 of the muted case.
        audio->setBackgroundMusicVolume(0.77f);
        audio->setEffectsVolume(0.77f);
        restart();
        s->readConfig();
        EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), c.expectMusic) << c.music << " mute " << c.mute;
        EXPECT_FLOAT_EQ(audio->getEffectsVolume(), c.expectSound) << c.sound << " mute " << c.mute;
    }
}

TEST_F(SessionTest, OnlyATablePasswordWasEverSaved) {
    s->m_dwUserID = 1001;
    // Saving a password also marks the store as used, so the readConfig below takes the path of a
    // saved file instead of the first-run path that changes nothing.
    s->saveTablepass("secret1");
    restart();
    s->readConfig();
    // "load_run" is set but the other keys are missing: they read as false, 0 and 0.0.
    EXPECT_FALSE(s->m_bRemember);
    // The missing volumes replace SetUp's 100 and are passed on to the audio as 0, unlike a first
    // run, where neither volume setter is called.
    EXPECT_FLOAT_EQ(s->m_fOptionMusic, 0);
    EXPECT_FLOAT_EQ(s->m_fOptionSound, 0);
    EXPECT_EQ(s->m_loadtype, 0);
    EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), 0);
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 0);
}

TEST_F(SessionTest, SavedKeysAreTheStoresKeys) {
    s->saveConfig();
    restart();
    // These names are the file format: renaming one in the code would make values already saved
    // under the old name read as missing.
    const std::vector<const char*> keys = {"load_run",      "load_remember", "load_autoload", "load_cancel",
                                           "opt_shake",     "opt_mute",      "load_type",     "user_faceid",
                                           "user_customid", "opt_music",     "opt_sound"};
    for (const char* key : keys)
        EXPECT_TRUE(UserDefault::getInstance()->hasKey(key)) << key;
    // Nothing else: one entry per key in the file.
    const std::string onDisk = readFile(storeFile());
    size_t entries = 0;
    // Counts entries in the raw text, since asking the store for known keys could not reveal an
    // extra one. Searching on from at + 1 keeps the same hit from being found twice.
    for (size_t at = onDisk.find("<entry"); at != std::string::npos; at = onDisk.find("<entry", at + 1))
        ++entries;
    EXPECT_EQ(entries, keys.size()) << onDisk;
}

TEST_F(SessionTest, StoredValuesOutsideTheirRangeReadAsMissing) {
    struct Case {
        const char* key;
        const char* stored;
        std::function<bool()> holds;
    };
    // Each row pairs a stored text with what the field must hold after reading. 250 and -1 lie
    // outside 0 to 100, and \"nan\" needs refusing in its own right because comparisons such as
    // less-than are false for it. 5 and 37.5 show that valid values still pass.
    const std::vector<Case> cases = {
        {"load_type", "9", [&] { return s->m_loadtype == 0; }},
        {"load_type", "5", [&] { return s->m_loadtype == Load_KQ; }},
        {"opt_music", "250", [&] { return s->m_fOptionMusic == 0; }},
        {"opt_music", "nan", [&] { return s->m_fOptionMusic == 0; }},
        {"opt_music", "37.5", [&] { return s->m_fOptionMusic == 37.5f; }},
        {"opt_sound", "-1", [&] { return s->m_fOptionSound == 0; }},
    };
    for (const auto& c : cases) {
        // Without this mark readConfig would treat the store as a first run and leave the fields
        // untouched, so the stored value would not be looked at.
        UserDefault::getInstance()->setIntegerForKey("load_run", 1);
        UserDefault::getInstance()->setStringForKey(c.key, c.stored);
        s->m_loadtype = Load_P360;
        // 42 is expected by no row, so a volume that readConfig skipped would fail its check.
        s->m_fOptionMusic = s->m_fOptionSound = 42;
        s->readConfig();
        EXPECT_TRUE(c.holds()) << c.key << " = " << c.stored;
        // Takes the value out again so that the next row does not meet it.
        UserDefault::getInstance()->deleteValueForKey(c.key);
    }
    // The log is not cleared between rows, so the warning from the first row is still there. It
    // must name the key, the value, the accepted values and the fallback.
    EXPECT_TRUE(logged(eng::Warn, "HallDataMgr",
                       "saved option load_type 9 refused: must be one of 0, 2, 4, 5, 6; it reads as 0"));
}

TEST_F(SessionTest, FaceValuesAreCutTo16Bits) {
    UserDefault::getInstance()->setIntegerForKey("load_run", 1);
    // Face numbers are cut, not refused as load_type is: 0x10005 keeps its low 16 bits, 5, and -1
    // becomes 0xFFFF, which is 65535.
    UserDefault::getInstance()->setIntegerForKey("user_faceid", 0x10005);
    UserDefault::getInstance()->setIntegerForKey("user_customid", -1);
    s->readConfig();
    EXPECT_EQ(s->m_wFaceID, 5);
    EXPECT_EQ(s->m_wCustomID, 0xFFFF);
}

TEST_F(SessionTest, TablePasswordBelongsToOneUserID) {
    s->m_dwUserID = 1001;
    s->saveTablepass("alpha-1001");
    s->m_dwUserID = 2002;
    s->saveTablepass("beta-2002");

    struct Case {
        uint32_t user;
        const char* expect;
    };
    const std::vector<Case> cases = {{1001, "alpha-1001"}, {2002, "beta-2002"}, {3003, ""}};
    for (const auto& c : cases) {
        restart();
        s->m_dwUserID = c.user;
        // Has to be replaced even for user 3003, for whom nothing was saved. Once the store has
        // been used, a missing password reads as empty, so one user's password cannot stay behind
        // for the next.
        s->m_pAccountData.m_TablePass = "stale";
        s->readTablepass();
        EXPECT_EQ(s->m_pAccountData.m_TablePass, c.expect) << c.user;
    }
    // The key carries the user ID as a signed decimal number.
    s->m_dwUserID = 0xFFFFFFFFu;
    EXPECT_EQ(s->tablePassKey(), "User_-1_enterpass");
}

TEST_F(SessionTest, TablePasswordIsNeverStoredInTheClear) {
    captureLog(eng::Trace); // not even at the finest level
    const std::string password = "Tbl#Pass-9876";
    s->m_dwUserID = 4242;
    s->saveTablepass(password);
    const std::string onDisk = readFile(storeFile());
    // A file that could not be read would give empty text, and the searches below would then pass
    // without proving anything.
    ASSERT_FALSE(onDisk.empty());
    EXPECT_EQ(onDisk.find(password), std::string::npos);
    // Looks for a piece of the password as well, so a form that leaves part of it readable also
    // fails.
    EXPECT_EQ(onDisk.find("9876"), std::string::npos);
    const std::string stored = UserDefault::getInstance()->getStringForKey("User_4242_enterpass");
    EXPECT_TRUE(QVIsProtectedText(stored));
    // The same password saved twice is stored differently (fresh nonce every time).
    s->saveTablepass(password);
    EXPECT_NE(UserDefault::getInstance()->getStringForKey("User_4242_enterpass"), stored);

    // The key is readable by the user only.
    struct stat st;
    // An assertion that ends the test, because st holds no usable mode if the call fails.
    ASSERT_EQ(::stat(QVProtectionKeyPath().c_str(), &st), 0);
    // The mask keeps the nine permission bits and drops the file type; 0600 is read and write for
    // the owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing of it reached the log.
    for (const auto& line : logLines())
        EXPECT_EQ(line.find(password), std::string::npos) << line;
}

TEST_F(SessionTest, ClearValueOfAnEarlierInstallationIsReadAndThenProtected) {
    UserDefault::getInstance()->setIntegerForKey("load_run", 1);
    UserDefault::getInstance()->setStringForKey("User_77_enterpass", "oldplain");
    // The reload below takes its values from the file, so the clear value must be written there
    // first.
    UserDefault::getInstance()->flush();
    restart();
    s->m_dwUserID = 77;
    s->readTablepass();
    EXPECT_EQ(s->m_pAccountData.m_TablePass, "oldplain");
    // No save is called between the read and this check, so readTablepass itself must have
    // replaced the clear value, on disk and not just in memory.
    EXPECT_EQ(readFile(storeFile()).find("oldplain"), std::string::npos);
    restart();
    // Emptied so that the second read has to recover the password from the protected form, proving
    // that the conversion lost nothing.
    s->m_pAccountData.m_TablePass.clear();
    s->readTablepass();
    EXPECT_EQ(s->m_pAccountData.m_TablePass, "oldplain");
}

TEST_F(SessionTest, TablePasswordUnderAnotherKeyOrDamagedReadsAsNone) {
    s->m_dwUserID = 5;
    s->saveTablepass("pw5");
    struct Case {
        const char* name;
        std::function<void()> damage;
    };
    const std::vector<Case> cases = {
        {"key of another installation",
         [] {
             // Puts 32 different bytes in place of the key. The stored value stays whole, so the
             // failure has to come from the key not matching.
             std::ofstream(QVProtectionKeyPath(), std::ios::binary | std::ios::trunc) << std::string(32, 'k');
         }},
        {"key file gone", [] { std::remove(QVProtectionKeyPath().c_str()); }},
        {"truncated key file", [] { std::ofstream(QVProtectionKeyPath(), std::ios::trunc) << "short"; }},
        {"value mangled",
         [] {
             // Keeps the first half of the stored text and leaves the key file alone, so here the
             // value is what fails.
             std::string v = UserDefault::getInstance()->getStringForKey("User_5_enterpass");
             UserDefault::getInstance()->setStringForKey("User_5_enterpass", v.substr(0, v.size() / 2));
         }},
    };
    for (const auto& c : cases) {
        // Saved anew for each case, because the previous round ended by deleting the key that the
        // older value depended on.
        s->saveTablepass("pw5");
        c.damage();
        s->m_pAccountData.m_TablePass = "stale";
        // Makes sure the warning checked below comes from this read and not from an earlier case.
        clearLog();
        s->readTablepass();
        EXPECT_EQ(s->m_pAccountData.m_TablePass, "") << c.name;
        EXPECT_TRUE(logged(eng::Warn, "ProtectedText")) << c.name;
        // Removes a foreign or short key file so that the next round's save does not have to work
        // with it.
        std::remove(QVProtectionKeyPath().c_str());
    }
}

TEST_F(SessionTest, ReadTablepassBeforeAnySaveKeepsThePassword) {
    s->m_dwUserID = 9;
    // Stays as typed because nothing has been saved at all. Compare user 3003 in
    // TablePasswordBelongsToOneUserID, whose missing password reads as empty because other saves
    // came before.
    s->m_pAccountData.m_TablePass = "typed";
    s->readTablepass();
    EXPECT_EQ(s->m_pAccountData.m_TablePass, "typed");
}

// --- user records ---

std::vector<uint8_t> userRecord(uint32_t userID, int64_t score, uint16_t blockLen, uint16_t blockKind,
                                const std::u16string& nick) {
    // Builds the head, then a four-byte block head of length and kind, then the nickname in 16-bit
    // units, with low bytes first. The block length is taken as given and not worked out from
    // nick, so a caller can make the two disagree: 80 is written as 50 00 in hex whatever the text
    // holds.
    tagUserInfoHead h{};
    h.dwGameID = 0x01020304;
    h.dwUserID = userID;
    h.wFaceID = 3;
    h.wTableID = 12;
    h.wChairID = 4;
    h.cbUserStatus = 2;
    h.lScore = score;
    h.lIngot = -5;
    h.dwScoreInfo[4] = 0xCAFEBABE;
    std::vector<uint8_t> r = wire::write(roommsg::kUserInfoHead, h);
    r.push_back(static_cast<uint8_t>(blockLen));
    r.push_back(static_cast<uint8_t>(blockLen >> 8));
    r.push_back(static_cast<uint8_t>(blockKind));
    r.push_back(static_cast<uint8_t>(blockKind >> 8));
    for (char16_t u : nick) {
        r.push_back(static_cast<uint8_t>(u));
        r.push_back(static_cast<uint8_t>(u >> 8));
    }
    return r;
}

TEST_F(SessionTest, UserRecordsUpdateHeadAndNickname) {
    struct Case {
        const char* name;
        uint16_t blockLen, blockKind;
        std::u16string nick;
        size_t cutTo; // 0: the whole record
        std::string expectNick;
    };
    const std::u16string longNick(40, u'x'); // 80 bytes
    // The head takes 57 bytes and the block head 4, so a cut at 57 + 4 + 6 leaves six bytes of
    // text, three units, and \"Robert\" reads as \"Rob\". A length field of 80 is held to 64
    // bytes, which is 32 units.
    const std::vector<Case> cases = {
        {"nickname block", 6, 10, u"Bob", 0, "Bob"},
        {"chinese nickname", 4, 10, u"\u4E2D\u6587", 0, "\xE4\xB8\xAD\xE6\x96\x87"},
        {"stops at the first zero unit", 8, 10, std::u16string(u"Al\0zz", 5), 0, "Al"},
        {"other block kind keeps the old name", 6, 11, u"Bob", 0, "old"},
        {"block longer than 64 bytes is cut at 64", 80, 10, longNick, 0, std::string(32, 'x')},
        {"block shorter than its length field", 60, 10, u"Bob", 0, "Bob"},
        {"record ends inside the block", 20, 10, u"Robert", 57 + 4 + 6, "Rob"},
        {"record ends after the head", 6, 10, u"Bob", 57, "old"},
    };
    for (const auto& c : cases) {
        // The score does not fit in 32 bits, so a read that is too narrow would show.
        auto record = userRecord(77, 123456789012LL, c.blockLen, c.blockKind, c.nick);
        if (c.cutTo) record.resize(c.cutTo);
        // A copy on the heap of exactly the record's size, so that a read past it is caught.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[record.size()]);
        std::memcpy(exact.get(), record.data(), record.size());
        UserData* u = UserData::create();
        u->m_nickname = "old";
        u->UpdateData(exact.get(), record.size());
        EXPECT_EQ(u->m_nickname, c.expectNick) << c.name;
        EXPECT_EQ(u->getUserID(), 77u) << c.name;
        // The unary plus hands the macro a promoted copy instead of a reference to the field,
        // which also works for a member of a packed record and prints a byte as a number.
        EXPECT_EQ(+u->m_head.lScore, 123456789012LL) << c.name;
        EXPECT_EQ(+u->m_head.lIngot, -5) << c.name;
        EXPECT_EQ(+u->m_head.wTableID, 12) << c.name;
        EXPECT_EQ(+u->m_head.wChairID, 4) << c.name;
        EXPECT_EQ(+u->m_head.cbUserStatus, 2) << c.name;
        EXPECT_EQ(+u->m_head.dwScoreInfo[4], 0xCAFEBABEu) << c.name;
    }
}

TEST_F(SessionTest, UserRecordCutInsideItsNicknameBlockSaysSoAndReadsNoFurther) {
    struct Case {
        const char* name;
        size_t cutTo;
        const char* line; // system and text of the warning
        const char* text;
        std::string expectNick;
    };
    // The whole record is 57 + 4 + 6 = 67 bytes. With fewer than four bytes of block head the old
    // name stays. Once the block head is complete the name is replaced by the whole units that are
    // there: none or one byte gives an empty name, two bytes give \"B\".
    for (const Case& c :
         {Case{"a block head of 2 bytes", 57 + 2, "protocol", "DataBlockHead", "old"},
          Case{"a block head of 3 bytes", 57 + 3, "protocol", "DataBlockHead", "old"},
          Case{"the block head alone", 57 + 4, "UserData", "cut inside its nickname block", ""},
          Case{"half a unit of text", 57 + 5, "UserData", "cut inside its nickname block", ""},
          Case{"one unit of six", 57 + 6, "UserData", "(2 of 6 bytes)", "B"}}) {
        clearLog();
        auto record = userRecord(77, 5, 6, 10, u"Bob");
        record.resize(c.cutTo);
        std::unique_ptr<uint8_t[]> exact(new uint8_t[record.size()]);
        std::memcpy(exact.get(), record.data(), record.size());
        UserData* u = UserData::create();
        u->m_nickname = "old";
        // A cut nickname block is reported in the log but is not a failure, since the head was
        // complete.
        EXPECT_TRUE(u->UpdateData(exact.get(), record.size())) << c.name;
        EXPECT_EQ(u->getUserID(), 77u) << c.name << ": the head is read all the same";
        EXPECT_EQ(u->m_nickname, c.expectNick) << c.name;
        EXPECT_TRUE(logged(eng::Warn, c.line, c.text)) << c.name;
    }
}

TEST_F(SessionTest, UserRecordTheHeadCannotReadChangesNothing) {
    struct Case {
        const char* name;
        size_t size;
        size_t patchAt; // 0: none
        uint16_t patch;
    };
    // Size 0 means the full record. The patches overwrite two bytes of the head, the table at
    // offset 16 and the chair at offset 18, low byte first, so 512 is written as 00 02.
    for (const Case& c :
         {Case{"shorter than the head", 10, 0, 0}, Case{"56 bytes", 56, 0, 0},
          Case{"table past the status block", 0, 16, 512}, Case{"chair past the last seat", 0, 18, 6}}) {
        clearLog();
        auto record = userRecord(88, 1, 6, 10, u"Bob");
        if (c.patchAt)
            record[c.patchAt] = static_cast<uint8_t>(c.patch), record[c.patchAt + 1] = c.patch >> 8;
        const size_t size = c.size ? c.size : record.size();
        std::unique_ptr<uint8_t[]> exact(new uint8_t[size]);
        std::memcpy(exact.get(), record.data(), size);
        UserData* u = UserData::create();
        u->m_head.dwUserID = 5;
        u->m_head.cbUserStatus = 9;
        u->m_nickname = "old";
        EXPECT_FALSE(u->UpdateData(exact.get(), size)) << c.name;
        // The update is all or nothing: a refused head must leave the ID, status and nickname that
        // were there before, although the record carries user 88 and \"Bob\".
        EXPECT_EQ(u->getUserID(), 5u) << c.name;
        EXPECT_EQ(+u->m_head.cbUserStatus, 9) << c.name;
        EXPECT_EQ(u->m_nickname, "old") << c.name;
        EXPECT_TRUE(logged(eng::Warn, "protocol", "UserInfoHead")) << c.name;
    }
}

TEST_F(SessionTest, UserTableKeepsOneRecordPerUser) {
    UserData* a = s->getOrAddUserData(31337);
    EXPECT_EQ(s->getOrAddUserData(31337), a);
    EXPECT_EQ(s->getUserData(31337), a);
    // A plain lookup gives null for an unknown ID, where getOrAddUserData would create a record.
    EXPECT_EQ(s->getUserData(31338), nullptr);
    step(); // the pool drains; the table's reference keeps it
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(a->getUserID(), 31337u);
}

TEST_F(SessionTest, RoomListClearFreesAndEmpties) {
    for (int i = 0; i < 3; ++i) {
        // Ownership passes to the list with push_back. The test deletes nothing itself and leaves
        // that to roomlistclear.
        auto* r = new tagGameServer{};
        r->wServerPort = static_cast<uint16_t>(9000 + i);
        s->m_roomList.push_back(r);
    }
    s->roomlistclear();
    EXPECT_TRUE(s->m_roomList.empty());
    // Clearing a vector keeps its capacity, so 0 here means that the list's own storage was given
    // back too.
    EXPECT_EQ(s->m_roomList.capacity(), 0u);
    // Clearing a list that is already empty has to be harmless.
    s->roomlistclear();
    EXPECT_TRUE(s->m_roomList.empty());
}

TEST_F(SessionTest, RecordLayouts) {
    // Adding, removing or resizing a member ahead of one of these moves its offset and fails here,
    // before code that relies on the layout reads the wrong bytes.
    EXPECT_EQ(offsetof(tagGameServer, wServerFlags), 8u);
    EXPECT_EQ(offsetof(tagGameServer, wServerPort), 14u);
    EXPECT_EQ(offsetof(tagGameServer, lFirstFigure), 24u);
    EXPECT_EQ(offsetof(tagGameServer, dwServerRule), 32u);
    EXPECT_EQ(offsetof(tagGameServer, szServerAddr), 48u);
}

} // namespace
