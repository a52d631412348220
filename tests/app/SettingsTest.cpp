/*
 * Checks how settings are taken from single calls, configuration files and the command line, and
 * what happens to values that are refused. The tests compare three results: the returned flag, the
 * stored field and the warning in the log. Settings is a singleton, so it is put back to its
 * defaults before and after each test. Other tests walk the settings table itself, so a new row is
 * checked against them without a test of its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "app/SettingsTable.h"
#include "support/EngineFixture.h"

namespace {

class SettingsTest : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        s = Settings::getInstance();
        s->resetToDefaults();
    }
    // Resets once more so that other suites in the same process do not find this test's hosts and
    // ports.
    void TearDown() override {
        s->resetToDefaults();
        EngineFixture::TearDown();
    }
    // The temporary stream is closed at the end of its statement, so the file is complete when the
    // path is returned. The name is appended directly, so tempDir() has to end with a slash.
    std::string writeConf(const std::string& name, const std::string& text) {
        const std::string path = tempDir() + name;
        std::ofstream(path) << text;
        return path;
    }
    Settings* s = nullptr;
};

TEST_F(SettingsTest, DefaultsPointAtTheLocalReferenceServer) {
    EXPECT_EQ(s->loginHost, "127.0.0.1");
    EXPECT_EQ(s->loginPort, 8400);
    EXPECT_EQ(s->webBaseUrl, "http://127.0.0.1:8401");
    // Compares lengths and not contents, so a failing check prints no password.
    EXPECT_EQ(s->methodLoginPassword.size(), 32u);
    EXPECT_EQ(s->defaultBankPassword.size(), 6u);
    EXPECT_FALSE(s->p360.isSet());
    EXPECT_FALSE(s->kq.isSet());
    EXPECT_FALSE(s->sina.isSet());
    EXPECT_TRUE(s->photoFile.empty());
}

TEST_F(SettingsTest, ValuesAreCheckedPerKey) {
    struct Case {
        const char* key;
        const char* value;
        bool accepted;
    };
    // The rows run in order on one object, and accepted values stay. The checks after the loop
    // depend on that: 9400 is accepted first and must survive the three refused ports, and the
    // dashed host at the end replaces the first one.
    const std::vector<Case> cases = {
        {"login_host", "play.example.net", true},
        {"login_host", "", false},
        {"login_port", "9400", true},
        {"login_port", "0", false},
        {"login_port", "65536", false},
        {"login_port", "84x", false},
        {"web_base_url", "https://web.example.net/", true},
        {"web_base_url", "ftp://web", false},
        {"method_login_password", "0123456789ABCDEF0123456789ABCDEF", true},
        {"method_login_password", "0123456789abcdef0123456789abcdef", false},
        {"method_login_password", "0123", false},
        {"default_bank_password", "123456", true},
        {"default_bank_password", "12345a", false},
        {"default_bank_password", "1234567", false},
        {"p360_gender", "1", true},
        {"p360_gender", "x", false},
        {"sina_userid", "9007199254740993", true},
        {"sina_userid", "-1", false},
        {"sina_account", "x", false}, // Sina accounts are user IDs
        {"no_such_key", "1", false},
        {"login-host", "dash.example.net", true}, // dashes and underscores are the same
    };
    for (const auto& c : cases)
        EXPECT_EQ(s->set(c.key, c.value), c.accepted) << c.key << "=" << c.value;
    EXPECT_EQ(s->loginHost, "dash.example.net");
    EXPECT_EQ(s->loginPort, 9400); // the rejected ports kept the accepted value
    // The slash at the end of the accepted address is dropped.
    EXPECT_EQ(s->webBaseUrl, "https://web.example.net");
    EXPECT_EQ(s->methodLoginPassword, "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(s->defaultBankPassword, "123456");
    // The user ID ends up in the account field as text. 9007199254740993 is 2 to the power 53 plus
    // 1, which a double cannot hold, so a detour through floating point would change its last
    // digit.
    EXPECT_EQ(s->sina.account, "9007199254740993");
}

TEST_F(SettingsTest, RejectedPasswordsAreNeverLogged) {
    captureLog(eng::Trace);                                           // not even at the finest level
    // It has the right length of 32, so the letters Z are what gets it refused.
    const std::string secretHex = "ZZZZ56789ABCDEF0123456789ABCDEF0"; // not hex: rejected
    EXPECT_FALSE(s->set("method_login_password", secretHex));
    EXPECT_FALSE(s->set("default_bank_password", "98765x"));
    // With an empty log the loop below would check nothing, so the refusals must have left some
    // line.
    ASSERT_FALSE(logLines().empty());
    for (const auto& line : logLines()) {
        EXPECT_EQ(line.find(secretHex), std::string::npos) << line;
        EXPECT_EQ(line.find("98765x"), std::string::npos) << line;
    }
}

TEST_F(SettingsTest, FileThenCommandLine) {
    // The text mixes a whole-line comment, a comment after a value, spaces around the equals sign,
    // a blank line and one line without an equals sign.
    const std::string conf = writeConf("game.conf", "# deployment\n"
                                                    "login_host = 10.0.0.5   # the lab server\n"
                                                    "login_port=9000\n"
                                                    "\n"
                                                    "web_base_url = http://10.0.0.5:9001/\n"
                                                    "kq_account = kq-player\n"
                                                    "kq_nickname = 玩家\n"
                                                    "kq_gender = 1\n"
                                                    "this line is broken\n"
                                                    "photo_file = /tmp/face.png\n");
    // The result is false because of the broken line, yet reading goes on: photo_file stands after
    // it and is still taken, and so are the command-line values.
    EXPECT_FALSE(s->apply(conf, {{"login-port", "9100"}, {"p360_account", "p1"}}));
    EXPECT_EQ(s->loginHost, "10.0.0.5");
    EXPECT_EQ(s->loginPort, 9100); // the command line wins over the file
    EXPECT_EQ(s->webBaseUrl, "http://10.0.0.5:9001");
    EXPECT_EQ(s->kq.account, "kq-player");
    EXPECT_EQ(s->kq.nickname, "玩家");
    EXPECT_EQ(s->kq.gender, 1);
    EXPECT_EQ(s->p360.account, "p1");
    EXPECT_EQ(s->photoFile, "/tmp/face.png");
    EXPECT_TRUE(logged(eng::Warn, "settings", "has no '='")); // the broken line, and only it, was refused
}

TEST_F(SettingsTest, DefaultFileInTheWritableDirectory) {
    writeConf("fishgame.conf", "login_host = from-default-file\n");
    // An empty path selects fishgame.conf in the writable directory, which in this fixture is
    // where writeConf puts its files.
    EXPECT_TRUE(s->apply("", {}));
    EXPECT_EQ(s->loginHost, "from-default-file");
    // A named file replaces the default one; a missing named file is an error.
    s->resetToDefaults();
    // The default file written above is still there, so the unchanged host below shows that a
    // missing named file does not fall back to it.
    EXPECT_FALSE(s->apply(tempDir() + "missing.conf", {}));
    EXPECT_EQ(s->loginHost, "127.0.0.1");
    EXPECT_TRUE(logged(eng::Warn, "settings", "cannot read"));
}

TEST_F(SettingsTest, EveryDefaultPassesItsOwnCheckAndEveryKeyIsOnce) {
    std::vector<std::string> keys;
    for (const SettingDef& def : settingsTable()) {
        // A row can carry two defaults, and either may be null, in which case it is skipped.
        for (const char* value : {def.value, def.start}) {
            if (!value) continue;
            // A separate copy, so that the comparison below shows whether the check rewrote the
            // text. A default therefore has to be written in its final form already.
            std::string text = value, why;
            EXPECT_TRUE(checkSettingValue(def, text, why)) << def.key << " = \"" << value << "\": " << why;
            EXPECT_EQ(text, value) << def.key << ": a default is kept as written";
        }
        // Counted before this row's key is added, so the count covers earlier rows and must be 0.
        EXPECT_EQ(std::count(keys.begin(), keys.end(), def.key), 0) << def.key;
        keys.push_back(def.key);
        EXPECT_TRUE(def.help && *def.help) << def.key;
        // Saved options are no settings of the file or the command line.
        EXPECT_EQ(findDeploymentSetting(def.key), def.saved() ? nullptr : &def) << def.key;
    }
}

TEST_F(SettingsTest, HelpListsEverySettingButNoSecret) {
    const std::string help = Settings::helpText();
    for (const SettingDef& def : settingsTable()) {
        // The leading dashes and the closing equals sign keep a key from being found inside a
        // longer one.
        const bool listed = help.find(std::string("--") + def.key + "=") != std::string::npos;
        EXPECT_EQ(listed, !def.saved()) << def.key;
    }
    EXPECT_EQ(help.find(s->methodLoginPassword), std::string::npos);
    EXPECT_EQ(help.find(s->defaultBankPassword), std::string::npos);
    EXPECT_NE(help.find("(default 8400)"), std::string::npos);
}

TEST_F(SettingsTest, ViewAndLogThreshold) {
    EXPECT_TRUE(s->wantsWindow());
    EXPECT_EQ(s->logThreshold(), eng::LogLevel::Info);
    struct Case {
        const char* key;
        const char* value;
        bool accepted;
    };
    // Refused values leave the earlier one in place, and names of levels and views are matched by
    // exact case. After the loop the view is offscreen, and warn has replaced debug.
    const std::vector<Case> cases = {
        {"view", "offscreen", true},   {"view", "fullscreen", false}, {"log_level", "debug", true},
        {"log_level", "DEBUG", false}, {"log-level", "warn", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s->set(c.key, c.value), c.accepted) << c.key << "=" << c.value;
    EXPECT_FALSE(s->wantsWindow());
    EXPECT_EQ(s->logThreshold(), eng::LogLevel::Warn);
    EXPECT_TRUE(
        logged(eng::Warn, "settings", "view \"fullscreen\" refused: must be one of window, offscreen"));
}

TEST_F(SettingsTest, RefusalsInAFileNameTheirLine) {
    captureLog(eng::Trace); // the refused secret reaches no line, not even the finest
    const std::string conf = writeConf("lines.conf", "login_port = 9000\n"
                                                     "\n"
                                                     "colour = blue\n"
                                                     "login_port = 99999\n"
                                                     "method_login_password = tooshort\n");
    EXPECT_FALSE(s->loadFile(conf));
    EXPECT_EQ(s->loginPort, 9000);
    EXPECT_TRUE(logged(eng::Warn, "settings", "lines.conf:3: unknown key \"colour\""));
    EXPECT_TRUE(logged(eng::Warn, "settings", "lines.conf:4: login_port \"99999\" refused"));
    EXPECT_TRUE(
        logged(eng::Warn, "settings", "lines.conf:5: method_login_password refused (value not shown)"));
    for (const auto& line : logLines())
        EXPECT_EQ(line.find("tooshort"), std::string::npos) << line;
}

TEST_F(SettingsTest, ArtFolderIsAbsolute) {
    EXPECT_EQ(s->resolvedArtDir().front(), '/');
    // Takes the last three characters, since the part in front depends on where the program runs.
    EXPECT_EQ(s->resolvedArtDir().substr(s->resolvedArtDir().size() - 3), "art");
    s->set("art_dir", "/srv/art");
    EXPECT_EQ(s->resolvedArtDir(), "/srv/art");
}

} // namespace
