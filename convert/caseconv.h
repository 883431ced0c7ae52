#pragma once
// Case unification: every Latin letter, one-byte and full-width, to upper or to lower case,
// each letter keeping its width.

#include <array>
#include <cstddef>
#include <vector>

#include "workspace/transform.h"

namespace quelfin {

// upLow 0: upper case; any other value: lower case.
class CaseTransform final : public PieceTransform {
public:
    explicit CaseTransform(int upLow);
    void convert(const unsigned char* piece, std::size_t n, Sink& out) override;

private:
    std::array<unsigned char, 256> single_;     // by a byte that starts a character
    std::array<unsigned char, 2 * 256> trail_;  // by a trail byte; the second half after 0x82
    std::vector<unsigned char> buffer_;
};

}  // namespace quelfin
