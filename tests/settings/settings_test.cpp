/*
 * Checks how the option variables and the window rectangle travel to the profile file and back,
 * where that file lies, and how a stored rectangle is fitted to a screen. The options are globals,
 * so a typical test sets them, writes the settings, resets the variables and loads again; without
 * the reset, loading could do nothing and still pass. Values are stored as they are, and only
 * fitToArea corrects a rectangle. The remaining tests cover hand-edited and unusable profiles and
 * the choice and creation of the configuration directory.
 */
#include "workspace/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "support/bytes.h"
#include "support/resetoptions.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"

namespace quelfin {
namespace {

using test::hex;
using test::readFile;
using test::resetOptions;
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
    // The last switch holds the lowest 32-bit value. It is written as a subtraction because
    // 2147483648 does not fit a 32-bit int literal.
    g_nSymbolSw = {11, 12, 13, 14, 15, 16, -2147483647 - 1};
    g_nKanaSw = 21;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { resetOptions(); }
    void TearDown() override { resetOptions(); }

    // ini is built from dir, and members are initialised in the order they are declared, so dir
    // must stay first.
    TempDir dir;
    std::string ini = dir.file("quelfin.ini");
};

// The nineteen entries are 1 for TAB, 1 for ALPHA, 5 for CHG_STR, 7 for CHG_KIGOU, 1 for
// CHG_HIRAGANA and 4 for WINDOW.
TEST_F(SettingsTest, FirstRunUsesTheDefaultsAndWritesAllNineteenEntries) {
    // Both are set to a wrong value first, so that loading has to assign the defaults and not just
    // leave the variables alone.
    g_nTabWidth = 99;
    g_nSymbolSw[6] = 99;
    loadOptions(ini);
    EXPECT_EQ(g_nTabWidth, 4);
    for (const SettingEntry& row : settingTable()) {
        // Rows with a null pointer have no option variable to check, and the tab width is left out
        // because its default is 4 and not 0.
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
    // The first line, [TAB] with CR LF, takes 7 bytes. The next 11 are 3 for TAB, 4 for the two
    // double-byte characters, 2 for =4 and 2 for CR LF.
    EXPECT_EQ(toHex(got.substr(7, 11)), "54 41 42 8C 85 90 94 3D 34 0D 0A");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"quelfin.ini"});
}

