#pragma once
// Case unification: every Latin letter, one-byte and full-width, to upper or to lower case,
// each letter keeping its width.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/transform.h"
#include "text/charwalk.h"

namespace quelfin {

// The letters of the case converted: one-byte letters, and the trail bytes of full-width
// letters after 0x82; each kind lies in one run and moves by the same distance.
struct CaseShifts {
    sjis::ByteShift one, two;
};

// upLow 0: upper case; any other value: lower case.
class CaseTransform final : public PieceTransform {
public:
    explicit CaseTransform(int upLow);
    void convert(const unsigned char* piece, std::size_t n, Sink& out) override;
    void convertRun(const unsigned char* text, std::size_t n, std::span<const std::uint32_t> cuts,
                    Sink& out) override;

private:
    CaseShifts shifts_;
    std::vector<unsigned char> buffer_;
};

}  // namespace quelfin
