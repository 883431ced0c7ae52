#pragma once
// Katakana/hiragana conversion: full-width katakana ァ-ン to the hiragana of the same cell, or
// hiragana ぁ-ん to katakana. Half-width katakana, ー, ヴ ヵ ヶ and the iteration marks never
// change.

#include <array>
#include <cstddef>
#include <vector>

#include "workspace/transform.h"

namespace quelfin {

// mode 0: katakana to hiragana; any other value: hiragana to katakana.
class KanaTransform final : public PieceTransform {
public:
    explicit KanaTransform(int mode);
    void convert(const unsigned char* piece, std::size_t n, Sink& out) override;

private:
    unsigned char from_;                    // the lead byte of the script converted
    std::array<unsigned char, 256> lead_;   // by trail byte after from_: the new lead byte
    std::array<unsigned char, 256> trail_;  // and the new trail byte
    std::vector<unsigned char> buffer_;
};

}  // namespace quelfin
