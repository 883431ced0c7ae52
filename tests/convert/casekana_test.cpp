// Case unification and the katakana/hiragana conversion: cases, and every character of the code
// page against ICU's case mapping and Unicode's kana layout.

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include "convert/caseconv.h"
#include "convert/kana.h"
#include "support/bytes.h"
#include "text/sjis.h"
#include "transformcase.h"
#include "unicodeoracle.h"

namespace quelfin::test {
namespace {

// Checks the two character transforms in two ways: tables of hex input and output, and a sweep
// that feeds single bytes and lead-trail pairs through as separate pieces and compares them with
// an expectation built through Unicode. The sweep helper takes that expectation as a callable, so
// the case and kana tests share the walk and differ only in the rule. In both transforms mode 0
// picks one direction (upper case, hiragana), and the other modes tried, 1 and -1, pick the
// opposite one.
struct ModeCase {
    const char* name;
    const char* in;  // hex
    int mode;
    const char* want;  // hex
};

// Full-width capitals run from 8260 to 8279 and small letters from 8281 to 829A, so they lie 0x21
// apart: 8261 becomes 8282. In 8341 the trail byte equals ASCII A but must not be taken for a
// letter.
const ModeCase kCaseCases[] = {
    {"upper: aＢｃ", "61 8261 8283", 0, "41 8261 8262"},
    {"lower: AＢｃ", "41 8261 8283", 1, "61 8282 8283"},
    {"-1 means lower", "41 8260", -1, "61 8281"},
    {"ends of the ranges", "41 5A 61 7A 8260 8279 8281 829A", 0, "41 5A 41 5A 8260 8279 8260 8279"},
    {"Greek and Cyrillic stay", "839F 83BF 8440 8470", 0, "839F 83BF 8440 8470"},
    {"Greek and Cyrillic stay (lower)", "839F 83BF 8440 8470", 1, "839F 83BF 8440 8470"},
    {"kana, kanji, digits, symbols stay", "B1 82A0 8341 889F 31 824F 8143 5C", 1,
     "B1 82A0 8341 889F 31 824F 8143 5C"},
    {"trail bytes that look like letters", "8341 8361 955C", 0, "8341 8361 955C"},
    {"trail bytes that look like letters (lower)", "8341 8361 8143", 1, "8341 8361 8143"},
    {"a lead byte that ends the piece stands alone", "61 81", 0, "41 81"},
    {"NUL does not end the piece", "61 00 62 0A", 0, "41 00 42 0A"},
};

TEST(Case, Cases) {
    for (const ModeCase& c : kCaseCases) {
        SCOPED_TRACE(c.name);
        CaseTransform t(c.mode);
        EXPECT_EQ(toHex(applyPiece(t, hex(c.in))), toHex(hex(c.want)));
    }
}

// Every character of the code page through the transform, one piece each.
template <typename Expect>
void forEveryCharacter(PieceTransform& t, Expect expected) {
    // An int counter is needed, since an unsigned char would wrap from 255 to 0 and the loop would
    // never end.
    for (int b = 0; b < 256; ++b) {
        auto u = static_cast<unsigned char>(b);
        if (!sjis::isLeadByte(u)) {
            std::string in(1, static_cast<char>(u));
            ASSERT_EQ(toHex(applyPiece(t, in)), toHex(expected(in))) << b;
            continue;
        }
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            std::string in = {static_cast<char>(u), static_cast<char>(trail)};
            ASSERT_EQ(toHex(applyPiece(t, in)), toHex(expected(in))) << toHex(in);
        }
    }
}

TEST(Case, OnlyLatinLettersChangeOverTheWholeCodePage) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        CaseTransform t(mode);
        forEveryCharacter(t, [mode](const std::string& in) {
            // Bytes that do not decode to exactly one character have no mapping to look up, so
            // they must come back as they went in.
            auto text = decodeCp932(in);
            if (!text || text->size() != 1) {
                return in;
            }
            char32_t c = (*text)[0];
            bool latin = (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
                         (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A);
            // ICU also maps Greek and Cyrillic, for example 83BF to 839F, so those must be settled
            // before it is asked.
            if (!latin) {
                return in;
            }
            auto mapped = static_cast<char32_t>(mode == 0 ? u_toupper(static_cast<UChar32>(c))
                                                          : u_tolower(static_cast<UChar32>(c)));
            return encodeCp932(std::u32string(1, mapped)).value();
        });
    }
}

