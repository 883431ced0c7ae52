// The width conversion: the rules of each group and value, the voicing marks, the characters
// without counterpart, and loops over every character.

#include <gtest/gtest.h>

#include <cctype>
#include <vector>

#include "convert/width.h"
#include "support/bytes.h"
#include "text/mbc.h"
#include "text/sjis.h"
#include "transformcase.h"

namespace quelfin::test {
namespace {

// One row: the input and the expected output as hex strings of Shift_JIS bytes, and the options of
// the transform that runs between them.
struct WidthCase {
    const char* name;
    const char* in;  // hex
    WidthOptions options;
    const char* want;  // hex
};

// The five numbers stand for hiragana, katakana, letters, digits and other, in that order, and 0
// leaves a group alone. The direction of a value depends on the group: hiragana 1 goes to half
// width with voicing marks (82AA to B6DE), and hiragana 2 goes there without them (82AA to B6).
constexpr WidthOptions kHira1{1, 0, 0, 0, 0}, kHira2{2, 0, 0, 0, 0};
// Katakana 1 goes to full width (B6DE to 834B), 2 to half width with marks and 3 to half width
// without marks.
constexpr WidthOptions kKata1{0, 1, 0, 0, 0}, kKata2{0, 2, 0, 0, 0}, kKata3{0, 3, 0, 0, 0};
// For letters, digits and other, 1 means full width and 2 means half width.
constexpr WidthOptions kLetters1{0, 0, 1, 0, 0}, kLetters2{0, 0, 2, 0, 0};
constexpr WidthOptions kDigits1{0, 0, 0, 1, 0}, kDigits2{0, 0, 0, 2, 0};
constexpr WidthOptions kOther1{0, 0, 0, 0, 1}, kOther2{0, 0, 0, 0, 2};
constexpr WidthOptions kAll1{1, 1, 1, 1, 1}, kAll2{2, 2, 2, 2, 2};

// The rows fix the edges of each group. A mark joins the letter before it only where a voiced
// character exists: B6DE becomes 834B, but B1DE becomes 8341 DE. Only one mark is taken, so CADEDF
// gives 836F DF. A character without a counterpart is copied, and a lead byte takes the byte after
// it along, whatever that is, so the trail byte 5C of 955C is never read as a yen sign.
const WidthCase kCases[] = {
    {"hiragana 1: が ぱ っ", "82AA 82CF 82C1", kHira1, "B6DE CADF AF"},
    {"hiragana 2: が ぱ", "82AA 82CF", kHira2, "B6 CA"},
    {"hiragana 1: あ ぁ を ん", "82A0 829F 82F0 82F1", kHira1, "B1 A7 A6 DD"},
    {"hiragana: ゎ ゐ ゑ have no half-width letter", "82EC 82EE 82EF", kHira1, "82EC 82EE 82EF"},
    {"hiragana: ー is no hiragana", "815B", kHira1, "815B"},
    {"hiragana: katakana untouched", "834B", kHira1, "834B"},
    {"katakana 2: ガ ポ ー", "834B 837C 815B", kKata2, "B6DE CEDF B0"},
    {"katakana 3: ガ ポ ー", "834B 837C 815B", kKata3, "B6 CE B0"},
    {"katakana 2: ヴ ヵ ヶ stay", "8394 8395 8396", kKata2, "8394 8395 8396"},
    {"katakana 1: ヴ ヵ ヶ stay", "8394 8395 8396", kKata1, "8394 8395 8396"},
    {"katakana 2: ヮ ヰ ヱ stay", "838E 8390 8391", kKata2, "838E 8390 8391"},
    {"katakana 2: 0x837F is no character", "837F", kKata2, "837F"},
    {"katakana 2: hiragana untouched", "82AA", kKata2, "82AA"},
    {"katakana 1: ｶﾞ ﾎﾟ ｰ", "B6DE CEDF B0", kKata1, "834B 837C 815B"},
    {"katakana 1: ｶ ﾊ alone", "B6 CA", kKata1, "834A 836E"},
    {"katakana 1: ｳﾞ is ヴ", "B3DE", kKata1, "8394"},
    {"katakana 1: ｱﾞ keeps its mark", "B1DE", kKata1, "8341 DE"},
    {"katakana 1: ｶﾟ keeps its mark", "B6DF", kKata1, "834A DF"},
    {"katakana 1: ｰﾞ keeps its mark", "B0DE", kKata1, "815B DE"},
    {"katakana 1: ﾜﾞ keeps its mark", "DCDE", kKata1, "838F DE"},
    {"katakana 1: ﾊﾞﾟ joins one mark", "CADEDF", kKata1, "836F DF"},
    {"katakana 1: a lone mark stays", "DE DF 41 DE", kKata1, "DE DF 41 DE"},
    {"katakana 1: ｡｢｣､･ are punctuation", "A1A2A3A4A5", kKata1, "A1A2A3A4A5"},
    {"katakana 1: a mark after a double-byte letter", "8341 DE", kKata1, "8341 DE"},
    {"hiragana 1 and katakana 1: nothing converted twice",
     "82AA B6DE",
     {1, 1, 0, 0, 0},
     "B6DE 834B"},
    {"ー under other 2 stays", "815B", kOther2, "815B"},
    {"ー under letters and digits 2 stays", "815B", {0, 0, 2, 2, 0}, "815B"},
    {"ｰ under other 1 stays", "B0", kOther1, "B0"},
    {"ｰ under katakana 2 stays half-width", "B0", kKata2, "B0"},
    {"letters 1: Ab", "4162", kLetters1, "8260 8282"},
    {"letters 2: Ａｂ", "8260 8282", kLetters2, "4162"},
    {"letters: Z z ends of the ranges", "5A 7A", kLetters1, "8279 829A"},
    {"digits 1: 0 9", "30 39", kDigits1, "824F 8258"},
    {"digits 2: ０ ９", "824F 8258", kDigits2, "30 39"},
    {"other 1: ｡｢｣､･", "A1A2A3A4A5", kOther1, "8142 8175 8176 8141 8145"},
    {"other 2: 。「」、・", "8142 8175 8176 8141 8145", kOther2, "A1A2A3A4A5"},
    {"other 1: ! # ( = ¥ ‾ @", "21 23 28 3D 5C 7E 40", kOther1,
     "8149 8194 8169 8181 818F 8150 8197"},
    {"other 2: ！ ＃ （ ＝ ￥ ￣ ＠", "8149 8194 8169 8181 818F 8150 8197", kOther2,
     "21 23 28 3D 5C 7E 40"},
    {"other 1: \" ' `", "22 27 60", kOther1, "8168 8166 814D"},
    {"other 2: ” ’ ｀, while “ ‘ stay", "8168 8166 814D 8167 8165", kOther2, "22 27 60 8167 8165"},
    {"other 2: ＼ ～ ※ 【 stay", "815F 8160 81A6 8179", kOther2, "815F 8160 81A6 8179"},
    {"other 2: ゛ ゜", "814A 814B", kOther2, "DE DF"},
    {"other 1: ﾞ ﾟ alone stay", "DE DF", kOther1, "DE DF"},
    {"the spaces never change", "20 8140", kAll1, "20 8140"},
    {"the spaces never change (2)", "20 8140", kAll2, "20 8140"},
    {"表 0x95 0x5C under other 1", "955C", kOther1, "955C"},
    {"表 0x95 0x5C under other 2", "955C", kOther2, "955C"},
    {"a trail byte that looks like a letter", "8341 8361", {0, 0, 1, 1, 1}, "8341 8361"},
    {"a stray lead byte takes the LF", "81 0A", kAll1, "81 0A"},
    {"a lead byte that ends the piece stands alone", "41 81", kLetters1, "8260 81"},
    {"a lead byte alone", "82", kAll2, "82"},
    {"controls, NUL and 0x1A", "00 09 0A 0D 1A 7F", kAll1, "00 09 0A 0D 1A 7F"},
    {"no characters", "80 A0 FD FE FF", kAll1, "80 A0 FD FE FF"},
    {"a NUL does not end the piece", "61 00 62", kLetters1, "8281 00 8282"},
};

TEST(Width, Cases) {
    for (const WidthCase& c : kCases) {
        SCOPED_TRACE(c.name);
        WidthTransform t(c.options);
        // Input and result are both one piece, so a lead byte at the end of the input has nothing
        // after it to pair with.
        EXPECT_EQ(toHex(applyPiece(t, hex(c.in))), toHex(hex(c.want)));
    }
}

// A text with a member of every group, in both widths.
const std::string kEveryGroup =
    hex("82AA 82CF 834B B6DE B0 815B 41 7A 8260 829A 30 824F 21 A1 8149 8142 0A");

TEST(Width, UndefinedValuesConvertNothing) {
    // Katakana is the one group with a defined value 3, so the first row gives it 4 to stay
    // undefined.
    const WidthOptions kUndefined[] = {
        {3, 4, 3, 3, 3}, {-1, -1, -1, -1, -1}, {7, 7, 7, 7, 7}, {0, 0, 0, 0, 0}};
    for (const WidthOptions& o : kUndefined) {
        SCOPED_TRACE(testing::Message() << o.hiragana << " " << o.katakana << " " << o.letters);
        WidthTransform t(o);
        // The sample holds members of each group in both widths, so a value taken for either
        // direction would show up as a changed byte.
        EXPECT_EQ(toHex(applyPiece(t, kEveryGroup)), toHex(kEveryGroup));
    }
}

TEST(Width, OneGroupLeavesTheOthersAlone) {
    // Each group with each of its values converts exactly its own characters.
    WidthTransform letters(kLetters1);
    // Only 41 and 7A change, to 8260 and 829A. The full-width letters next to them, and the trail
    // bytes that fall in the ASCII letter range, keep their values.
    EXPECT_EQ(toHex(applyPiece(letters, kEveryGroup)),
              toHex(hex("82AA 82CF 834B B6DE B0 815B 8260 829A 8260 829A 30 824F 21 A1 8149 "
                        "8142 0A")));
    WidthTransform other(kOther2);
    // In the half-width direction 8149 becomes 21 and 8142 becomes A1, next to the 21 and A1 that
    // were there already. The long vowel marks B0 and 815B belong to katakana and stay.
    EXPECT_EQ(toHex(applyPiece(other, kEveryGroup)),
              toHex(hex("82AA 82CF 834B B6DE B0 815B 41 7A 8260 829A 30 824F 21 A1 21 A1 0A")));
}

TEST(Width, AFullPieceOfLettersDoubles) {
    WidthTransform t(kLetters1);
    std::string out = applyPiece(t, std::string(318, 'a'));
    // Each of the 318 letters becomes two bytes, 636 in all. The size is asserted first because
    // the loop below takes its bound from it.
    ASSERT_EQ(out.size(), 636u);
    for (std::size_t i = 0; i < out.size(); i += 2) {
        ASSERT_EQ(out.substr(i, 2), hex("8281")) << i;
    }
}

TEST(Width, EveryOtherCharacterIsCopied) {
    // Over every double-byte code and every one-byte character: with every group towards half
    // width (or towards full width, hiragana aside), exactly the characters of the groups
    // change.
    auto inGroups = [](std::uint16_t c) {
        // The ranges are hiragana, katakana with the long vowel mark 815B, digits and letters, and
        // punctuation. Katakana ends at 8393 because 8394 to 8396 have no half-width form. The
        // ranges also hold codes without a counterpart, so the caller asks mbctombb as well.
        return (c >= 0x829F && c <= 0x82F1) || (c >= 0x8340 && c <= 0x8393) || c == 0x815B ||
               (c >= 0x824F && c <= 0x829A) || (c >= 0x8141 && c <= 0x81AC);
    };
    WidthTransform toHalf(kAll2);
    // Hiragana is 0 here because its value 1 leads to half width, which would change double-byte
    // input and break the check that full-width text stays as it is.
    WidthTransform toFull({0, 1, 1, 1, 1});
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        // The lead bytes are not one continuous range, and the values between them are single
        // characters that the second loop covers.
        if (!sjis::isLeadByte(static_cast<unsigned char>(lead))) {
            continue;
        }
        // The trail bytes run over 0x7F too, so codes that are no character are tried and must
        // come back unchanged.
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            auto code = static_cast<std::uint16_t>(lead << 8 | trail);
            std::string in = {static_cast<char>(lead), static_cast<char>(trail)};
            std::string half = applyPiece(toHalf, in);
            bool changed = half != in;
            // The expectation comes from the character table rather than from the transform: a
            // code must change exactly when it lies in a group and mbctombb gives something else
            // for it.
            bool convertible = inGroups(code) && mbc::mbctombb(code) != code;
            ASSERT_EQ(changed, convertible) << std::hex << code;
            ASSERT_EQ(applyPiece(toFull, in), in) << std::hex << code;
        }
    }
    for (int b = 0; b < 256; ++b) {
        auto u = static_cast<unsigned char>(b);
        // A lead byte alone is no character, so it has no place in a loop over one-byte
        // characters.
        if (sjis::isLeadByte(u)) {
            continue;
        }
        std::string in(1, static_cast<char>(u));
        // The int is passed to isalnum, not a char, because a negative argument would be
        // undefined. The space is in none of the three classes and so must stay.
        bool convertible = std::isalnum(b) || sjis::isOneBytePunct(u) || sjis::isKanaLetter(u);
        ASSERT_EQ(applyPiece(toFull, in) != in, convertible) << b;
        ASSERT_EQ(applyPiece(toHalf, in), in) << b;
    }
}

