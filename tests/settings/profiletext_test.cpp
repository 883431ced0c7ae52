/*
 * Checks the text rules of a profile held in memory, without any file: how values are parsed, when
 * two names are equal, which entry a lookup finds and which bytes an update changes. A Profile is
 * built from bytes, set edits it, and bytes gives back the whole text, so most cases are a text
 * before and a result after. The text counts as Shift_JIS, where the second byte of a character
 * can look like an ASCII letter or bracket and must not be taken for one.
 */
#include "platform/profiletext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace quelfin::profiletext {
namespace {

using test::toHex;
using namespace std::string_literals;

// Values beyond these bounds are clamped to them and do not wrap around.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// TAB桁数 in Shift_JIS.
const std::string kTabWidth = "TAB\x8C\x85\x90\x94";

// Leading blanks and tabs are skipped, then one sign may come, then digits up to the first other
// character. So "0x10" stops at x and gives 0, and "- 5" gives 0 because no digit follows the sign
// directly. 18446744073709551617 is 2 to the 64th plus 1, which would come out as 1 if a 64-bit
// sum wrapped.
TEST(ProfileValue, LeadingDecimalIntegerClampedTo32Bits) {
    struct Case {
        const char* text;
        std::int32_t want;
    } cases[] = {
        {"12", 12},
        {" 12abc", 12},
        {"\t 8 ", 8},
        {"-5", -5},
        {"+7", 7},
        {"007", 7},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"- 5", 0},
        {"0x10", 0},
        {"1 2", 1},
        {"2147483647", kMax},
        {"2147483648", kMax},
        {"-2147483648", kMin},
        {"-2147483649", kMin},
        {"99999999999", kMax},
        {"-99999999999", kMin},
        {"18446744073709551617", kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("value \"") + c.text + "\"");
        EXPECT_EQ(parseValue(c.text), c.want);
    }
    // No integer type holds 5000 digits, so the parser has to limit the number while it reads and
    // not at the end.
    EXPECT_EQ(parseValue(std::string(5000, '9')), kMax);
    EXPECT_EQ(parseValue("-" + std::string(5000, '9')), kMin);
}

// Only ASCII letters are folded, and the names must agree over their full length, so SW1 does not
// match SW10.
TEST(ProfileName, AsciiCaseIgnoredDoubleByteCharactersExact) {
    EXPECT_TRUE(sameName("CHG_Kigou", "chg_kIGOU"));
    EXPECT_TRUE(sameName("tab\x8C\x85\x90\x94", kTabWidth));
    EXPECT_FALSE(sameName("SW1", "SW2"));
    EXPECT_FALSE(sameName("SW1", "SW10"));
    // ア (83 41) and ャ (83 61) differ only in a trail byte that looks like 'A' and 'a'.
    EXPECT_FALSE(sameName("\x83\x41", "\x83\x61"));
    // A byte >= 0x80 outside a double-byte character compares exactly too.
    EXPECT_FALSE(sameName("\xB1", "\xB2"));
}