// Hiragana trail bytes run on without a gap, but katakana skip 7F. ミ, 837E, gives 9F + (7E - 40) =
// DD, while ム, 8380, must subtract one more: 9F + (80 - 41) = DE.
const ModeCase kKanaCases[] = {
    {"カタカナ to かたかな", "834A 835E 834A 8369", 0, "82A9 82BD 82A9 82C8"},
    {"ヲ ッ ガ パ", "8392 8362 834B 8370", 0, "82F0 82C1 82AA 82CF"},
    {"ヮ ヰ ヱ", "838E 8390 8391", 0, "82EC 82EE 82EF"},
    {"ァ ミ ム ン: both sides of the trail byte 0x7F", "8340 837E 8380 8393", 0,
     "829F 82DD 82DE 82F1"},
    {"ヴ ヵ ヶ stay katakana", "8394 8395 8396", 0, "8394 8395 8396"},
    {"0x837F is no character", "837F", 0, "837F"},
    {"ー ヽ ヾ ゝ ゞ 々 stay", "815B 8152 8153 8154 8155 8158", 0, "815B 8152 8153 8154 8155 8158"},
    {"ー ヽ ヾ ゝ ゞ 々 stay (to katakana)", "815B 8152 8153 8154 8155 8158", 1,
     "815B 8152 8153 8154 8155 8158"},
    {"half-width katakana stay", "B6DE B1 A6", 0, "B6DE B1 A6"},
    {"half-width katakana stay (to katakana)", "B6DE B1 A6", 1, "B6DE B1 A6"},
    {"hiragana to katakana", "82A9 82BD 82A9 82C8", 1, "834A 835E 834A 8369"},
    {"-1 means to katakana", "82A0", -1, "8341"},
    {"a lead byte that ends the piece stands alone", "8341 83", 0, "82A0 83"},
};

TEST(Kana, Cases) {
    for (const ModeCase& c : kKanaCases) {
        SCOPED_TRACE(c.name);
        KanaTransform t(c.mode);
        EXPECT_EQ(toHex(applyPiece(t, hex(c.in))), toHex(hex(c.want)));
    }
}

TEST(Kana, OnlyKanaOfOneCellChangeOverTheWholeCodePage) {
    // Unicode keeps hiragana U+3041-U+3093 and katakana U+30A1-U+30F3 0x60 apart.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        KanaTransform t(mode);
        forEveryCharacter(t, [mode](const std::string& in) {
            auto text = decodeCp932(in);
            if (!text || text->size() != 1) {
                return in;
            }
            char32_t c = (*text)[0];
            // カ, U+30AB, becomes か, U+304B, which is 834A to 82A9 in bytes. ヴ, U+30F4, lies just
            // past the range and so is expected unchanged.
            if (mode == 0 && c >= 0x30A1 && c <= 0x30F3) {
                return encodeCp932(std::u32string(1, c - 0x60)).value();
            }
            if (mode != 0 && c >= 0x3041 && c <= 0x3093) {
                return encodeCp932(std::u32string(1, c + 0x60)).value();
            }
            return in;
        });
    }
}

TEST(Kana, HiraganaToKatakanaAndBack) {
    std::string hiragana;
    // 9F to F1 gives the 83 hiragana from ぁ to ん, joined into one piece of 166 bytes.
    for (int t = 0x9F; t <= 0xF1; ++t) {
        hiragana += '\x82';
        hiragana += static_cast<char>(t);
    }
    KanaTransform toKata(1), toHira(0);
    std::string katakana = applyPiece(toKata, hiragana);
    EXPECT_EQ(katakana.size(), hiragana.size());
    EXPECT_EQ(toHex(applyPiece(toHira, katakana)), toHex(hiragana));
}

}  // namespace
}  // namespace quelfin::test
