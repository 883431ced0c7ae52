#pragma once
// The Shift_JIS (code page 932) character model: byte classes, characters and the voiced-kana
// tables of JIS X 0208 rows 4 and 5. The fast walk over many characters is in charwalk.h.

#include <array>
#include <cstddef>
#include <cstdint>

namespace quelfin::sjis {

// What a byte is when a character starts at it.
enum class ByteClass : unsigned char {
    kOneByte,      // 0x00-0x7F: ASCII / JIS X 0201 Roman, controls included
    kLead,         // 0x81-0x9F, 0xE0-0xFC: starts a double-byte character
    kKanaPunct,    // 0xA1-0xA5: ｡ ｢ ｣ ､ ･
    kKanaLetter,   // 0xA6-0xDD: ｦ-ﾝ, ｰ (0xB0) included
    kVoicingMark,  // 0xDE ﾞ, 0xDF ﾟ
    kNoCharacter,  // 0x80, 0xA0, 0xFD-0xFF
};

ByteClass byteClass(unsigned char b);

constexpr bool isLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// 1 for the lead bytes, 0 for every other byte: the lead-byte test as a table, for loops that
// avoid branches.
inline constexpr std::array<unsigned char, 256> kLeadTable = [] {
    std::array<unsigned char, 256> table{};
    for (std::size_t b = 0; b < 256; ++b) {
        table[b] = isLeadByte(static_cast<unsigned char>(b)) ? 1 : 0;
    }
    return table;
}();

constexpr bool isKanaPunct(unsigned char b) {
    return b >= 0xA1 && b <= 0xA5;
}
constexpr bool isKanaLetter(unsigned char b) {
    return b >= 0xA6 && b <= 0xDD;
}
constexpr bool isVoicingMark(unsigned char b) {
    return b == 0xDE || b == 0xDF;
}

// One-byte punctuation: ASCII punctuation (0x21-0x2F, 0x3A-0x40, 0x5B-0x60, 0x7B-0x7E) and the
// half-width katakana punctuation 0xA1-0xA5. The space is not punctuation.
constexpr bool isOneBytePunct(unsigned char b) {
    return (b >= 0x21 && b <= 0x2F) || (b >= 0x3A && b <= 0x40) || (b >= 0x5B && b <= 0x60) ||
           (b >= 0x7B && b <= 0x7E) || isKanaPunct(b);
}

// The voiced-kana tables: second bytes of the voiced and semi-voiced letters of hiragana (lead
// byte 0x82) and katakana (lead byte 0x83), JIS X 0208 rows 4 and 5.
// clang-format off
inline constexpr std::array<unsigned char, 20> kVoicedHiragana = {
    0xAA, 0xAC, 0xAE, 0xB0, 0xB2,  // が ぎ ぐ げ ご
    0xB4, 0xB6, 0xB8, 0xBA, 0xBC,  // ざ じ ず ぜ ぞ
    0xBE, 0xC0, 0xC3, 0xC5, 0xC7,  // だ ぢ づ で ど
    0xCE, 0xD1, 0xD4, 0xD7, 0xDA,  // ば び ぶ べ ぼ
};
inline constexpr std::array<unsigned char, 5> kSemiVoicedHiragana = {
    0xCF, 0xD2, 0xD5, 0xD8, 0xDB,  // ぱ ぴ ぷ ぺ ぽ
};
inline constexpr std::array<unsigned char, 20> kVoicedKatakana = {
    0x4B, 0x4D, 0x4F, 0x51, 0x53,  // ガ ギ グ ゲ ゴ
    0x55, 0x57, 0x59, 0x5B, 0x5D,  // ザ ジ ズ ゼ ゾ
    0x5F, 0x61, 0x64, 0x66, 0x68,  // ダ ヂ ヅ デ ド
    0x6F, 0x72, 0x75, 0x78, 0x7B,  // バ ビ ブ ベ ボ
};
inline constexpr std::array<unsigned char, 5> kSemiVoicedKatakana = {
    0x70, 0x73, 0x76, 0x79, 0x7C,  // パ ピ プ ペ ポ
};
// clang-format on

enum class Script { kHiragana, kKatakana };

// Whether second is the second byte of a voiced (semi-voiced) letter of the script.
bool isVoiced(Script script, unsigned char second);
bool isSemiVoiced(Script script, unsigned char second);

}  // namespace quelfin::sjis