// A missing entry gives nullopt and an entry without a number gives 0, so that callers can apply
// their default to the first case only. The search covers all sections of the given name and takes
// the first match. A line such as "[TAB" without its bracket opens no section, so the entry after
// it still belongs to ALPHA.
TEST(ProfileFind, ReadsEntriesByTheReadingRules) {
    struct Case {
        const char* name;
        std::string text;
        std::string section, entry;
        // The garbage row uses the s suffix because its text starts with a zero byte, where a
        // plain C string would end.
        std::optional<std::int32_t> want;
    } cases[] = {
        {"plain", "[TAB]\r\n" + kTabWidth + "=6\r\n", "TAB", kTabWidth, 6},
        {"LF-only lines", "[ALPHA]\nUP_LOW=1\n[TAB]\n" + kTabWidth + "=8\n", "TAB", kTabWidth, 8},
        {"no line end at the end", "[ALPHA]\r\nUP_LOW=1", "ALPHA", "UP_LOW", 1},
        {"CR ending the file", "[ALPHA]\r\nUP_LOW=1\r", "ALPHA", "UP_LOW", 1},
        {"names in other case", "[tab]\r\ntab\x8C\x85\x90\x94=6\r\n", "TAB", kTabWidth, 6},
        {"blanks around names and value", " \t[ ALPHA\t]  \r\n  UP_LOW \t=  1  \r\n", "ALPHA",
         "UP_LOW", 1},
        {"empty value is 0", "[ALPHA]\r\nUP_LOW=\r\n", "ALPHA", "UP_LOW", 0},
        {"text value is 0", "[ALPHA]\r\nUP_LOW=yes\r\n", "ALPHA", "UP_LOW", 0},
        {"first of duplicates", "[ALPHA]\r\nUP_LOW=1\r\nUP_LOW=2\r\n", "ALPHA", "UP_LOW", 1},
        {"sections of one name read as one", "[ALPHA]\r\nX=1\r\n[TAB]\r\n[ALPHA]\r\nUP_LOW=3\r\n",
         "ALPHA", "UP_LOW", 3},
        {"same entry name in another section",
         "[CHG_KIGOU]\r\nSW1=2\r\n[CHG_HIRAGANA]\r\nSW1=1\r\n", "CHG_HIRAGANA", "SW1", 1},
        {"other section only", "[CHG_KIGOU]\r\nSW1=2\r\n", "CHG_HIRAGANA", "SW1", std::nullopt},
        {"entry before any section", "UP_LOW=1\r\n[ALPHA]\r\n", "ALPHA", "UP_LOW", std::nullopt},
        {"comment line", "[ALPHA]\r\n;UP_LOW=1\r\n", "ALPHA", "UP_LOW", std::nullopt},
        {"line without '='", "[ALPHA]\r\nUP_LOW\r\n", "ALPHA", "UP_LOW", std::nullopt},
        {"'[' without ']' is no section", "[ALPHA]\r\n[TAB\r\nUP_LOW=1\r\n", "ALPHA", "UP_LOW", 1},
        {"prefix of a name", "[ALPHA]\r\nUP_LOWER=1\r\n", "ALPHA", "UP_LOW", std::nullopt},
        // ゾ is 83 5D: its trail byte is no closing bracket.
        {"trail byte 5D in a section name", "[\x83\x5D]\r\nSW1=5\r\n", "\x83\x5D", "SW1", 5},
        {"trail byte differs", "[ALPHA]\r\n\x83\x61=1\r\n", "ALPHA", "\x83\x41", std::nullopt},
        {"empty file", "", "ALPHA", "UP_LOW", std::nullopt},
        {"garbage", "\0\xFF[\x81\n=\r\r\n]]\x1A"s, "ALPHA", "UP_LOW", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Profile(c.text).find(c.section, c.entry), c.want);
    }
}

