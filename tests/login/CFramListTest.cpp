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
        list()->clear();
    }
    static CFramList* list() { return CFramList::getInstance(); }

    static std::vector<std::string> accounts() {
        std::vector<std::string> out;
        for (int i = 0; i < CFramList::kListSize; ++i)
            out.push_back(list()->getAccountListWithIndex(i).accountText());
        return out;
    }
    std::vector<uint8_t> fileBytes() const {
        std::ifstream f(list()->getFilePaht(), std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    void writeFile(const std::vector<uint8_t>& bytes) const {
        std::ofstream f(list()->getFilePaht(), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

std::string digestFor(char c) {
    return std::string(32, c);
}

TEST_F(CFramListTest, SubstitutionTablesArePermutationsThatUndoEachOther) {
    uint8_t all[256];
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(CFramList::AccountEncrypt(all, 256), 256);
    bool seen[256] = {};
    int unchanged = 0;
    for (int i = 0; i < 256; ++i) {
        EXPECT_FALSE(seen[all[i]]) << "value " << int(all[i]) << " produced twice";
        seen[all[i]] = true;
        unchanged += all[i] == i;
    }
    EXPECT_EQ(unchanged, 0) << "no byte may show through in the clear";
    EXPECT_EQ(CFramList::AccountDecrypt(all, 256), 256);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(all[i], i);
}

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
        for (auto it = c.before.rbegin(); it != c.before.rend(); ++it)
            if (!it->empty()) list()->addAccountListWithString(*it, digestFor((*it)[0]));
        ASSERT_EQ(accounts(), c.before);
        list()->addAccountListWithString(c.login, digestFor('Z'));
        EXPECT_EQ(accounts(), c.after) << "login with " << c.login;
        EXPECT_EQ(list()->getAccountListWithIndex(0).passwordText(), digestFor('Z'));
        int expectedCount = 0;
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
    list()->addAccountListWithString("A", digestFor('3'));
    EXPECT_EQ(list()->getAccountListWithIndex(0).passwordText(), digestFor('3'));
    EXPECT_EQ(list()->getAccountListWithIndex(1).passwordText(), digestFor('2'));
}

TEST_F(CFramListTest, FirstRunHasNoFileAndAnEmptyList) {
    list()->addAccountListWithString("stale", digestFor('S'));
    std::filesystem::remove(list()->getFilePaht());
    clearLog();
    list()->readAccountList();
    EXPECT_TRUE(logContains("无纪录"));
    EXPECT_EQ(list()->AccountListCount(), 0);
    EXPECT_TRUE(list()->getAccountListWithIndex(0).empty());
}

TEST_F(CFramListTest, SaveAndReadRoundTripByteForByteIncludingTheCarriedSlots) {
    // A file as an earlier installation may have left it: every slot used, the two carried ones too.
    uint8_t plain[CFramList::kFileSize];
    for (int i = 0; i < CFramList::kFileSize; ++i)
        plain[i] = static_cast<uint8_t>(i * 7 + 3);
    std::vector<uint8_t> encoded(plain, plain + sizeof(plain));
    CFramList::AccountEncrypt(encoded.data(), CFramList::kFileSize);
    writeFile(encoded);

    list()->readAccountList();
    for (int s = 0; s < CFramList::kSlotCount; ++s) {
        Account a = list()->getAccountListWithIndex(s);
        ASSERT_EQ(std::memcmp(&a, plain + s * 66, 66), 0) << "slot " << s;
    }
    ASSERT_TRUE(list()->saveAccountList());
    EXPECT_EQ(fileBytes(), encoded);

    // Adding an account changes only the list slots; slots 3 and 4 are carried unchanged.
    list()->addAccountListWithString("new", digestFor('N'));
    std::vector<uint8_t> after = fileBytes();
    ASSERT_EQ(after.size(), 330u);
    CFramList::AccountDecrypt(after.data(), 330);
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
    EXPECT_EQ(a.account[32], 0);
    EXPECT_EQ(a.passwordText(), digestFor('D'));
    EXPECT_EQ(a.password[32], 0);
}

TEST_F(CFramListTest, OverlongTextsAreCutToTheirFieldAndReadWithoutOverrun) {
    list()->addAccountListWithString(std::string(40, 'y'), std::string(40, 'E'));
    Account a = list()->getAccountListWithIndex(0);
    EXPECT_EQ(a.accountText(), std::string(33, 'y'));
    EXPECT_EQ(a.passwordText(), std::string(33, 'E'));
}

TEST_F(CFramListTest, AFileOfTheWrongSizeReadsAsAnEmptyList) {
    list()->addAccountListWithString("keep", digestFor('K'));
    std::vector<uint8_t> good = fileBytes();
    ASSERT_EQ(good.size(), 330u);
    const size_t sizes[] = {0, 1, 66, 329, 331, 660};
    for (size_t size : sizes) {
        std::vector<uint8_t> bytes = good;
        bytes.resize(size, 0x11);
        writeFile(bytes);
        Account other{};
        std::strcpy(other.account, "other");
        list()->insertAccountList(other);
        clearLog();
        list()->readAccountList();
        EXPECT_EQ(list()->AccountListCount(), 0) << size << " bytes";
        EXPECT_TRUE(logContains("list.data")) << size << " bytes";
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
    std::filesystem::create_directory(blocker);
    EXPECT_FALSE(list()->saveAccountList());
    list()->addAccountListWithString("B", digestFor('B'));
    std::filesystem::remove(blocker);
    EXPECT_EQ(fileBytes(), before);
    list()->readAccountList();
    EXPECT_EQ(accounts(), (std::vector<std::string>{"A", "", ""}));
}

TEST_F(CFramListTest, OutOfRangeIndicesAreHarmless) {
    list()->addAccountListWithString("A", digestFor('A'));
    EXPECT_TRUE(list()->getAccountListWithIndex(-1).empty());
    EXPECT_TRUE(list()->getAccountListWithIndex(5).empty());
    list()->removeAccountListWithIndex(7);
    list()->removeAccountListWithIndex(-2);
    EXPECT_EQ(accounts(), (std::vector<std::string>{"A", "", ""}));
}

} // namespace
