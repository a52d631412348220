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
    // as an empty list.
    void readAccountList();
    // Writes the slots through a temporary file that replaces the old one, so that an interrupted save
    // leaves the previous list intact. Returns whether the file was written.
    bool saveAccountList();
    // Makes `account` the most recent entry (moving it if it is already listed) and saves.
    void addAccountListWithString(const std::string& account, const std::string& digest);

    // A copy of slot i (an empty entry for an index outside the slots).
    Account getAccountListWithIndex(int i) const;
    // The number of entries before the first empty one, among the list slots.
    int AccountListCount() const;

    void insertAccountList(const Account& entry);
    void removeAccountListWithIndex(int i);
    // Removes the first list slot holding exactly this account text; returns whether one was found.
    bool searchSameAccountList(const std::string& account);

    // Byte substitution of the file contents; each undoes the other. Both return `length`.
    static int AccountEncrypt(uint8_t* bytes, int length);
    static int AccountDecrypt(uint8_t* bytes, int length);

    // Empties every slot in memory (the file is left alone).
    void clear();

protected:
    CFramList();

private:
    Account _slots[kSlotCount];
};