// An update replaces everything from the start of the value to the line end, so "  up_low =  12abc
// " becomes "  up_low =  -3": the name and the blanks before the value stay, the blanks after it
// go. Only the first of several equal entries changes, which is also the one find reads.
TEST(ProfileSet, KeepsEveryOtherLineByteForByte) {
    struct Write {
        const char* section;
        const char* entry;
        std::int32_t value;
    };
    // A new entry goes after the last entry of the first section with its name, ahead of comments
    // and blank lines that follow, or right after the section line if there is no entry. A new
    // section goes to the end of the text. A last line without a line end is completed only when
    // something is added behind it, and a lone CR there gains just the LF.
    struct Case {
        const char* name;
        std::string before;
        std::vector<Write> writes;
        std::string want;
    } cases[] = {
        {"update in place keeps comments, unknown lines and line ends",
         "; my settings\n[ALPHA]\r\nUP_LOW=0\nfoo bar\r\n[OTHER]\nX=1\r\n\r\n[TAB]\n",
         {{"ALPHA", "UP_LOW", 1}},
         "; my settings\n[ALPHA]\r\nUP_LOW=1\nfoo bar\r\n[OTHER]\nX=1\r\n\r\n[TAB]\n"},
        {"update keeps the name as written and the blanks before the value",
         "[alpha]\r\n  up_low =  12abc  \r\n",
         {{"ALPHA", "UP_LOW", -3}},
         "[alpha]\r\n  up_low =  -3\r\n"},
        {"only the first of duplicates changes",
         "[ALPHA]\r\nUP_LOW=0\r\nUP_LOW=0\r\n",
         {{"ALPHA", "UP_LOW", 1}},
         "[ALPHA]\r\nUP_LOW=1\r\nUP_LOW=0\r\n"},
        {"last line without line end updated stays without",
         "[ALPHA]\r\nUP_LOW=0",
         {{"ALPHA", "UP_LOW", 1}},
         "[ALPHA]\r\nUP_LOW=1"},
        {"missing entry after the last entry of its section",
         "[CHG_STR]\r\nHIRAGANA=1\r\n; note\r\n\r\n[ALPHA]\r\nUP_LOW=0\r\n",
         {{"CHG_STR", "KATAKANA", 2}},
         "[CHG_STR]\r\nHIRAGANA=1\r\nKATAKANA=2\r\n; note\r\n\r\n[ALPHA]\r\nUP_LOW=0\r\n"},
        {"missing entry right after the section line when it has none",
         "[CHG_STR]\n\n[ALPHA]\n",
         {{"CHG_STR", "NO", 0}},
         "[CHG_STR]\nNO=0\r\n\n[ALPHA]\n"},
        {"missing entry goes to the first section of that name",
         "[ALPHA]\r\nA=1\r\n[TAB]\r\n[ALPHA]\r\nB=2\r\n",
         {{"ALPHA", "UP_LOW", 1}},
         "[ALPHA]\r\nA=1\r\nUP_LOW=1\r\n[TAB]\r\n[ALPHA]\r\nB=2\r\n"},
        {"missing section at the end of the file",
         "[ALPHA]\nUP_LOW=0\n\n",
         {{"WINDOW", "LEFT", -8}, {"WINDOW", "TOP", 20}},
         "[ALPHA]\nUP_LOW=0\n\n[WINDOW]\r\nLEFT=-8\r\nTOP=20\r\n"},
        {"a last line without line end gets CR LF before a new line",
         "[ALPHA]\r\nUP_LOW=0",
         {{"ALPHA", "X", 1}, {"TAB", "Y", 2}},
         "[ALPHA]\r\nUP_LOW=0\r\nX=1\r\n[TAB]\r\nY=2\r\n"},
        {"a CR ending the file becomes CR LF",
         "[ALPHA]\r\nUP_LOW=0\r",
         {{"TAB", "Y", 2}},
         "[ALPHA]\r\nUP_LOW=0\r\n[TAB]\r\nY=2\r\n"},
        {"entries before any section are not in a section",
         "UP_LOW=5\r\n",
         {{"ALPHA", "UP_LOW", 1}},
         "UP_LOW=5\r\n[ALPHA]\r\nUP_LOW=1\r\n"},
        {"32-bit extremes",
         "",
         {{"W", "MIN", kMin}, {"W", "MAX", kMax}},
         "[W]\r\nMIN=-2147483648\r\nMAX=2147483647\r\n"},
        {"garbage is kept",
         "\0\xFF\x1A\r\n"s,
         {{"ALPHA", "UP_LOW", 1}},
         "\0\xFF\x1A\r\n[ALPHA]\r\nUP_LOW=1\r\n"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile profile(c.before);
        // The writes build on each other: setting LEFT creates the WINDOW section, and TOP then
        // finds it and lands behind LEFT.
        for (const Write& w : c.writes) {
            profile.set(w.section, w.entry, w.value);
        }
        // Some cases hold zero bytes and bytes that are no valid text, so the results are compared
        // and shown in hex.
        EXPECT_EQ(toHex(profile.bytes()), toHex(c.want));
    }
}

TEST(ProfileSet, WrittenValuesReadBack) {
    Profile profile("[ALPHA]\nUP_LOW=0\n");
    profile.set("alpha", "up_low", -7);
    profile.set("TAB", kTabWidth, 10);
    // Parsing the produced bytes afresh proves that the values are in the text and not merely
    // remembered by the first object. The lower-case names must have updated the existing entry,
    // since a second one would leave find reading the old 0.
    Profile again(profile.bytes());
    EXPECT_EQ(again.find("ALPHA", "UP_LOW"), -7);
    EXPECT_EQ(again.find("TAB", kTabWidth), 10);
}

}  // namespace
}  // namespace quelfin::profiletext
