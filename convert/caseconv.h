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
    std::array<unsigned char, 256> single_;  // one-byte characters
    std::array<unsigned char, 256> full_;    // trail bytes after 0x82 (row 3 letters)
    std::vector<unsigned char> buffer_;
};

}  // namespace quelfin
