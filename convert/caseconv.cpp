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
        full_[b] = static_cast<unsigned char>(b);
        if (upper && code >= 0x8281 && code <= 0x829A) {
            full_[b] = static_cast<unsigned char>(b - 0x21);
        } else if (!upper && code >= 0x8260 && code <= 0x8279) {
            full_[b] = static_cast<unsigned char>(b + 0x21);
        }
    }
    buffer_.resize(kPieceLimit + 1);
}

void CaseTransform::convert(const unsigned char* piece, std::size_t n, Sink& out) {
    if (buffer_.size() < n) {
        buffer_.resize(n);
    }
    unsigned char* o = buffer_.data();
    std::size_t i = 0;
    while (i < n) {
        unsigned char b = piece[i];
        if (sjis::isLeadByte(b)) {
            o[i] = b;
            if (i + 1 < n) {
                o[i + 1] = b == 0x82 ? full_[piece[i + 1]] : piece[i + 1];
            }
            i += 2;
        } else {
            o[i] = single_[b];
            ++i;
        }
    }
    out.write(o, n);
}

}  // namespace quelfin
