#pragma once
// Case unification: every Latin letter, one-byte and full-width, to upper or to lower case,
// each letter keeping its width.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/sjis.h"
#include "workspace/transform.h"

namespace quelfin {

// upLow 0: upper case; any other value: lower case.
class CaseTransform final : public PieceTransform {
public:
    explicit CaseTransform(int upLow);
    void convert(const unsigned char* piece, std::size_t n, Sink& out) override;

private:
    // The letters of one width as a range of bytes and what converting adds to them (modulo
    // 256): one-byte letters, and the trail bytes of full-width letters after 0x82.
    struct Shift {
        unsigned char first, last, delta;
    };
    // Writes the 64 bytes of block to dst with the bytes of one (one-byte letters) and two (trail
    // bytes of full-width letters) converted.
    void rewrite(const sjis::Block64& block, unsigned char* dst, std::uint64_t one,
                 std::uint64_t two) const;

    std::array<unsigned char, 256> single_;     // by a byte that starts a character
    std::array<unsigned char, 2 * 256> trail_;  // by a trail byte; the second half after 0x82
    Shift one_{}, two_{};                       // the same as ranges
    std::vector<unsigned char> buffer_;
};

}  // namespace quelfin
