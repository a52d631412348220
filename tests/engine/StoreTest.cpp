/*
 * Checks the two file-backed services, the key-value store and the file lookup, against real files
 * in the fixture's temporary directory. Store tests flush and then reload, so that what they read
 * comes from disk and not from memory. Lookup tests change the search paths of a shared singleton,
 * and one changes the working directory, so each puts back what it found.
 */
#include "support/EngineFixture.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace eng;

using StoreTest = test::EngineFixture;

TEST_F(StoreTest, ValuesSurviveAFlushAndReload) {
    UserDefault* u = UserDefault::getInstance();
    u->setBoolForKey("load_remember", true);
    u->setIntegerForKey("load_type", -4);
    u->setFloatForKey("opt_music", 37.5f);
    // Markup characters, quotes and non-ASCII text must come back unchanged from the XML file.
    u->setStringForKey("User_12_enterpass", "a<b>&\"c\" 中文");
    ASSERT_TRUE(u->flush());
    u->reload();
    EXPECT_TRUE(u->getBoolForKey("load_remember"));
    EXPECT_EQ(u->getIntegerForKey("load_type"), -4);
    EXPECT_FLOAT_EQ(u->getFloatForKey("opt_music"), 37.5f);
    EXPECT_EQ(u->getStringForKey("User_12_enterpass"), "a<b>&\"c\" 中文");
    EXPECT_EQ(u->getIntegerForKey("missing", 9), 9);
    // Numbers no int holds read as the default, not as a wrapped value.
    for (const char* text : {"4294967297", "-4294967297", "99999999999999999999", "x12"}) {
        // 4294967297 is 2^32 + 1 and would wrap to 1 in 32 bits, its negative to -1; the
        // twenty-digit number overflows 64 bits too, and "x12" is no number at all.
        u->setStringForKey("load_type_bad", text);
        EXPECT_EQ(u->getIntegerForKey("load_type_bad", 7), 7) << text;
    }
    // The largest int is still in range, so it must not fall back to the default.
    u->setStringForKey("load_type_bad", "2147483647");
    EXPECT_EQ(u->getIntegerForKey("load_type_bad", 7), 2147483647);
    u->deleteValueForKey("load_type_bad");
    // Nothing but the store is left behind.
    int files = 0;
    // A temporary file left over from the flush would raise the count to 2.
    for (auto& e : std::filesystem::directory_iterator(tempDir()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(StoreTest, CorruptFileReadsAsEmptyWithOneLogLine) {
    UserDefault* u = UserDefault::getInstance();
    {
        // The inner scope closes the stream, so the text is on disk before the reload.
        std::ofstream f(u->getFilePath());
        f << "<userDefaultRoot><entry key=\"x\">1</entr";
    }
    clearLog();
    u->reload();
    EXPECT_EQ(u->getIntegerForKey("x", -1), -1);
    EXPECT_EQ(u->getIntegerForKey("y", -1), -1);
    // Two reads give one line, so the failure is reported by the load and not by each lookup.
    EXPECT_EQ(loggedCount(eng::Warn, "UserDefault"), 1);
    // And the next flush repairs it.
    u->setIntegerForKey("x", 2);
    ASSERT_TRUE(u->flush());
    u->reload();
    EXPECT_EQ(u->getIntegerForKey("x"), 2);
}

TEST_F(StoreTest, FailedFlushKeepsThePreviousFile) {
    UserDefault* u = UserDefault::getInstance();
    u->setIntegerForKey("a", 1);
    ASSERT_TRUE(u->flush());
    std::string path = u->getFilePath();
    // A directory in the way of the temporary file makes the write fail.
    std::filesystem::create_directory(path + ".tmp." + std::to_string(::getpid()));
    // This value lives only in memory once the flush fails; the reload discards it, and the 1 read
    // at the end can come only from the old file.
    u->setIntegerForKey("a", 2);
    EXPECT_FALSE(u->flush());
    std::filesystem::remove(path + ".tmp." + std::to_string(::getpid()));
    u->reload();
    EXPECT_EQ(u->getIntegerForKey("a"), 1);
}

TEST_F(StoreTest, SearchPathsFindTheFirstMatch) {
    FileUtils* f = FileUtils::getInstance();
    auto old = f->getSearchPaths();
    std::filesystem::create_directories(tempDir() + "art/public_res");
    std::filesystem::create_directories(tempDir() + "patch/public_res");
    std::ofstream(tempDir() + "art/public_res/help.txt") << "base";
    std::ofstream(tempDir() + "patch/public_res/help.txt") << "patched";
    f->setSearchPaths({tempDir() + "art"});
    EXPECT_EQ(f->getStringFromFile("public_res/help.txt"), "base");
    // Passing true puts the path in front. The same name was just found under art, so a remembered
    // result would fail the next check.
    f->addSearchPath(tempDir() + "patch", true);
    EXPECT_EQ(f->getStringFromFile("public_res/help.txt"), "patched");
    clearLog();
    EXPECT_TRUE(f->getStringFromFile("public_res/nothing.txt").empty());
    EXPECT_TRUE(logged(eng::Warn, "FileUtils", "nothing.txt"));
    f->setSearchPaths(old);
}

TEST_F(StoreTest, AFileFoundThroughARelativeSearchPathIsReadAgainByItsFullPath) {
    FileUtils* f = FileUtils::getInstance();
    const auto old = f->getSearchPaths();
    // The working directory belongs to the whole process, and the relative paths below resolve
    // against it.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::create_directories(tempDir() + "art/public_res");
    std::ofstream(tempDir() + "art/public_res/help.txt") << "base";
    std::filesystem::current_path(tempDir());
    // With search paths and without: either way the full path is a file anyone can open as it is.
    for (const std::vector<std::string>& paths :
         {std::vector<std::string>{"art"}, std::vector<std::string>{"./art/"}, std::vector<std::string>{}}) {
        f->setSearchPaths(paths);
        const std::string name = paths.empty() ? "art/public_res/help.txt" : "public_res/help.txt";
        const std::string full = f->fullPathForFilename(name);
        EXPECT_TRUE(f->isAbsolutePath(full)) << full;
        // The full path goes back in while the search path is still set, so it must be opened as
        // it is and not joined to "art" again.
        EXPECT_EQ(f->getStringFromFile(full), "base") << full;
        EXPECT_EQ(f->getStringFromFile(name), "base") << name;
    }
    std::filesystem::current_path(cwd);
    f->setSearchPaths(old);
}
