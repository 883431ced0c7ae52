#pragma once
// The width conversion: full-width and half-width forms of hiragana, katakana, Latin letters,
// digits and other characters, chosen per group.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "workspace/transform.h"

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

class WidthTransform final : public PieceTransform {
public:
    explicit WidthTransform(WidthOptions o);
    void convert(const unsigned char* piece, std::size_t n, Sink& out) override;

private:
    // What a character becomes: 1 or 2 output bytes, or (kJoin) a half-width letter that takes
    // a following voicing mark.
    struct Output {
        unsigned char len = 0;
        unsigned char bytes[2] = {0, 0};
    };
    static constexpr unsigned char kJoin = 3;

    std::array<Output, 256> single_;    // characters that start with a non-lead byte
    std::array<Output, 3 * 256> lead_;  // double-byte characters with lead byte 0x81-0x83
    std::vector<unsigned char> buffer_;
};

}  // namespace quelfin
