// The accounts that have logged in on this device, most recent first, kept in "list.data" in the
// writable directory so that the account-login panel can fill in the last account and its digest.
#pragma once

#include <cstdint>
#include <string>

#pragma pack(push, 1)
// One saved login: account name and password digest, each a zero-terminated UTF-8 text in 33 bytes.
// An entry whose first account byte is zero is empty.
struct Account {
    char account[33];
    char password[33];

    bool empty() const { return account[0] == 0; }
    // The texts up to their first zero, never past their field.
    std::string accountText() const;
    std::string passwordText() const;
};
#pragma pack(pop)
static_assert(sizeof(Account) == 66, "a saved account is 66 bytes in the file");

class CFramList {
public:
    static constexpr int kSlotCount = 5;
    // Only the first three slots take part in the list; the other two travel in the file unchanged.
    static constexpr int kListSize = 3;
    static constexpr int kFileSize = kSlotCount * static_cast<int>(sizeof(Account));

    static CFramList* getInstance();
    virtual ~CFramList() = default;

    // Writable directory + "list.data".
    std::string getFilePaht() const;

    // Loads the slots from the file. A missing file, or one that is not exactly 330 bytes long, reads
    // as an empty list. Earlier versions saved long accounts cut at their field, inside a character,
    // and could then list one twice: such an entry, and every repeat of an account listed before it,
    // is left out of the list (the entries behind move up).
    void readAccountList();
    // Writes the slots through a temporary file that replaces the old one, so that an interrupted save
    // leaves the previous list intact. Returns whether the file was written.
    bool saveAccountList();
    // Makes `account` the most recent entry (moving it if it is already listed; the others keep their
    // order, gaps closed) and saves. An account
    // or digest that does not fit its 33-byte field is not saved at all: cut, it would log in as
    // another account or not at all. Returns whether the entry was taken.
    bool addAccountListWithString(const std::string& account, const std::string& digest);

    // A copy of slot i (an empty entry for an index outside the slots).
    Account getAccountListWithIndex(int i) const;
    // The number of entries before the first empty one, among the list slots.
    int AccountListCount() const;

    void insertAccountList(const Account& entry);
    void removeAccountListWithIndex(int i);
    // Removes the first list slot holding exactly this account text; returns whether one was found.
    bool searchSameAccountList(const std::string& account);
    // Whether a text fits a 33-byte field whole: no longer than the field, no zero byte inside.
    static bool fitsField(const std::string& text);

    // Byte substitution of the file contents; each undoes the other. Both return `length`.
    static int AccountEncrypt(uint8_t* bytes, int length);
    static int AccountDecrypt(uint8_t* bytes, int length);

    // Empties every slot in memory (the file is left alone).
    void clear();

protected:
    CFramList();

private:
    // Drops cut entries and repeated accounts from the list slots, keeping the order of the rest.
    void dropUnusableEntries();

    Account _slots[kSlotCount];
};
