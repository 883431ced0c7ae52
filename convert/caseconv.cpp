#include "convert/caseconv.h"

#include <cstdint>

#include "convert/mbc.h"
#include "convert/sjis.h"

namespace quelfin {

CaseTransform::CaseTransform(int upLow) {
    const bool upper = upLow == 0;
    for (std::size_t b = 0; b < 256; ++b) {
        auto u = static_cast<std::uint16_t>(b);
        single_[b] = static_cast<unsigned char>(b);
        if (upper && mbc::ismbclower(u)) {
            single_[b] = static_cast<unsigned char>(mbc::mbctoupper(u));
        } else if (!upper && mbc::ismbcupper(u)) {
            single_[b] = static_cast<unsigned char>(mbc::mbctolower(u));
        }
        // In JIS X 0208 row 3 each small letter lies 0x21 above its capital.
        auto code = static_cast<std::uint16_t>(0x8200 | b);
        trail_[b] = static_cast<unsigned char>(b);
        trail_[256 + b] = static_cast<unsigned char>(b);
        if (upper && code >= 0x8281 && code <= 0x829A) {
            trail_[256 + b] = static_cast<unsigned char>(b - 0x21);
        } else if (!upper && code >= 0x8260 && code <= 0x8279) {
            trail_[256 + b] = static_cast<unsigned char>(b + 0x21);
        }
    }
    buffer_.resize(kPieceLimit + 1);
}

void CaseTransform::convert(const unsigned char* piece, std::size_t n, Sink& out) {
    if (buffer_.size() < n) {
        buffer_.resize(n);
    }
    unsigned char* o = buffer_.data();
    // One step per byte: `start` tells whether a character starts at byte k; otherwise byte k
    // is the trail byte of the lead byte before it.
    unsigned start = 1;
    unsigned char prev = 0;
    for (std::size_t k = 0; k < n; ++k) {
        unsigned char b = piece[k];
        unsigned char asTrail = trail_[std::size_t{prev == 0x82} << 8 | b];
        o[k] = sjis::pick(start, single_[b], asTrail);
        start = (start & sjis::kLeadTable[b]) ^ 1u;
        prev = b;
    }
    out.write(o, n);
}

}  // namespace quelfin
