#include "workspace/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/bytes.h"
#include "support/tempdir.h"

namespace quelfin {
namespace {

using test::hex;
using test::readFile;
using test::TempDir;
using test::toHex;

// Every option with its own value, so that a mixed-up row shows.
void setEveryOption(std::int32_t tabWidth) {
    g_nTabWidth = tabWidth;
    g_nUpLow = 1;
    g_nHiragana = 2;
    g_nKatakana = 3;
    g_nAlph = -1;
    g_nNo = 7;
    g_nKigou = 2147483647;
    g_nSymbolSw = {11, 12, 13, 14, 15, 16, -2147483647 - 1};
    g_nKanaSw = 21;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { resetOptions(); }
    void TearDown() override { resetOptions(); }

    TempDir dir;
    std::string ini = dir.file("quelfin.ini");
};

TEST_F(SettingsTest, FirstRunUsesTheDefaultsAndWritesAllNineteenEntries) {
    g_nTabWidth = 99;
    g_nSymbolSw[6] = 99;
    loadOptions(ini);
    EXPECT_EQ(g_nTabWidth, 4);
    for (const SettingEntry& row : settingTable()) {
        if (row.value != nullptr && row.value != &g_nTabWidth) {
            SCOPED_TRACE(std::string(row.section) + "/" + row.entry);
            EXPECT_EQ(*row.value, 0);
        }
    }
    WindowRect rect = loadWindowRect(ini);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 620);
    EXPECT_EQ(rect.bottom, 380);

    writeSettings(ini, rect);
    const std::string want =
        "[TAB]\r\nTAB\x8C\x85\x90\x94=4\r\n"  // TAB桁数
        "[ALPHA]\r\nUP_LOW=0\r\n"
        "[CHG_STR]\r\nHIRAGANA=0\r\nKATAKANA=0\r\nALPH=0\r\nNO=0\r\nKIGOU=0\r\n"
        "[CHG_KIGOU]\r\nSW1=0\r\nSW2=0\r\nSW3=0\r\nSW4=0\r\nSW5=0\r\nSW6=0\r\nSW7=0\r\n"
        "[CHG_HIRAGANA]\r\nSW1=0\r\n"
        "[WINDOW]\r\nLEFT=0\r\nTOP=0\r\nRIGHT=620\r\nBOTTOM=380\r\n";
    std::string got = readFile(ini);
    EXPECT_EQ(toHex(got), toHex(want));
    EXPECT_EQ(toHex(got.substr(7, 11)), "54 41 42 8C 85 90 94 3D 34 0D 0A");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"quelfin.ini"});
}

TEST_F(SettingsTest, ValuesOutOfRangeComeBackUnchanged) {
    for (std::int32_t tabWidth : {3, 0, -1, 7, 10}) {
        SCOPED_TRACE("tab width " + std::to_string(tabWidth));
        setEveryOption(tabWidth);
        WindowRect rect{-30, 5000, -40, -2};  // RIGHT left of LEFT, BOTTOM above TOP
        writeSettings(ini, rect);
        resetOptions();
        loadOptions(ini);
        EXPECT_EQ(g_nTabWidth, tabWidth);
        EXPECT_EQ(g_nUpLow, 1);
        EXPECT_EQ(g_nHiragana, 2);
        EXPECT_EQ(g_nKatakana, 3);
        EXPECT_EQ(g_nAlph, -1);
        EXPECT_EQ(g_nNo, 7);
        EXPECT_EQ(g_nKigou, 2147483647);
        EXPECT_EQ(g_nSymbolSw,
                  (std::array<std::int32_t, 7>{11, 12, 13, 14, 15, 16, -2147483647 - 1}));
        EXPECT_EQ(g_nKanaSw, 21);
        WindowRect back = loadWindowRect(ini);
        EXPECT_EQ(back.left, -30);
        EXPECT_EQ(back.top, 5000);
        EXPECT_EQ(back.right, -40);
        EXPECT_EQ(back.bottom, -2);
    }
}