TEST(Width, RoundTripsOverWholeClasses) {
    // The transforms are reused for entire loops, so nothing from one piece may carry over into
    // the next.
    WidthTransform kata1(kKata1), kata2(kKata2), hira1(kHira1);
    WidthTransform toFull({0, 0, 1, 1, 1}), toHalf({0, 0, 2, 2, 2});
    // Every full-width katakana, ー included, to half width with marks and back.
    for (std::uint16_t code = 0x8340; code <= 0x8396; ++code) {
        std::string in = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        // The inner call goes to half width and the outer one back: 834B becomes B6DE and then
        // 834B again. Codes that the first step leaves alone, such as 8394, must pass the second
        // one unchanged too.
        EXPECT_EQ(toHex(applyPiece(kata1, applyPiece(kata2, in))), toHex(in)) << std::hex << code;
    }
    // Every hiragana to half width with marks, then to full width: the katakana of its cell.
    for (std::uint16_t code = 0x829F; code <= 0x82F1; ++code) {
        std::string in = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        // Half width has a single set of kana, so the way back ends in katakana: 82AA becomes B6DE
        // and then 834B. A hiragana without a half-width form, such as 82EC, is never converted
        // and remains hiragana.
        std::uint16_t kata = mbc::mbctombb(code) == code ? code : mbc::mbctokata(code);
        std::string want = {static_cast<char>(kata >> 8), static_cast<char>(kata & 0xFF)};
        EXPECT_EQ(toHex(applyPiece(kata1, applyPiece(hira1, in))), toHex(want)) << std::hex << code;
    }
    // Every half-width letter to full width and back.
    for (int b = 0xA6; b <= 0xDD; ++b) {
        // The range stops at DD, before the marks DE and DF, which katakana 1 leaves alone when
        // they have no letter to join.
        std::string in(1, static_cast<char>(b));
        EXPECT_EQ(toHex(applyPiece(kata2, applyPiece(kata1, in))), toHex(in)) << b;
    }
    // Every one-byte letter, digit and punctuation to full width and back.
    std::string ascii;
    // The range starts after the space, which never changes width and would upset the doubled size
    // below.
    for (int b = 0x21; b <= 0x7E; ++b) {
        ascii.push_back(static_cast<char>(b));
    }
    std::string full = applyPiece(toFull, ascii);
    // All 94 characters must have a full-width form, giving 188 bytes; a single one left alone
    // would make the string shorter.
    EXPECT_EQ(full.size(), 2 * ascii.size());
    EXPECT_EQ(toHex(applyPiece(toHalf, full)), toHex(ascii));
}

}  // namespace
}  // namespace quelfin::test
