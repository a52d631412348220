/*
 * Tests the saved login list against its real file on disk. Each test puts the CFramList singleton
 * into a known state, either through logins or by writing encoded bytes to its path, and then
 * compares memory, the file, or the list read back from it. The file is 330 bytes: five slots of
 * 66, each with 33 bytes of account and 33 of password digest. Slots 0 to 2 are the list; slots 3
 * and 4 are only carried along. Helpers take the path from the singleton, so fixture setup must
 * run before it is used.
 */
#include "support/EngineFixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <algorithm>
#include <unistd.h>

#include "login/CFramList.h"

namespace {

class CFramListTest : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The singleton outlives a test, so entries left by the previous one must go before the
        // next starts.
        list()->clear();
    }
    static CFramList* list() { return CFramList::getInstance(); }

    // Covers the list slots only, not the carried ones. A free slot gives "", so expected values
    // need three entries even for a shorter list.
    static std::vector<std::string> accounts() {
        std::vector<std::string> out;
        for (int i = 0; i < CFramList::kListSize; ++i)
            out.push_back(list()->getAccountListWithIndex(i).accountText());
        return out;
    }
    // Returns the bytes as stored, still encoded; callers decrypt them when they need plain slots.
    // A file that cannot be opened gives an empty vector.
    std::vector<uint8_t> fileBytes() const {
        std::ifstream f(list()->getFilePaht(), std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    // Writes the bytes as given, so the caller must encode them first. Truncating lets a shorter
    // file replace a longer one, which the wrong-size test relies on.
    void writeFile(const std::vector<uint8_t>& bytes) const {
        std::ofstream f(list()->getFilePaht(), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

// 32 characters is the length of an MD5 in hex and leaves the last of the field's 33 bytes for the
// terminator. Different letters show which login a digest came from.
std::string digestFor(char c) {
    return std::string(32, c);
}

TEST_F(CFramListTest, SubstitutionTablesArePermutationsThatUndoEachOther) {
    uint8_t all[256];
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<uint8_t>(i);
    // Works in place and returns the length handled. Since position i held the value i, all[i] is
    // now the substitute for i.
    EXPECT_EQ(CFramList::AccountEncrypt(all, 256), 256);
    bool seen[256] = {};
    int unchanged = 0;
    for (int i = 0; i < 256; ++i) {
        // 256 inputs with no output repeated means every byte value is hit once. A repeated output
        // could not be decoded back to both of its inputs.
        EXPECT_FALSE(seen[all[i]]) << "value " << int(all[i]) << " produced twice";
        seen[all[i]] = true;
        unchanged += all[i] == i;
    }
    EXPECT_EQ(unchanged, 0) << "no byte may show through in the clear";
    EXPECT_EQ(CFramList::AccountDecrypt(all, 256), 256);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(all[i], i);
}

// A login moves its account to the front and the others keep their order. With A, B, C listed, C
// gives C, A, B, while the new account D pushes C off the end.
TEST_F(CFramListTest, LoginsKeepTheMostRecentThreeDistinctAccountsFirst) {
    struct Case {
        std::vector<std::string> before;
        std::string login;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {{"A", "B", "C"}, "B", {"B", "A", "C"}},
        {{"A", "B", "C"}, "A", {"A", "B", "C"}},
        {{"A", "B", "C"}, "C", {"C", "A", "B"}},
        {{"A", "B", "C"}, "D", {"D", "A", "B"}},
        {{"A", "B", ""}, "B", {"B", "A", ""}},
        {{"A", "", ""}, "A", {"A", "", ""}},
        {{"", "", ""}, "A", {"A", "", ""}},
        // Comparison is exact: a prefix or a different case is another account.
        {{"abc", "B", "C"}, "ab", {"ab", "abc", "B"}},
        {{"abc", "B", "C"}, "ABC", {"ABC", "abc", "B"}},
    };
    for (const Case& c : cases) {
        list()->clear();
        // Each login goes to the front, so the wanted list is entered from its end: for A, B, ""
        // the calls are B, then A. Empty entries are skipped because an empty account is refused.
        for (auto it = c.before.rbegin(); it != c.before.rend(); ++it)
            if (!it->empty()) list()->addAccountListWithString(*it, digestFor((*it)[0]));
        ASSERT_EQ(accounts(), c.before);
        list()->addAccountListWithString(c.login, digestFor('Z'));
        EXPECT_EQ(accounts(), c.after) << "login with " << c.login;
        // Z is no setup digest here, so finding it in front shows that this login's digest was
        // stored, also when the account was already listed.
        EXPECT_EQ(list()->getAccountListWithIndex(0).passwordText(), digestFor('Z'));
        int expectedCount = 0;
        // Counts the filled entries at the front. The bound comes first so that a full list does
        // not read after[3].
        while (expectedCount < 3 && !c.after[expectedCount].empty())
            ++expectedCount;
        EXPECT_EQ(list()->AccountListCount(), expectedCount);
        // The list on disk is the list in memory.
        list()->readAccountList();
        EXPECT_EQ(accounts(), c.after);
    }
}

TEST_F(CFramListTest, MovedAccountTakesItsNewDigest) {
    list()->addAccountListWithString("A", digestFor('1'));
    list()->addAccountListWithString("B", digestFor('2'));
    // A returns to the front with digest 3 in place of 1, while B shifts to index 1 and must take
    // its own digest along.
    list()->addAccountListWithString("A", digestFor('3'));
    EXPECT_EQ(list()->getAccountListWithIndex(0).passwordText(), digestFor('3'));
    EXPECT_EQ(list()->getAccountListWithIndex(1).passwordText(), digestFor('2'));
}

TEST_F(CFramListTest, FirstRunHasNoFileAndAnEmptyList) {
    // Leaves an entry in memory, so an empty result shows that reading without a file drops the
    // old list instead of keeping it.
    list()->addAccountListWithString("stale", digestFor('S'));
    std::filesystem::remove(list()->getFilePaht());
    clearLog();
    list()->readAccountList();
    EXPECT_TRUE(logged(eng::Info, "CFramList", "无纪录"));
    EXPECT_EQ(list()->AccountListCount(), 0);
    EXPECT_TRUE(list()->getAccountListWithIndex(0).empty());
}

TEST_F(CFramListTest, SaveAndReadRoundTripByteForByteIncludingTheCarriedSlots) {
    // A file as an earlier installation may have left it: every slot used, the two carried ones too.
    uint8_t plain[CFramList::kFileSize];
    // The pattern repeats only after 256 bytes, so neighbouring slots differ and a swapped or
    // shifted slot would show. Byte 0 is 3, byte 1 is 10, and byte 37 wraps from 262 to 6.
    for (int i = 0; i < CFramList::kFileSize; ++i)
        plain[i] = static_cast<uint8_t>(i * 7 + 3);
    // The list slots end their accounts inside the field: a full field ending inside a character is an
    // account cut by an earlier version, which reading leaves out (see the tests of long accounts).
    for (int s = 0; s < CFramList::kListSize; ++s)
        plain[s * 66 + 32] = 0;
    std::vector<uint8_t> encoded(plain, plain + sizeof(plain));
    // Encodes the copy; plain stays readable for the comparisons below.
    CFramList::AccountEncrypt(encoded.data(), CFramList::kFileSize);
    writeFile(encoded);

    list()->readAccountList();
    for (int s = 0; s < CFramList::kSlotCount; ++s) {
        Account a = list()->getAccountListWithIndex(s);
        // Compares whole slots, including bytes behind a terminator, which a comparison of texts
        // would miss. It relies on Account being exactly 66 bytes without padding.
        ASSERT_EQ(std::memcmp(&a, plain + s * 66, 66), 0) << "slot " << s;
    }
    ASSERT_TRUE(list()->saveAccountList());
    // Reading and saving without a change must reproduce the same file, so nothing may be
    // normalised on the way.
    EXPECT_EQ(fileBytes(), encoded);

    // Adding an account changes only the list slots; slots 3 and 4 are carried unchanged.
    list()->addAccountListWithString("new", digestFor('N'));
    std::vector<uint8_t> after = fileBytes();
    ASSERT_EQ(after.size(), 330u);
    CFramList::AccountDecrypt(after.data(), 330);
    // 198 is 3 * 66, the start of slot 3, and 132 is the two carried slots.
    EXPECT_EQ(std::memcmp(after.data() + 198, plain + 198, 132), 0);
    // The file does not show the account in the clear.
    std::vector<uint8_t> raw = fileBytes();
    EXPECT_EQ(std::search(raw.begin(), raw.end(), std::begin("new"), std::end("new") - 1), raw.end());
}

TEST_F(CFramListTest, AnAccountOf32BytesKeepsItsTerminator) {
    const std::string account(32, 'x');
    list()->addAccountListWithString(account, digestFor('D'));
    list()->readAccountList();
    Account a = list()->getAccountListWithIndex(0);
    EXPECT_EQ(a.accountText(), account);
    // Index 32 is the last byte of the 33-byte field: 32 characters fill indices 0 to 31 and leave
    // it zero.
    EXPECT_EQ(a.account[32], 0);
    EXPECT_EQ(a.passwordText(), digestFor('D'));
    EXPECT_EQ(a.password[32], 0);
}

std::string repeat(const std::string& unit, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += unit;
    return out;
}

// "海" is three bytes of UTF-8 and counts two units in the login panel's 32-unit check, so an account
// that passes the check can take up to 48 bytes; its field holds 33.
const std::string kHai = "海";

// The limit is 33 bytes, not characters, and a full field has no terminator. Eleven characters of
// three bytes make 33 and are saved; twelve make 36 and are refused. A refused account is not
// shortened, since the cut text would be a different account.
TEST_F(CFramListTest, AnAccountIsSavedOnlyWhenItFitsItsFieldWhole) {
    struct Case {
        const char* what;
        std::string account;
        std::string digest;
        bool saved;
    };
    const Case cases[] = {
        {"ASCII", "player01", digestFor('A'), true},
        {"33 ASCII bytes fill the field", std::string(33, 'x'), digestFor('B'), true},
        {"11 Chinese characters are 33 bytes", repeat(kHai, 11), digestFor('C'), true},
        {"mixed, 33 bytes", "ab" + repeat(kHai, 10) + "c", digestFor('D'), true},
        {"34 ASCII bytes", std::string(34, 'y'), digestFor('E'), false},
        {"40 ASCII bytes", std::string(40, 'y'), digestFor('F'), false},
        {"12 Chinese characters cross the limit", repeat(kHai, 12), digestFor('G'), false},
        {"a Chinese character across byte 33", "a" + repeat(kHai, 11), digestFor('H'), false},
        {"16 Chinese characters, 48 bytes", repeat(kHai, 16), digestFor('I'), false},
        {"a digest too long for its field", "player02", std::string(40, 'E'), false},
        {"empty", "", digestFor('J'), false},
    };
    for (const Case& c : cases) {
        list()->clear();
        // This entry must survive a refused login and move to second place after an accepted one.
        list()->addAccountListWithString("earlier", digestFor('0'));
        clearLog();
        EXPECT_EQ(list()->addAccountListWithString(c.account, c.digest), c.saved) << c.what;
        // What the next launch offers: the file as read back.
        list()->readAccountList();
        if (c.saved) {
            EXPECT_EQ(accounts(), (std::vector<std::string>{c.account, "earlier", ""})) << c.what;
            EXPECT_EQ(list()->getAccountListWithIndex(0).passwordText(), c.digest) << c.what;
        } else {
            EXPECT_EQ(accounts(), (std::vector<std::string>{"earlier", "", ""})) << c.what;
            EXPECT_TRUE(logged(eng::Warn, "CFramList", "not saved")) << c.what;
        }
        // Logging in with it again changes nothing more: never listed twice, never listed cut.
        list()->addAccountListWithString(c.account, c.digest);
        list()->readAccountList();
        // Two means the account and "earlier"; one means "earlier" alone. A repeated login may not
        // add to either.
        EXPECT_EQ(list()->AccountListCount(), c.saved ? 2 : 1) << c.what;
    }
}

TEST_F(CFramListTest, ListsOfEarlierVersionsLoseCutAndRepeatedAccounts) {
    // An entry as an earlier version wrote it: the first 33 bytes of the account, zero-filled.
    auto entry = [](const std::string& account, char digest) {
        // Zeroing first supplies the fill behind a short account and the terminator behind the 32
        // digest bytes.
        Account a{};
        // The smaller size makes the cut: an account of 36 bytes leaves 33 and no terminator,
        // while "A" copies one byte.
        std::memcpy(a.account, account.data(), std::min(account.size(), sizeof(a.account)));
        std::memset(a.password, digest, 32);
        return a;
    };
    const std::string cutChinese = repeat(kHai, 12);         // cut at 33: 11 whole characters, no trace
    const std::string cutInside = "a" + repeat(kHai, 11);    // cut at 33: the last character loses a byte
    const std::string exact = "ab" + repeat(kHai, 10) + "c"; // exactly 33 bytes
    struct Case {
        const char* what;
        std::vector<std::string> slots;
        std::vector<std::string> offered;
    };
    // Reading keeps the first of equal accounts, drops one that ends inside a character, and
    // closes the gaps. A, A, B becomes A, B, "".
    const Case cases[] = {
        {"clean list", {"A", "B", "C"}, {"A", "B", "C"}},
        {"a repeat behind", {"A", "A", "B"}, {"A", "B", ""}},
        {"a repeat further down", {"A", "B", "A"}, {"A", "B", ""}},
        {"the same account three times", {"A", "A", "A"}, {"A", "", ""}},
        {"a cut account in front", {cutInside, "B", "C"}, {"B", "C", ""}},
        {"a cut account listed twice", {cutInside, cutInside, "B"}, {"B", "", ""}},
        {"a cut account between", {"A", cutInside, "C"}, {"A", "C", ""}},
        {"33 bytes of whole characters stay", {exact, "B", ""}, {exact, "B", ""}},
        {"33 ASCII bytes stay", {std::string(33, 'z'), "B", ""}, {std::string(33, 'z'), "B", ""}},
        {"a cut on a character boundary looks whole",
         {cutChinese, "B", ""},
         {cutChinese.substr(0, 33), "B", ""}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(CFramList::kFileSize, 0);
        for (size_t i = 0; i < c.slots.size(); ++i) {
            if (c.slots[i].empty()) continue;
            // The digest names the slot of origin: '0', '1' or '2'.
            const Account a = entry(c.slots[i], static_cast<char>('0' + i));
            std::memcpy(bytes.data() + i * sizeof(Account), &a, sizeof(Account));
        }
        // The carried slots hold something of their own, which must survive.
        std::memset(bytes.data() + 3 * sizeof(Account), 0x5A, 2 * sizeof(Account));
        // Taken before encoding, which overwrites bytes in place.
        const std::vector<uint8_t> plain = bytes;
        CFramList::AccountEncrypt(bytes.data(), CFramList::kFileSize);
        writeFile(bytes);

        list()->readAccountList();
        EXPECT_EQ(accounts(), c.offered) << c.what;
        for (int s = 3; s < CFramList::kSlotCount; ++s) {
            Account carried = list()->getAccountListWithIndex(s);
            EXPECT_EQ(std::memcmp(&carried, plain.data() + s * sizeof(Account), sizeof(Account)), 0)
                << c.what << ", slot " << s;
        }
        // Each entry that stays keeps its own digest.
        for (int i = 0; i < list()->AccountListCount(); ++i) {
            const std::string account = list()->getAccountListWithIndex(i).accountText();
            // Finds the slot an entry came from; the first match is right because the first of
            // equal accounts stays. In the case with cutInside, B, C, entry 0 is B from slot 1, so
            // its digest must be '1's. Slots are compared by their first 33 bytes because
            // cutChinese has 36 but is read back cut.
            const size_t from =
                std::find_if(c.slots.begin(), c.slots.end(),
                             [&](const std::string& s) { return s.substr(0, 33) == account; }) -
                c.slots.begin();
            EXPECT_EQ(list()->getAccountListWithIndex(i).passwordText(),
                      std::string(32, static_cast<char>('0' + from)))
                << c.what << ", entry " << i;
        }
        // A typed login with an account already listed moves it to the front, once.
        if (!c.offered[1].empty()) {
            list()->addAccountListWithString(c.offered[1], digestFor('N'));
            list()->readAccountList();
            const std::vector<std::string> now = accounts();
            EXPECT_EQ(now[0], c.offered[1]) << c.what;
            EXPECT_EQ(std::count(now.begin(), now.end(), c.offered[1]), 1) << c.what;
        }
    }
}

TEST_F(CFramListTest, LoggingInWithAnAccountListedAroundGapsEndsWithItOnceInFront) {
    // A damaged or hand-edited file: each list slot holds A, B (at most once) or nothing. Removing one
    // copy of A refilled the cleared slot from behind, and the search for the next copy never ended.
    const char* const kinds[] = {"A", "B", ""};
    int arrangements = 0;
    // Reads code as three base-3 digits, giving all 27 fillings of three slots. Code 5 gives "",
    // B, A.
    for (int code = 0; code < 27; ++code) {
        const std::vector<std::string> slots = {kinds[code % 3], kinds[code / 3 % 3], kinds[code / 9]};
        // Seven of the 27 hold B more than once: six with two and one with three. That leaves the
        // 20 checked at the end.
        if (std::count(slots.begin(), slots.end(), "B") > 1) continue;
        ++arrangements;
        std::vector<uint8_t> bytes(CFramList::kFileSize, 0);
        for (size_t i = 0; i < slots.size(); ++i) {
            if (slots[i].empty()) continue;
            std::memcpy(bytes.data() + i * sizeof(Account), slots[i].data(), slots[i].size());
            std::memset(bytes.data() + i * sizeof(Account) + 33, slots[i][0], 32);
        }
        std::memset(bytes.data() + 3 * sizeof(Account), 0x5A, 2 * sizeof(Account));
        const std::vector<uint8_t> carried(bytes.begin() + 3 * sizeof(Account), bytes.end());
        CFramList::AccountEncrypt(bytes.data(), CFramList::kFileSize);
        writeFile(bytes);
        list()->readAccountList();

        ASSERT_TRUE(list()->addAccountListWithString("A", digestFor('N'))) << code;
        const bool hasB = std::count(slots.begin(), slots.end(), "B") == 1;
        // Whatever the gaps and copies of A were, the result is A, then B if it was present, with
        // no gap between them.
        const std::vector<std::string> expected = {"A", hasB ? "B" : "", ""};
        EXPECT_EQ(accounts(), expected) << slots[0] << "|" << slots[1] << "|" << slots[2];
        EXPECT_EQ(list()->getAccountListWithIndex(0).passwordText(), digestFor('N'));
        if (hasB) {
            EXPECT_EQ(list()->getAccountListWithIndex(1).passwordText(), digestFor('B'));
        }
        list()->readAccountList();
        EXPECT_EQ(accounts(), expected) << "as saved";
        std::vector<uint8_t> now = fileBytes();
        CFramList::AccountDecrypt(now.data(), static_cast<int>(now.size()));
        EXPECT_TRUE(std::equal(carried.begin(), carried.end(), now.begin() + 3 * sizeof(Account)));
    }
    EXPECT_EQ(arrangements, 20);
}

TEST_F(CFramListTest, AFileOfTheWrongSizeReadsAsAnEmptyList) {
    list()->addAccountListWithString("keep", digestFor('K'));
    std::vector<uint8_t> good = fileBytes();
    ASSERT_EQ(good.size(), 330u);
    const size_t sizes[] = {0, 1, 66, 329, 331, 660};
    for (size_t size : sizes) {
        std::vector<uint8_t> bytes = good;
        // Cuts the good file or pads it with 0x11. The sizes include one byte too few, one too
        // many and exactly double.
        bytes.resize(size, 0x11);
        writeFile(bytes);
        Account other{};
        std::strcpy(other.account, "other");
        // Puts an entry in memory before each read, so a count of zero proves the read emptied the
        // list. The insert must leave the file alone, or the read would not meet the wrong size.
        list()->insertAccountList(other);
        clearLog();
        list()->readAccountList();
        EXPECT_EQ(list()->AccountListCount(), 0) << size << " bytes";
        EXPECT_TRUE(logged(eng::Warn, "CFramList", "list.data")) << size << " bytes";
    }
}

TEST_F(CFramListTest, SavingLeavesNoTemporaryFileAndReplacesTheOldList) {
    list()->addAccountListWithString("A", digestFor('A'));
    list()->addAccountListWithString("B", digestFor('B'));
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(tempDir()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    EXPECT_EQ(fileBytes().size(), 330u);
}

TEST_F(CFramListTest, AFailedSaveKeepsThePreviousFile) {
    list()->addAccountListWithString("A", digestFor('A'));
    const std::vector<uint8_t> before = fileBytes();
    // Block the temporary file's name so that the new list cannot be written.
    const std::string blocker = list()->getFilePaht() + ".tmp." + std::to_string(::getpid());
    // A directory under that name cannot be opened as a file for writing, so the save fails before
    // the old list is replaced.
    std::filesystem::create_directory(blocker);
    EXPECT_FALSE(list()->saveAccountList());
    // This login's own save is blocked too, so B must not reach the file.
    list()->addAccountListWithString("B", digestFor('B'));
    std::filesystem::remove(blocker);
    EXPECT_EQ(fileBytes(), before);
    list()->readAccountList();
    EXPECT_EQ(accounts(), (std::vector<std::string>{"A", "", ""}));
}

TEST_F(CFramListTest, OutOfRangeIndicesAreHarmless) {
    list()->addAccountListWithString("A", digestFor('A'));
    EXPECT_TRUE(list()->getAccountListWithIndex(-1).empty());
    // Slots run from 0 to 4, carried ones included, so 5 is the first index past the end.
    EXPECT_TRUE(list()->getAccountListWithIndex(5).empty());
    list()->removeAccountListWithIndex(7);
    list()->removeAccountListWithIndex(-2);
    EXPECT_EQ(accounts(), (std::vector<std::string>{"A", "", ""}));
}

} // namespace
