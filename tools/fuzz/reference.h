#pragma once
// Naive references for the fuzz properties, written from the rules alone and kept as plain as
// possible: one byte at a time, no buffers, no state carried across calls.

#include <cstddef>
#include <vector>

namespace quelfin::fuzz {

using Bytes = std::vector<unsigned char>;

// A lead byte of code page 932 (0x81-0x9F, 0xE0-0xFC).
bool isLead(unsigned char b);

// Text-mode reading: each CR immediately followed by LF is dropped; every other byte stays.
Bytes decodeText(const Bytes& raw);
// Text-mode writing: each LF becomes CR LF.
Bytes encodeText(const Bytes& text);

// The pieces of a text as a text-mode read cuts them: from each position up to and including the
// next LF, but never more than 318 bytes; at the end whatever is left.
std::vector<Bytes> cutPieces(const Bytes& text);

// What the line pass hands its transform: the pieces, where a piece cut by the 318-byte limit
// whose last byte is a lead byte starting a character (walking from the piece's first byte, the
// held byte included) gives that byte to the front of the next piece; a held byte with no piece
// after it is handed over alone.
std::vector<Bytes> transformCalls(const Bytes& text);

// The kana of the same cell in the other script: ァ-ミ (0x8340-0x837E) are hiragana + 0xA1, ム-ン
// (0x8380-0x8393) hiragana + 0xA2. Returns code itself for every other code, 0x837F included.
unsigned katakanaToHiragana(unsigned code);
unsigned hiraganaToKatakana(unsigned code);

// Tab expansion over a whole text: columns count bytes from the start of each line (after each
// LF); a tab becomes width - column % width spaces; width below 1 leaves tabs alone.
Bytes expandTabs(const Bytes& text, int width);

// Every byte from replaced by to.
Bytes exchangeBytes(Bytes data, unsigned char from, unsigned char to);

// The stored scrambling rule: key = (number + 511) mod 256; encrypting swaps the 4-bit halves of
// b XOR key, restoring XORs the swapped byte with key.
unsigned char scrambleByte(unsigned char b, unsigned number, bool encrypt);

}  // namespace quelfin::fuzz
