/*
 * Classifies Shift_JIS bytes through a 256-entry table built at compile time, so byteClass is one
 * array read for any byte value. The voicing tests instead search the short second-byte tables of
 * the script they are given.
 */
#include "text/sjis.h"

#include <algorithm>

namespace quelfin::sjis {

namespace {

constexpr std::array<ByteClass, 256> makeClassTable() {
    std::array<ByteClass, 256> table{};
    // The counter is an int because an unsigned char wraps from 255 to 0 and would never end the
    // loop.
    for (int b = 0; b < 256; ++b) {
        auto u = static_cast<unsigned char>(b);
        if (u <= 0x7F) {
            table[u] = ByteClass::kOneByte;
        } else if (isLeadByte(u)) {
            table[u] = ByteClass::kLead;
        } else if (isKanaPunct(u)) {
            table[u] = ByteClass::kKanaPunct;
        } else if (isKanaLetter(u)) {
            table[u] = ByteClass::kKanaLetter;
        } else if (isVoicingMark(u)) {
            table[u] = ByteClass::kVoicingMark;
        } else {
            table[u] = ByteClass::kNoCharacter;
        }
    }
    return table;
}

constexpr std::array<ByteClass, 256> kClassTable = makeClassTable();

template <std::size_t N>
bool contains(const std::array<unsigned char, N>& table, unsigned char b) {
    return std::find(table.begin(), table.end(), b) != table.end();
}

}  // namespace

ByteClass byteClass(unsigned char b) {
    return kClassTable[b];
}

// The lead byte is not seen here, so script must match it: 0x4B is voiced as katakana (ガ) but not
// as hiragana.
bool isVoiced(Script script, unsigned char second) {
    return script == Script::kHiragana ? contains(kVoicedHiragana, second)
                                       : contains(kVoicedKatakana, second);
}

bool isSemiVoiced(Script script, unsigned char second) {
    return script == Script::kHiragana ? contains(kSemiVoicedHiragana, second)
                                       : contains(kSemiVoicedKatakana, second);
}

}  // namespace quelfin::sjis
