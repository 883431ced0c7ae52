#pragma once
// Naive references for the fuzz properties, written from the rules alone and kept as plain as
// possible: one byte at a time, no buffers, no state carried across calls.

#include <cstddef>
#include <vector>

#include "support/naivetext.h"

namespace quelfin::fuzz {

using Bytes = std::vector<unsigned char>;

// The lead byte test, text mode and the pieces come from tests/support/naivetext.h.
using test::naive::isLead;
using test::naive::pieces;
using test::naive::textRead;
using test::naive::textWrite;
using test::naive::transformCalls;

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