TEST_F(SettingsTest, HandEditedProfileIsReadAndUpdatedInPlace) {
    dir.write("quelfin.ini",
              "; edited by hand\n"
              "[chg_hiragana]\nsw1 = 1\n"
              "[CHG_KIGOU]\nSW1=2\nSW1=0\nSW3=junk\n"
              "[tab]\ntab\x8C\x85\x90\x94=8\n");
    loadOptions(ini);
    EXPECT_EQ(g_nTabWidth, 8);
    EXPECT_EQ(g_nKanaSw, 1);
    EXPECT_EQ(g_nSymbolSw[0], 2);
    EXPECT_EQ(g_nSymbolSw[2], 0);
    EXPECT_EQ(g_nUpLow, 0);

    g_nKanaSw = 0;
    g_nTabWidth = 6;
    writeSettings(ini, WindowRect{});
    EXPECT_EQ(toHex(readFile(ini)),
              toHex("; edited by hand\n"
                    "[chg_hiragana]\nsw1 = 0\n"
                    "[CHG_KIGOU]\nSW1=2\nSW1=0\nSW3=0\n"
                    "SW2=0\r\nSW4=0\r\nSW5=0\r\nSW6=0\r\nSW7=0\r\n"
                    "[tab]\ntab\x8C\x85\x90\x94=6\n"
                    "[ALPHA]\r\nUP_LOW=0\r\n"
                    "[CHG_STR]\r\nHIRAGANA=0\r\nKATAKANA=0\r\nALPH=0\r\nNO=0\r\nKIGOU=0\r\n"
                    "[WINDOW]\r\nLEFT=0\r\nTOP=0\r\nRIGHT=620\r\nBOTTOM=380\r\n"));
    resetOptions();
    loadOptions(ini);
    EXPECT_EQ(g_nTabWidth, 6);
    EXPECT_EQ(g_nKanaSw, 0);
    EXPECT_EQ(g_nSymbolSw[0], 2);
}

TEST_F(SettingsTest, UnusableProfileGivesDefaultsAndIsLeftAlone) {
    std::string plain = dir.write("plain", "data");
    ::mkdir(dir.file("folder.ini").c_str(), 0700);
    for (std::string path : {dir.file("folder.ini"), plain + "/quelfin.ini"}) {
        SCOPED_TRACE(path);
        setEveryOption(3);
        loadOptions(path);
        EXPECT_EQ(g_nTabWidth, 4);
        EXPECT_EQ(g_nKanaSw, 0);
        EXPECT_EQ(loadWindowRect(path).right, 620);
        writeSettings(path, WindowRect{});
    }
    EXPECT_EQ(readFile(plain), "data");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"folder.ini", "plain"}));
}

// Sets an environment variable for one scope and puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(SettingsTest, ProfileLiesInTheConfigurationDirectory) {
    ScopedEnv home("HOME", dir.file("home").c_str());
    {
        ScopedEnv config("XDG_CONFIG_HOME", dir.file("config").c_str());
        EXPECT_EQ(profilePath(), dir.file("config/quelfin.ini"));
    }
    {
        ScopedEnv config("XDG_CONFIG_HOME", dir.file("config/").c_str());
        EXPECT_EQ(profilePath(), dir.file("config/quelfin.ini"));
    }
    struct {
        const char* name;
        const char* value;
    } fallbacks[] = {{"unset", nullptr}, {"empty", ""}, {"relative", "config"}};
    for (const auto& c : fallbacks) {
        SCOPED_TRACE(c.name);
        ScopedEnv config("XDG_CONFIG_HOME", c.value);
        EXPECT_EQ(profilePath(), dir.file("home/.config/quelfin.ini"));
    }
}

TEST_F(SettingsTest, WritingCreatesTheMissingConfigurationDirectory) {
    ScopedEnv config("XDG_CONFIG_HOME", dir.file("a/b").c_str());
    std::string path = profilePath();
    g_nTabWidth = 8;
    writeSettings(path, WindowRect{});
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("a/b").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0077, 0u);
    resetOptions();
    loadOptions(path);
    EXPECT_EQ(g_nTabWidth, 8);
}

}  // namespace
}  // namespace quelfin
