// The character model and the code page 932 operations, checked over the whole code space
// against glibc's iconv and ICU's normalisation.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>

#include "convert/symbol.h"
#include "convert/width.h"
#include "text/mbc.h"
#include "text/sjis.h"
#include "unicodeoracle.h"

namespace quelfin::test {
namespace {

using sjis::ByteClass;

std::string bytesOf(std::uint16_t code) {
    if (code < 0x100) {
        return std::string(1, static_cast<char>(code));
    }
    return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

// The character code of bytes that form one character of code page 932, or nullopt.
std::optional<std::uint16_t> codeOf(const std::optional<std::string>& bytes) {
    if (!bytes || bytes->empty() || bytes->size() > 2) {
        return std::nullopt;
    }
    auto b = [&](std::size_t i) { return static_cast<unsigned char>((*bytes)[i]); };
    return static_cast<std::uint16_t>(bytes->size() == 1 ? b(0) : b(0) << 8 | b(1));
}

// The one character that code decodes to, or U+FFFF when it is no character.
char32_t decodeOne(std::uint16_t code) {
    auto text = decodeCp932(bytesOf(code));
    return text && text->size() == 1 ? (*text)[0] : U'\uFFFF';
}

std::string hex4(std::uint16_t code) {
    char s[8];
    std::snprintf(s, sizeof s, "%04X", code);
    return s;
}

// "U+30AB U+3099", for comparing and showing code points.
std::string show(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        char s[16];
        std::snprintf(s, sizeof s, "%sU+%04X", out.empty() ? "" : " ", static_cast<unsigned>(c));
        out += s;
    }
    return out;
}

TEST(CharModel, ByteClassesAgreeWithIconv) {
    for (int v = 0; v < 256; ++v) {
        auto b = static_cast<unsigned char>(v);
        SCOPED_TRACE(hex4(b));
        ByteClass c = sjis::byteClass(b);
        EXPECT_EQ(sjis::isLeadByte(b), c == ByteClass::kLead);
        switch (classifyCp932Byte(b)) {
            case Cp932Byte::kIncomplete:
                EXPECT_EQ(c, ByteClass::kLead);
                continue;
            case Cp932Byte::kInvalid:
                EXPECT_EQ(c, ByteClass::kNoCharacter);
                continue;
            case Cp932Byte::kCharacter:
                break;
        }
        char32_t u = decodeOne(b);
        if (u < 0x80) {
            EXPECT_EQ(c, ByteClass::kOneByte);
            EXPECT_EQ(sjis::isOneBytePunct(b), std::ispunct(v) != 0);
        } else if (u >= 0xFF61 && u <= 0xFF65) {
            EXPECT_EQ(c, ByteClass::kKanaPunct);
            EXPECT_TRUE(sjis::isOneBytePunct(b));
        } else if (u >= 0xFF66 && u <= 0xFF9D) {
            EXPECT_EQ(c, ByteClass::kKanaLetter);
            EXPECT_FALSE(sjis::isOneBytePunct(b));
        } else {
            EXPECT_TRUE(u == 0xFF9E || u == 0xFF9F) << show(std::u32string(1, u));
            EXPECT_EQ(c, ByteClass::kVoicingMark);
        }
    }
}

TEST(CharModel, VoicedTablesMatchCanonicalDecomposition) {
    // A voiced letter decomposes into its base and U+3099, a semi-voiced one into its base and
    // U+309A. ヴ (0x8394) lies outside the katakana range the tables serve.
    struct Range {
        std::uint16_t first, last;
        sjis::Script script;
    };
    for (Range r : {Range{0x829F, 0x82F1, sjis::Script::kHiragana},
                    Range{0x8340, 0x8393, sjis::Script::kKatakana}}) {
        int voiced = 0, semiVoiced = 0;
        for (std::uint16_t code = r.first; code <= r.last; ++code) {
            SCOPED_TRACE(hex4(code));
            auto second = static_cast<unsigned char>(code & 0xFF);
            char32_t u = decodeOne(code);
            std::u32string d = u == U'\uFFFF' ? U"" : nfd(std::u32string(1, u));
            bool wantVoiced = d.size() == 2 && d[1] == 0x3099;
            bool wantSemi = d.size() == 2 && d[1] == 0x309A;
            EXPECT_EQ(sjis::isVoiced(r.script, second), wantVoiced);
            EXPECT_EQ(sjis::isSemiVoiced(r.script, second), wantSemi);
            voiced += wantVoiced;
            semiVoiced += wantSemi;
        }
        EXPECT_EQ(voiced, 20);
        EXPECT_EQ(semiVoiced, 5);
    }
}

TEST(CharModel, HiraganaAndKatakanaCorrespondByCell) {
    // Unicode keeps the cells of JIS X 0208 rows 4 and 5 0x60 apart.
    std::map<std::uint16_t, std::uint16_t> hiraToKata;
    for (std::uint16_t hira = 0x829F; hira <= 0x82F1; ++hira) {
        auto kata = codeOf(encodeCp932(std::u32string(1, decodeOne(hira) + 0x60)));
        ASSERT_TRUE(kata) << hex4(hira);
        hiraToKata[hira] = *kata;
    }
    ASSERT_EQ(hiraToKata.size(), 83u);
    for (std::uint32_t c = 0; c <= 0xFFFF; ++c) {
        auto code = static_cast<std::uint16_t>(c);
        auto it = hiraToKata.find(code);
        if (it != hiraToKata.end()) {
            EXPECT_EQ(mbc::mbctokata(code), it->second) << hex4(code);
            EXPECT_EQ(mbc::mbctohira(it->second), code) << hex4(it->second);
        } else {
            EXPECT_EQ(mbc::mbctokata(code), code) << hex4(code);
        }
        bool isKatakana = code >= 0x8340 && code <= 0x8393 && code != 0x837F;
        if (!isKatakana) {
            EXPECT_EQ(mbc::mbctohira(code), code) << hex4(code);
        }
    }
}

TEST(CharModel, HalfWidthKanaWidenAsNfkcSays) {
    for (int b = 0xA1; b <= 0xDF; ++b) {
        auto code = static_cast<std::uint16_t>(b);
        SCOPED_TRACE(hex4(code));
        std::uint16_t full = mbc::mbbtombc(code);
        ASSERT_NE(full, code);
        std::u32string want = nfkc(std::u32string(1, decodeOne(code)));
        if (b == 0xDE || b == 0xDF) {
            // ﾞﾟ normalise to the combining marks, ゛゜ to a space and the combining mark.
            want = U" " + want;
            EXPECT_EQ(show(nfkc(std::u32string(1, decodeOne(full)))), show(want));
        } else {
            EXPECT_EQ(show(std::u32string(1, decodeOne(full))), show(want));
        }
        EXPECT_EQ(mbc::mbctombb(full), code) << "back to one byte";
    }
}

TEST(CharModel, KanaNarrowAsNfkcSays) {
    // What each katakana should narrow to, from the normalisation of the half-width letters
    // alone and with a voicing mark.
    std::map<std::uint16_t, std::uint16_t> want;
    for (int b = 0xA6; b <= 0xDD; ++b) {
        if (b == 0xB0) {
            continue;
        }
        std::string letter(1, static_cast<char>(b));
        for (const std::string& text : {letter, letter + "\xDE", letter + "\xDF"}) {
            auto normal = nfkc(*decodeCp932(text));
            auto full = codeOf(encodeCp932(normal));
            if (normal.size() == 1 && full && *full >= 0x8340) {
                want[*full] = static_cast<std::uint16_t>(b);
            }
        }
    }
    // ヴ normalises from ｳﾞ but lies outside the converted katakana and has no counterpart.
    ASSERT_EQ(want.erase(0x8394), 1u);
    for (std::uint16_t kata = 0x8340; kata <= 0x8396; ++kata) {
        SCOPED_TRACE(hex4(kata));
        auto it = want.find(kata);
        std::uint16_t expected = it != want.end() ? it->second : kata;
        EXPECT_EQ(mbc::mbctombb(kata), expected);
        if (kata <= 0x8393 && kata != 0x837F) {
            std::uint16_t hira = mbc::mbctohira(kata);
            EXPECT_EQ(mbc::mbctombb(hira), it != want.end() ? it->second : hira)
                << "the hiragana of the cell";
        }
    }
    EXPECT_EQ(mbc::mbctombb(0x815B), 0xB0) << "ー";
    for (std::uint16_t none :
         {std::uint16_t{0x838E}, std::uint16_t{0x8390}, std::uint16_t{0x8391},
          std::uint16_t{0x82EC}, std::uint16_t{0x82EE}, std::uint16_t{0x82EF}}) {
        EXPECT_EQ(mbc::mbctombb(none), none) << "ヮヰヱゎゐゑ " << hex4(none);
    }
}

TEST(CharModel, VoicingMarksJoinAsNfkcSays) {
    // A letter and a mark join where they normalise to one character of code page 932; ﾜﾞ and
    // ｦﾞ normalise to ヷ and ヺ, which code page 932 lacks.
    int joins = 0;
    for (int b = 0xA6; b <= 0xDD; ++b) {
        for (unsigned char mark :
             {static_cast<unsigned char>(0xDE), static_cast<unsigned char>(0xDF)}) {
            std::string text{static_cast<char>(b), static_cast<char>(mark)};
            SCOPED_TRACE(hex4(static_cast<std::uint16_t>(b << 8 | mark)));
            auto normal = nfkc(*decodeCp932(text));
            auto full = normal.size() == 1 ? codeOf(encodeCp932(normal)) : std::nullopt;
            EXPECT_EQ(joinVoicedMark(static_cast<unsigned char>(b), mark), full.value_or(0));
            joins += full.has_value();
        }
    }
    EXPECT_EQ(joins, 26) << "20 voiced, 5 semi-voiced, ヴ";
    EXPECT_EQ(joinVoicedMark(0xA1, 0xDE), 0) << "punctuation takes no mark";
}

TEST(CharModel, DoubleByteSymbolsLettersAndDigitsNarrowAsNfkcSays) {
    // The one-byte form of a double-byte character is the one-byte character that normalises to
    // the same text. Where JIS X 0201 and Unicode part ways, these are the choices:
    const std::map<std::uint16_t, std::uint16_t> decided = {
        {0x8140, 0x8140},  // the full-width space: no counterpart
        {0x815F, 0x815F},  // ＼: 0x5C is the yen sign, not the backslash
        {0x8160, 0x8160},  // ～: 0x7E is the overline, not the tilde
        {0x818F, 0x005C},  // ￥ with the yen sign 0x5C
        {0x8150, 0x007E},  // ￣ with the overline 0x7E
        {0x8168, 0x0022},  // ” with the quotation mark
        {0x8166, 0x0027},  // ’ with the apostrophe
        {0x814A, 0x00DE},  // ゛ with ﾞ (spacing and combining forms)
        {0x814B, 0x00DF},  // ゜ with ﾟ
    };
    std::map<std::u32string, std::uint16_t> singleByNormal;
    for (int b = 0x20; b <= 0xDF; ++b) {
        if (b == 0x7F || (b >= 0x80 && b <= 0xA0)) {
            continue;
        }
        singleByNormal[nfkc(std::u32string(1, decodeOne(static_cast<std::uint16_t>(b))))] =
            static_cast<std::uint16_t>(b);
    }
    for (std::uint16_t code = 0x8140; code <= 0x829E; ++code) {
        SCOPED_TRACE(hex4(code));
        std::uint16_t expected = code;
        char32_t u = decodeOne(code);
        if (u != U'\uFFFF') {
            auto it = singleByNormal.find(nfkc(std::u32string(1, u)));
            if (it != singleByNormal.end()) {
                expected = it->second;
            }
        }
        if (auto d = decided.find(code); d != decided.end()) {
            expected = d->second;
        }
        EXPECT_EQ(mbc::mbctombb(code), expected);
        if (expected != code) {
            EXPECT_EQ(mbc::mbbtombc(expected), code) << "and back";
        }
    }
}

TEST(CharModel, OneByteCharactersWidenOnlyInTheirClasses) {
    for (int v = 0; v < 256; ++v) {
        auto b = static_cast<std::uint16_t>(v);
        SCOPED_TRACE(hex4(b));
        bool hasForm = std::isalnum(v) || sjis::isOneBytePunct(static_cast<unsigned char>(v)) ||
                       (v >= 0xA6 && v <= 0xDF);
        std::uint16_t full = mbc::mbbtombc(b);
        EXPECT_EQ(full != b, hasForm);
        if (hasForm) {
            EXPECT_EQ(mbc::mbctombb(full), b);
        }
        EXPECT_EQ(mbc::ismbcdigit(b), v >= '0' && v <= '9');
        EXPECT_EQ(mbc::ismbcupper(b), v >= 'A' && v <= 'Z');
        EXPECT_EQ(mbc::ismbclower(b), v >= 'a' && v <= 'z');
        EXPECT_EQ(mbc::mbctoupper(b), v >= 'a' && v <= 'z' ? v - 0x20 : v);
        EXPECT_EQ(mbc::mbctolower(b), v >= 'A' && v <= 'Z' ? v + 0x20 : v);
    }
    EXPECT_TRUE(mbc::ismbcsymbol(0x8141));
    EXPECT_TRUE(mbc::ismbcsymbol(0x81AC));
    EXPECT_FALSE(mbc::ismbcsymbol(0x8140));
    EXPECT_FALSE(mbc::ismbcsymbol(0x81AD));
}

TEST(CharModel, SymbolGroupsAreWidthPairs) {
    std::set<std::uint16_t> seen;
    for (const auto& group : symbolGroups()) {
        for (const SymbolPair& p : group) {
            SCOPED_TRACE(hex4(p.dbl));
            EXPECT_FALSE(sjis::isLeadByte(p.single));
            EXPECT_EQ(p.dbl >> 8, 0x81);
            EXPECT_TRUE(seen.insert(p.single).second) << "one-byte code in two groups";
            EXPECT_TRUE(seen.insert(p.dbl).second) << "double-byte code in two groups";
            EXPECT_EQ(mbc::mbbtombc(p.single), p.dbl);
            EXPECT_EQ(mbc::mbctombb(p.dbl), p.single);
        }
    }
    EXPECT_EQ(seen.size(), 2u * 37);
}

}  // namespace
}  // namespace quelfin::test
