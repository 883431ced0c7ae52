// The symbol conversion: the seven groups in both directions and the byte-before test.

#include <gtest/gtest.h>

#include "convert/symbol.h"
#include "support/bytes.h"
#include "text/sjis.h"
#include "transformcase.h"

namespace quelfin::test {
namespace {

// settings[g] belongs to group g + 1, so the sixth entry switches group 6. Texts are written as
// hex because the bytes include NUL, LF and halves of characters.
struct SymbolCase {
    const char* name;
    const char* in;  // hex
    std::array<int, 7> settings;
    const char* want;  // hex
};

// Two kinds of case are easy to break. In 955C the 0x5C is a trail byte and must not convert as ¥,
// in either direction. Widening also looks at the raw byte before: ｰ after 0xD2 converts, but
// after 8393 it stays, because 0x93 lies in the lead range. Narrowing has no such test, so 8393
// 815B does become 8393 B0.
const SymbolCase kCases[] = {
    {"group 1 to double-byte", "A4 2C 2E A1", {1, 0, 0, 0, 0, 0, 0}, "8141 8143 8144 8142"},
    {"group 1 to one-byte", "8141 8143 8144 8142", {2, 0, 0, 0, 0, 0, 0}, "A4 2C 2E A1"},
    {"group 6: ¥ and ‾", "5C 7E", {0, 0, 0, 0, 0, 1, 0}, "818F 8150"},
    {"group 6: ￥ ￣ narrow, ＼ ～ stay",
     "818F 8150 815F 8160",
     {0, 0, 0, 0, 0, 2, 0},
     "5C 7E 815F 8160"},
    {"group 6 never touches @", "40 8197", {0, 0, 0, 0, 0, 1, 0}, "40 8197"},
    {"group 6 never touches ＠", "40 8197", {0, 0, 0, 0, 0, 2, 0}, "40 8197"},
    {"group 2 to one-byte, “ ‘ stay",
     "8168 8166 814D 8167 8165",
     {0, 2, 0, 0, 0, 0, 0},
     "22 27 60 8167 8165"},
    {"group 2 to double-byte", "22 27 60", {0, 1, 0, 0, 0, 0, 0}, "8168 8166 814D"},
    {"group 3", "3B 3A A5", {0, 0, 1, 0, 0, 0, 0}, "8147 8146 8145"},
    {"group 4",
     "3C 3E 28 29 7B 7D 5B 5D A2 A3",
     {0, 0, 0, 1, 0, 0, 0},
     "8183 8184 8169 816A 816F 8170 816D 816E 8175 8176"},
    {"group 5", "817B 817C 8196 815E 8181", {0, 0, 0, 0, 2, 0, 0}, "2B 2D 2A 2F 3D"},
    {"a comma after メ stays (raw lead byte before it)",
     "8381 2C",
     {1, 0, 0, 0, 0, 0, 0},
     "8381 2C"},
    {"a comma after ア converts", "8341 2C", {1, 0, 0, 0, 0, 0, 0}, "8341 8143"},
    {"a comma first in the piece converts", "2C 41", {1, 0, 0, 0, 0, 0, 0}, "8143 41"},
    {"group 7: ﾒｰﾙ", "D2 B0 D9", {0, 0, 0, 0, 0, 0, 1}, "D2 815B D9"},
    {"group 7: ｰ after ン stays", "8393 B0", {0, 0, 0, 0, 0, 0, 1}, "8393 B0"},
    {"group 7: ー narrows after any character",
     "8393 815B 41 815B",
     {0, 0, 0, 0, 0, 0, 2},
     "8393 B0 41 B0"},
    {"groups in opposite directions",
     "28 61 817B 62 29",
     {0, 0, 0, 1, 2, 0, 0},
     "8169 61 2B 62 816A"},
    {"表 0x95 0x5C under group 6", "955C", {0, 0, 0, 0, 0, 1, 0}, "955C"},
    {"表 0x95 0x5C under group 6 to one-byte", "955C", {0, 0, 0, 0, 0, 2, 0}, "955C"},
    {"letters, kana and kanji pass",
     "B1 8260 82A0 8341 889F",
     {1, 1, 1, 1, 1, 1, 1},
     "B1 8260 82A0 8341 889F"},
    {"undefined settings convert nothing",
     "2C 8143 22 8168",
     {3, -1, 7, 3, 3, 3, 3},
     "2C 8143 22 8168"},
    {"a lead byte that ends the piece stands alone", "2C 81", {1, 0, 0, 0, 0, 0, 0}, "8143 81"},
    {"a lead byte that ends the piece, narrowing", "8143 81", {2, 0, 0, 0, 0, 0, 0}, "2C 81"},
    {"NUL and 0x1A are ordinary bytes", "00 2C 1A 2C", {1, 0, 0, 0, 0, 0, 0}, "00 8143 1A 8143"},
    {"an empty line stays", "0A", {1, 1, 1, 1, 1, 1, 1}, "0A"},
};

TEST(Symbol, Cases) {
    for (const SymbolCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SymbolTransform t(c.settings);
        // want goes through hex and back through toHex, which gives both sides one spelling
        // whatever the spacing in the table.
        EXPECT_EQ(toHex(applyPiece(t, hex(c.in))), toHex(hex(c.want)));
    }
}

TEST(Symbol, EveryGroupRoundTrips) {
    // Every one-byte character, each after a space so that no lead byte stands before it, to
    // double-byte and back; and every double-byte code of lead byte 0x81 to one-byte and back.
    SymbolTransform toDouble({1, 1, 1, 1, 1, 1, 1}), toSingle({2, 2, 2, 2, 2, 2, 2});
    std::string singles;
    for (int b = 0; b < 256; ++b) {
        // Lead bytes are left out because one of them would take the following space as its trail
        // byte and spoil the pairing of the characters after it.
        if (!sjis::isLeadByte(static_cast<unsigned char>(b))) {
            singles += ' ';
            singles += static_cast<char>(b);
        }
    }
    std::string wide = applyPiece(toDouble, singles);
    // Widening adds one byte to a character, so the growth counts the conversions: 37 codes
    // converted, and the rest, the spaces included, stayed as they were.
    EXPECT_EQ(wide.size(), singles.size() + 37) << "every one-byte code of the seven groups";
    EXPECT_EQ(toHex(applyPiece(toSingle, wide)), toHex(singles));

    int pairs = 0;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
        std::string code = {'\x81', static_cast<char>(trail)};
        // The code stands alone in its piece. A narrowed byte is then first in the next call, with
        // no byte before it to stop it from widening again. A code that does not narrow comes out
        // as two bytes, and the way back must not touch its trail byte.
        std::string narrow = applyPiece(toSingle, code);
        pairs += narrow.size() == 1;
        EXPECT_EQ(toHex(applyPiece(toDouble, narrow)), toHex(code));
    }
    // As each narrowed code returned to itself above, no two of them share a one-byte form. The
    // same count in both directions shows the pairs to be one to one.
    EXPECT_EQ(pairs, 37);
}

}  // namespace
}  // namespace quelfin::test
