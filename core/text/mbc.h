#pragma once
// Code page 932 character operations, our own stand-ins for the C run-time's multibyte functions
// of the same names with a leading underscore (_mbctombb, _mbbtombc, _ismbcdigit, _ismbcsymbol,
// _ismbcupper, _ismbclower, _mbctoupper, _mbctolower, _mbctohira, _mbctokata).
//
// A character code is a one-byte character's value (0x00-0xFF) or a double-byte character's
// Shift_JIS code (lead byte times 256 plus trail byte). The correspondence of the one-byte forms
// (JIS X 0201) and the double-byte forms (JIS X 0208) is this system's own:
//  - digits and Latin letters: 0-9 A-Z a-z with ０-９ Ａ-Ｚ ａ-ｚ;
//  - ASCII punctuation: the full-width form of the same symbol (0x5C with ￥, 0x7E with ￣,
//    0x22 with ”, 0x27 with ’, 0x60 with ｀, 0x40 with ＠);
//  - half-width katakana: ｡｢｣､･ with 。「」、・, ｰ with ー, ﾞﾟ with ゛゜, the letters with the
//    full-width katakana of the same sound and size;
//  - hiragana and katakana to half width: the half-width letter of the same sound, voiced and
//    semi-voiced letters to their unvoiced letter (the caller adds the marks);
//  - no counterpart: the space and the full-width space, “ ‘ ＼ ～ and every other symbol
//    without a one-byte form, ヮ ヰ ヱ ゎ ゐ ゑ, ヴ ヵ ヶ, and the non-characters 0x817F, 0x837F.
// A function that finds no counterpart returns its argument unchanged.

#include <cstdint>

namespace quelfin::mbc {

// The one-byte counterpart of a double-byte character (in the low byte), or c.
std::uint16_t mbctombb(std::uint16_t c);
// The double-byte counterpart of a one-byte character, or c.
std::uint16_t mbbtombc(std::uint16_t c);

// 0-9 and ０-９.
bool ismbcdigit(std::uint16_t c);
// The double-byte symbols 0x8141-0x81AC.
bool ismbcsymbol(std::uint16_t c);
// A-Z and Ａ-Ｚ.
bool ismbcupper(std::uint16_t c);
// a-z and ａ-ｚ.
bool ismbclower(std::uint16_t c);
// The Latin letter in the other case, same width; any other c unchanged.
std::uint16_t mbctoupper(std::uint16_t c);
std::uint16_t mbctolower(std::uint16_t c);

// Katakana ァ-ン (0x8340-0x8393) to the hiragana of the same JIS X 0208 cell; any other c
// unchanged (0x837F and ヴ ヵ ヶ included).
std::uint16_t mbctohira(std::uint16_t c);
// Hiragana ぁ-ん (0x829F-0x82F1) to the katakana of the same cell; any other c unchanged.
std::uint16_t mbctokata(std::uint16_t c);

}  // namespace quelfin::mbc
