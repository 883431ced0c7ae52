#pragma once
// Katakana/hiragana conversion: full-width katakana ァ-ン to the hiragana of the same cell, or
// hiragana ぁ-ん to katakana. Half-width katakana, ー, ヴ ヵ ヶ and the iteration marks never
// change.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/sjis.h"
#include "workspace/transform.h"

namespace quelfin {

// mode 0: katakana to hiragana; any other value: hiragana to katakana.
class KanaTransform final : public PieceTransform {
public:
    explicit KanaTransform(int mode);
    void convert(const unsigned char* piece, std::size_t n, Sink& out) override;

private:
    // A run of trail bytes of the script converted and what converting adds to them (modulo
    // 256); the letters of a script lie in two such runs.
    struct Shift {
        unsigned char first, last, delta;
    };
    // Writes the 64 bytes of block to dst with the lead bytes at the bits of leads and the trail
    // bytes at the bits of trails converted.
    void rewrite(const sjis::Block64& block, unsigned char* dst, std::uint64_t leads,
                 std::uint64_t trails) const;

    unsigned char from_;                    // the lead byte of the script converted
    std::array<unsigned char, 256> lead_;   // by trail byte after from_: the new lead byte
    std::array<unsigned char, 256> trail_;  // and the new trail byte
    unsigned char leadDelta_ = 0;           // what converting adds to the lead byte
    std::array<Shift, 2> runs_{};           // the trail bytes as runs
    std::vector<unsigned char> buffer_;
};

}  // namespace quelfin