// Neither writing nor loading clamps or corrects a value, even a tab width of -1 or a rectangle
// with its sides swapped.
TEST_F(SettingsTest, ValuesOutOfRangeComeBackUnchanged) {
    // The first round creates the file, and the later ones update the file left by the round
    // before.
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
    // The first of the two SW1 lines counts, and the text value of SW3 reads as 0.
    EXPECT_EQ(g_nSymbolSw[0], 2);
    EXPECT_EQ(g_nSymbolSw[2], 0);
    EXPECT_EQ(g_nUpLow, 0);

    g_nKanaSw = 0;
    g_nTabWidth = 6;
    writeSettings(ini, WindowRect{});
    // Existing lines keep their spelling, blanks and LF, so "sw1 = 1" becomes "sw1 = 0". SW3=junk
    // turns into SW3=0 because the loaded 0 is written back. The second SW1 line stays untouched.
    // The missing switches follow SW3, the last entry of their section, and the missing sections
    // go to the end, all with CR LF.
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
    // A FIFO nobody writes, an endless device and a file of more than 1 MiB: none is waited on,
    // read without end or held in memory, and none is replaced.
    ASSERT_EQ(::mkfifo(dir.file("fifo.ini").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", dir.file("zero.ini").c_str()), 0);
    // The two lines in front of the 1048576 semicolons take 18 bytes, which puts the file just
    // over 1 MiB. They hold a valid tab width of 8, so loading 4 shows that the start of the file
    // was not used either.
    const std::string huge = "[TAB]\r\nTAB\x8C\x85\x90\x94=8\r\n" + std::string(1 << 20, ';');
    dir.write("huge.ini", huge);
    for (std::string path : {dir.file("folder.ini"), plain + "/quelfin.ini", dir.file("fifo.ini"),
                             dir.file("zero.ini"), dir.file("huge.ini")}) {
        SCOPED_TRACE(path);
        // Nothing here equals a default, so the checks below fail if loading leaves the old values
        // in place.
        setEveryOption(3);
        loadOptions(path);
        EXPECT_EQ(g_nTabWidth, 4);
        EXPECT_EQ(g_nKanaSw, 0);
        EXPECT_EQ(loadWindowRect(path).right, 620);
        writeSettings(path, WindowRect{});
    }
    EXPECT_EQ(readFile(plain), "data");
    // Compared inside EXPECT_TRUE so that a failure does not print a megabyte of text.
    EXPECT_TRUE(readFile(dir.file("huge.ini")) == huge);
    struct stat st {};
    // lstat neither opens the FIFO nor follows the link, so it shows whether the path still holds
    // the same kind of object.
    ASSERT_EQ(::lstat(dir.file("fifo.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::lstat(dir.file("zero.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"fifo.ini", "folder.ini", "huge.ini", "plain",
                                                    "zero.ini"}));
}

// The size is limited to the area first, then the rectangle is moved until it lies inside. For
// {1000, 900, 1620, 1280} the size 620 by 380 fits, so the left edge moves to 1280 - 620 = 660 and
// the top to 1024 - 380 = 644. A negative size becomes 0.
TEST(WindowRectTest, StoredRectanglesAreFittedToTheScreen) {
    const WindowRect screen{0, 0, 1280, 1024};
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    // The extreme row is 4294967295 wide, more than 32 bits with a sign can hold, so the size has
    // to be worked out in a wider type.
    struct Case {
        const char* name;
        WindowRect stored, want;
    } cases[] = {
        {"fits as it is", {10, 20, 630, 400}, {10, 20, 630, 400}},
        {"the default", WindowRect{}, WindowRect{}},
        {"40000 wide and high", {0, 0, 40000, 40000}, {0, 0, 1280, 1024}},
        {"larger than the screen, off it", {-5000, 3000, 45000, 43000}, {0, 0, 1280, 1024}},
        {"partly off the right and bottom", {1000, 900, 1620, 1280}, {660, 644, 1280, 1024}},
        {"off the left and top", {-700, -300, -80, 80}, {0, 0, 620, 380}},
        {"extreme values", {kMin, kMin, kMax, kMax}, {0, 0, 1280, 1024}},
        {"far away", {kMax - 10, kMax - 10, kMax, kMax}, {1270, 1014, 1280, 1024}},
        {"negative size", {100, 100, 50, 50}, {100, 100, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fitToArea(c.stored, screen), c.want);
    }
    // An area that does not start at the origin (a panel at the top, a second screen).
    EXPECT_EQ(fitToArea({0, 0, 40000, 300}, {1280, 32, 2560, 1024}),
              (WindowRect{1280, 32, 2560, 332}));
}

using test::ScopedEnv;

TEST_F(SettingsTest, ProfileLiesInTheConfigurationDirectory) {
    ScopedEnv home("HOME", dir.file("home").c_str());
    {
        ScopedEnv config("XDG_CONFIG_HOME", dir.file("config").c_str());
        EXPECT_EQ(profilePath(), dir.file("config/quelfin.ini"));
    }
    {
        // A slash at the end of the variable must not lead to a double slash in the path.
        ScopedEnv config("XDG_CONFIG_HOME", dir.file("config/").c_str());
        EXPECT_EQ(profilePath(), dir.file("config/quelfin.ini"));
    }
    // Without an absolute path in XDG_CONFIG_HOME the profile goes under .config in HOME, as the
    // XDG rules for base directories provide.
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
    // Neither a nor b exists yet, so more than one level has to be created.
    ScopedEnv config("XDG_CONFIG_HOME", dir.file("a/b").c_str());
    std::string path = profilePath();
    g_nTabWidth = 8;
    writeSettings(path, WindowRect{});
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("a/b").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The new directory gives no rights to the group or to others.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    resetOptions();
    loadOptions(path);
    EXPECT_EQ(g_nTabWidth, 8);
}

}  // namespace
}  // namespace quelfin
