#pragma once
// Katakana/hiragana conversion: full-width katakana ァ-ン to the hiragana of the same cell, or
// hiragana ぁ-ん to katakana. Half-width katakana, ー, ヴ ヵ ヶ and the iteration marks never
// change.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/transform.h"
#include "text/charwalk.h"

namespace quelfin {

// The letters of the script converted: its lead byte, what converting adds to it (modulo 256),
// and their trail bytes as two runs (up to the gap at 0x7F of the katakana row and after it).
struct KanaShifts {
    unsigned char from = 0;
    unsigned char leadDelta = 0;
    std::array<sjis::ByteShift, 2> runs{};
};

// mode 0: katakana to hiragana; any other value: hiragana to katakana.
class KanaTransform final : public PieceTransform {
public:
    explicit KanaTransform(int mode);
    void convert(const unsigned char* piece, std::size_t n, Sink& out) override;
    void convertRun(const unsigned char* text, std::size_t n, std::span<const std::uint32_t> cuts,
                    Sink& out) override;

private:
    KanaShifts shifts_;
    std::vector<unsigned char> buffer_;
};

}  // namespace quelfin
