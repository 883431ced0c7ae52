#pragma once
// The width conversion: full-width and half-width forms of hiragana, katakana, Latin letters,
// digits and other characters, chosen per group.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "convert/tabletransform.h"
#include "text/charwalk.h"
#include "text/sjis.h"

namespace quelfin {

// One value per group; a value the group does not define converts nothing in it.
//  hiragana: 0 none, 1 to half-width katakana with voicing marks, 2 without marks
//  katakana: 0 none, 1 half to full width (joining voicing marks), 2 full to half width with
//            voicing marks, 3 without marks (ァ-ン and ー; ヴ ヵ ヶ never change)
//  letters, digits, other (punctuation and symbols): 0 none, 1 half to full, 2 full to half
struct WidthOptions {
    int hiragana = 0, katakana = 0, letters = 0, digits = 0, other = 0;
};

// The voiced (semi-voiced) full-width katakana that a half-width letter joins with ﾞ (ﾟ) into,
// 0 when the mark does not join it: the letters of the voiced-katakana tables, and ｳﾞ to ヴ.
std::uint16_t joinVoicedMark(unsigned char letter, unsigned char mark);

// What the width conversion makes of each character, by first byte (row 0) or by trail byte
// after the lead bytes 0x81-0x83 (rows 1-3) and after any other lead byte (row 4). The output
// bytes are (character byte & mask) | bytes[k], so that a mask of 0xFF copies the character; len
// is their number, or kJoin for a half-width letter that takes a following voicing mark (its
// full-width form in bytes).
struct WidthRules {
    struct Output {
        unsigned char bytes[2] = {0, 0};
        unsigned char len = 0;
        unsigned char mask = 0;
    };
    static constexpr unsigned char kJoin = 3;
    static constexpr std::uint32_t kJoined = std::uint32_t{1} << 28;  // see byPair

    Output& single(unsigned char b) { return table[b]; }
    Output& dbl(std::uint16_t code) { return table[256 + (code - 0x8100)]; }

    std::array<Output, 5 * 256> table;
    // By letter * 2 + (mark & 1): the full-width letter that a half-width letter of a kJoin
    // entry and the voicing mark after it join into, or 0.
    std::array<std::uint16_t, 2 * 256> joined{};
    bool joins = false;  // some letter joins a voicing mark
    // The first bytes of the characters that these options may change; every other character
    // is copied as it is.
    sjis::CharSet changing;
    // The same as one entry for each pair of a byte that starts a character and the byte after
    // it (second * 256 + first): the output bytes (bits 0-15, the first in the low byte), their
    // number (bits 16-17), the bytes taken (bits 24-25: 2 for a double-byte character and for
    // a letter that takes its voicing mark), and bit 28 for such a letter. Built from the table
    // and the joins.
    std::vector<std::uint32_t> byPair;
};

// Voicing marks do not join across the pieces cut without an LF; everything else is the same
// over the whole run.
class WidthTransform final : public TableTransform {
public:
    explicit WidthTransform(WidthOptions o);

private:
    bool changesNothing() const override;
    unsigned char* convertText(const unsigned char* text, std::size_t n,
                               unsigned char* out) override;

    WidthRules rules_;
};

}  // namespace quelfin
